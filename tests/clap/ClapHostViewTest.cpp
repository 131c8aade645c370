// What a strict host sees of the real plug-in and of the stand-in: refused states, parameter texts,
// note chokes, text rescans after a module swap, and instances made and destroyed over and over
// while others play.
#include "ClapTestHost.h"

#include "support/Measure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace claptest;

namespace
{
// Runs each test once for each build in the list at the end. GoogleTest makes a new object for
// each test, so the host's counters start afresh; instances made in one test with this host share
// them.
class ClapHostView : public ::testing::TestWithParam<Build>
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the library
    // without checking it again.
    void SetUp() override { ASSERT_NE(library().factory, nullptr) << library().error; }
    const Library& library() const { return Library::get(GetParam()); }
    bool fixture() const { return GetParam() == Build::fixture; }
    TestHost host;
};

// The id of a parameter by its name as the host sees it.
Id idOf(const Instance& instance, const char* name)
{
    const uint32_t n = instance.params->count(instance.plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        ParamInfo info {};
        if (instance.params->getInfo(instance.plugin, i, &info) && std::string(info.name) == name)
            return info.id;
    }
    // A function that returns a value cannot use ASSERT, so the failure is recorded and the caller
    // goes on with an invalid id.
    ADD_FAILURE() << "no parameter " << name;
    return invalidId;
}

// A block in JUCE's binary XML form: magic, text length, text and its zero.
std::vector<uint8_t> binaryXml(const std::string& text, uint32_t length)
{
    std::vector<uint8_t> bytes { 0x56, 0x43, 0x32, 0x21 };
    // The length goes in low byte first: 300, or 0x12C, becomes 2C 01 00 00. It is passed apart
    // from the text so that a test can write one that does not fit.
    for (int b = 0; b < 4; ++b)
        bytes.push_back(uint8_t(length >> (8 * b)));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::vector<float> render(Instance& instance, int blocks, const EventList* first = nullptr)
{
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b)
    {
        // 480 frames are 10 ms at 48 kHz and fit the 512 the callers activate with. The events go
        // with the first block only, so their times count from the start of the result.
        EXPECT_EQ(instance.process(480, b == 0 ? first : nullptr), processContinue);
        left.insert(left.end(), instance.left.begin(), instance.left.end());
    }
    return left;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// State

TEST_P(ClapHostView, StateLoadAnswersFalseForBytesTheProcessorRefuses)
{
    Instance instance(host, library());
    const auto ids = instance.paramIds();
    ParamInfo info {};
    ASSERT_TRUE(instance.params->getInfo(instance.plugin, 0, &info));
    // Sets a value before saving, so the state to be kept is one that was written through the
    // host's side.
    instance.setValues({ { ids[0], info.maxValue } });
    const auto good = instance.save();
    // Makes sure that the cuts below, after the 8 header bytes and at half the size, stay within
    // the block.
    ASSERT_GT(good.size(), 16u);
    const std::string text(good.begin() + 8, good.end() - 1); // the block's own XML text

    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<uint8_t> random(2000);
    for (auto& b : random)
        b = uint8_t(rng());
    auto wrongMagic = good;
    // Turns over the bits of one byte and leaves the length and text intact, so only the magic can
    // be the ground for refusal.
    wrongMagic[0] ^= 0xFF;
    // Each entry breaks one thing about a block: its content, its size, its header, the stated
    // length or the root element. For "another root" the length of 7 is the six characters of the
    // text and the closing zero.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> refused {
        { "random bytes", random },
        { "truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)) },
        { "header only", std::vector<uint8_t>(good.begin(), good.begin() + 8) },
        { "wrong magic", wrongMagic },
        { "length cuts the text", binaryXml(text, uint32_t(text.size() / 2)) },
        { "length zero", binaryXml(text, 0) },
        { "raw XML", std::vector<uint8_t>(text.begin(), text.end()) },
        { "another root", binaryXml("<FOO/>", 7) },
        { "raw other root", { '<', 'F', 'O', 'O', '/', '>' } },
    };
    int rescans = host.rescans;
    for (const auto& [name, bytes] : refused)
    {
        EXPECT_FALSE(instance.load(bytes)) << name;
        // Compares every byte, so a load that took over part of the data before refusing it would
        // show.
        EXPECT_EQ(instance.save(), good) << name << " changed the state";
    }
    EXPECT_EQ(host.rescans, rescans) << "nothing to read again after a refused state";

    // The same block, and one with its length spelled out as it was written, are taken.
    EXPECT_TRUE(instance.load(binaryXml(text, uint32_t(text.size() + 1))));
    EXPECT_TRUE(instance.load(good));
    EXPECT_EQ(instance.save(), good);
}

// ---------------------------------------------------------------------------------------------
// Parameter texts

TEST_P(ClapHostView, EveryTextShowsItsUnitOnceAndWordsAreNoValues)
{
    Instance instance(host, library());
    const uint32_t n = instance.params->count(instance.plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        ParamInfo info {};
        ASSERT_TRUE(instance.params->getInfo(instance.plugin, i, &info));
        // Tries both ends of the range and a point 70 % of the way up: for 0 to 10 that is 0, 10
        // and 7.
        for (double v : { info.minValue, info.maxValue, 0.3 * info.minValue + 0.7 * info.maxValue })
        {
            const std::string text = instance.text(info.id, v);
            for (const char* doubled : { "s ms", "ms ms", "Hz Hz", "dB dB", "% %", "st st" })
            {
                EXPECT_EQ(text.find(doubled), std::string::npos) << info.name << ": " << text;
            }
        }
        // A text without a number in it is no value, unless it names one.
        double value = -1.0;
        for (const char* word : { "abc", "ms", "-", "s", "dB", "..." })
        {
            // A parameter whose default is shown as exactly this word is left out, since there the
            // word does name a value.
            const std::string shown = instance.text(info.id, info.defaultValue);
            if (shown != word)
            {
                EXPECT_FALSE(instance.params->textToValue(instance.plugin, info.id, word, &value)) << info.name << " " << word;
            }
        }
    }
}

TEST_P(ClapHostView, TextsOfTheRealProcessor)
{
    if (fixture())
        GTEST_SKIP() << "the real processor's parameters";
    Instance instance(host, library());
    struct Case
    {
        const char* name;
        double value;
        const char* text;
    };
    // Times change from ms to s as they grow: 250 stays "250 ms" while 2000 becomes "2.00 s". The
    // same text is then read back and has to give the value in ms again.
    for (const auto& c : { Case { "Glide", 2000.0, "2.00 s" }, Case { "Amp Attack", 10000.0, "10.00 s" },
                           Case { "Amp Release", 250.0, "250 ms" }, Case { "Glide", 5.0, "5.0 ms" },
                           Case { "Voice Mode", 1.0, "Mono" } })
    {
        const Id id = idOf(instance, c.name);
        EXPECT_EQ(instance.text(id, c.value), c.text) << c.name;
        double back = -1.0;
        ASSERT_TRUE(instance.params->textToValue(instance.plugin, id, c.text, &back)) << c.name;
        // The tolerance grows with the value, as the text is rounded: 10 for 10000, but 0.001 for
        // a mode number of 1.
        EXPECT_NEAR(back, c.value, 1e-3 * std::max(1.0, c.value)) << c.name;
    }
    struct Typed
    {
        const char* name;
        const char* text;
        bool taken;
        double value;
    };
    // Names of choices have to match in full, so "Mon" is refused although "Mono" begins with it.
    // A refused text has no value to compare, and its 0.0 is not looked at.
    for (const auto& t : { Typed { "Voice Mode", "Legato", true, 2.0 }, Typed { "Voice Mode", "Mon", false, 0.0 }, Typed { "Sequencer Arp", "Up-Down", true, 4.0 },
                           Typed { "Glide", "1.5 s", true, 1500.0 }, Typed { "Glide", "abc", false, 0.0 },
                           Typed { "Amp Attack", "twelve", false, 0.0 } })
    {
        double back = -1.0;
        EXPECT_EQ(instance.params->textToValue(instance.plugin, idOf(instance, t.name), t.text, &back), t.taken) << t.text;
        if (t.taken)
        {
            EXPECT_NEAR(back, t.value, 1e-3 * std::max(1.0, t.value)) << t.text;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Note choke

TEST_P(ClapHostView, AChokeSilencesItsNotesAtOnce)
{
    struct Case
    {
        const char* what;
        bool choke; // else a note-off
        int key, channel;
        bool silent;
    };
    // A key or channel of -1 stands for all of them. The last two cases are the counter-check: a
    // choke of another key and a plain note-off must leave sound behind.
    for (const auto& c : { Case { "choke of the key", true, 60, 0, true }, Case { "choke on every channel", true, 60, -1, true },
                           Case { "choke of every key", true, -1, -1, true }, Case { "choke of another key", true, 61, 0, false },
                           Case { "note-off (the release goes on)", false, 60, 0, false } })
    {
        // A new instance for each case, so that no sound from the case before reaches the
        // measurement.
        Instance instance(host, library());
        ASSERT_TRUE(instance.activate(48000.0, 512));
        EventList on;
        on.noteOn(0, 60, 0.9);
        const auto held = render(instance, 20, &on); // 200 ms
        // Measures the last 100 ms of the 200 ms held. Without sound here the silence checked
        // later would mean nothing.
        ASSERT_GT(murktest::rms(held, held.size() - 4800), 1e-3) << c.what;

        if (!c.choke && fixture())
            continue; // the stand-in has no release
        EventList end;
        if (c.choke)
            end.noteChoke(200, c.key, c.channel);
        else
            end.noteOff(200, c.key, c.channel);
        const auto after = render(instance, 10, &end); // 100 ms
        // The steal fade lasts 3 ms: from 10 ms on only the output stage's own decay is left,
        // below -60 dBFS (the release of a note-off is still near its held level then).
        const double rest = murktest::peak(after, 200 + 480);
        if (c.silent)
        {
            EXPECT_LT(rest, 1e-3) << c.what;
            // In the last 10 ms what is left must have fallen further, below -80 dBFS.
            EXPECT_LT(murktest::peak(after, after.size() - 480), 1e-4) << c.what;
        }
        else
        {
            // The last block begins 4120 samples, about 86 ms, after the event, and the note still
            // has to be heard there.
            EXPECT_GT(murktest::rms(after, after.size() - 480), 1e-3) << c.what;
        }
        // Keys choked can be played again.
        EventList again;
        again.noteOn(0, 60, 0.9);
        // Leaves out the first 10 ms and measures the 40 ms after it.
        EXPECT_GT(murktest::rms(render(instance, 5, &again), 480), 1e-3) << c.what;
    }
}

// A note given at the time of a parameter change (or a choke of another key) is kept.
TEST_P(ClapHostView, NotesAtTheTimeOfAnotherEventAreKept)
{
    // The first pass puts a parameter change after the note, the second a choke of key 61.
    for (int other = 0; other < 2; ++other)
    {
        Instance instance(host, library());
        ASSERT_TRUE(instance.activate(48000.0, 512));
        ParamInfo info {};
        ASSERT_TRUE(instance.params->getInfo(instance.plugin, 0, &info));
        EventList events;
        events.param(100, info.id, info.defaultValue); // the block is cut here
        // The note stands between two other events at sample 100, so it has to survive the cut of
        // the block and whatever the event after it does.
        events.noteOn(100, 60, 0.9);
        if (other == 0)
            events.param(100, info.id, info.defaultValue);
        else
            events.noteChoke(100, 61);
        const auto played = render(instance, 10, &events);
        // Exactly zero before sample 100: the note may be neither lost nor moved to the start of
        // the block.
        EXPECT_EQ(murktest::peak(played, 0, 100), 0.0);
        EXPECT_GT(murktest::rms(played, 480), 1e-3) << (other == 0 ? "parameter change" : "choke");
    }
}

// ---------------------------------------------------------------------------------------------
// Module swaps

TEST_P(ClapHostView, AModuleSwapAsksTheHostToReadTheTextsAgain)
{
    if (fixture())
        GTEST_SKIP() << "the stand-in has no modules";
    // A module can be swapped by a flush while the plug-in is inactive or by an event in a block
    // while it is active. Both ways have to end in the same request to the host.
    for (bool whileActive : { false, true })
    {
        TestHost h;
        Instance instance(h, library());
        // The first slot's module and its first knob.
        ParamInfo typeInfo {}, info {};
        Id knob = invalidId;
        // The loop ends when getInfo refuses an index past the last parameter. An id of 0 in
        // typeInfo means that no module has been found yet, so a knob counts only after its
        // module. Both endings are 7 characters long, and the size check keeps the subtraction
        // from going below zero.
        for (uint32_t i = 0; instance.params->getInfo(instance.plugin, i, &info); ++i)
        {
            const std::string name = info.name;
            if (typeInfo.id == 0 && name.size() > 7 && name.compare(name.size() - 7, 7, " Module") == 0)
                typeInfo = info;
            else if (typeInfo.id != 0 && name.size() > 7 && name.compare(name.size() - 7, 7, " Knob 1") == 0)
            {
                knob = info.id;
                break;
            }
        }
        ASSERT_NE(knob, invalidId);
        const Id type = typeInfo.id;
        const double before = instance.value(type);
        // Picks a module that differs from the present one: the lowest value, or the one above it
        // if the lowest is already set.
        const double other = before == typeInfo.minValue ? typeInfo.minValue + 1.0 : typeInfo.minValue;
        // The knob's text is asked for at the same value before and after, so only the module can
        // make it differ.
        const std::string textBefore = instance.text(knob, 0.5);

        // Works off anything still pending from the setup, so that the counts below belong to the
        // swap alone.
        instance.plugin->onMainThread(instance.plugin);
        const int requests = h.callbackRequests;
        h.rescans = 0;
        h.rescanFlags = 0;
        if (whileActive)
        {
            ASSERT_TRUE(instance.activate());
            EventList swap;
            swap.param(0, type, other);
            instance.process(256, &swap);
        }
        else
            instance.setValues({ { type, other } });
        EXPECT_NE(instance.text(knob, 0.5), textBefore) << "the knob's texts follow the module";
        EXPECT_GT(h.callbackRequests, requests) << "the main thread is asked for";
        // CLAP allows the rescan call on the main thread only. The swap may therefore only request
        // a callback, and the rescan has to wait for onMainThread.
        EXPECT_EQ(h.rescans, 0) << "not from the thread that swapped";
        instance.plugin->onMainThread(instance.plugin);
        EXPECT_EQ(h.rescans, 1);
        EXPECT_NE(h.rescanFlags & paramRescanText, 0u);

        // Blocks and flushes that swap nothing ask for nothing more.
        if (whileActive)
            instance.process(256);
        else
            instance.setValues({ { type, other } });
        // The inactive pass sent the same module value a second time, which is no swap, so the
        // count stays at 1.
        instance.plugin->onMainThread(instance.plugin);
        EXPECT_EQ(h.rescans, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle under load

TEST_P(ClapHostView, InstancesMadeAndDestroyedOverAndOverWhileOthersPlay)
{
    // Four instances in each of 125 rounds make 500 in all.
    constexpr int perRound = 4, rounds = 125;
    std::mt19937 rng(11);
    std::atomic<int> failures { 0 };
    int cycles = 0;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < perRound; ++i)
        {
            instances.push_back(std::make_unique<Instance>(host, library()));
            auto& instance = *instances.back();
            ASSERT_NE(instance.params, nullptr);
            // Many parameters changed before activation.
            std::vector<std::pair<Id, double>> changes;
            const uint32_t n = instance.params->count(instance.plugin);
            // Steps ahead by 1 to 4 parameters at random, so each instance gets another mix of
            // changed and untouched ones.
            for (uint32_t k = 0; k < n; k += 1 + rng() % 4)
            {
                ParamInfo info {};
                instance.params->getInfo(instance.plugin, k, &info);
                // Module choices are left out here, so this batch changes values without swapping
                // modules. The events sent while playing may still pick any parameter.
                if (std::string(info.name).find("Module") == std::string::npos)
                    changes.emplace_back(info.id, std::uniform_real_distribution<double>(info.minValue, info.maxValue)(rng));
            }
            instance.setValues(changes);
            ASSERT_TRUE(instance.activate(48000.0, 256));
        }
        // Each plays on a thread of its own while the main thread reads texts of them all.
        std::vector<std::thread> audio;
        // Each thread gets its own seed, drawn here on the main thread, because the generator must
        // not be shared between threads. The instance is captured by reference to its place in the
        // vector, which has to stay as it is until the join.
        for (auto& instance : instances)
            audio.emplace_back([&failures, &instance, seed = rng()] {
                std::mt19937 local(seed);
                const auto ids = instance->paramIds();
                EventList events;
                for (int b = 0; b < 8; ++b)
                {
                    events.clear();
                    if (b == 0)
                        events.noteOn(0, 48 + int(local() % 24));
                    events.param(100, ids[local() % ids.size()], 0.0);
                    // Failures are only counted here, in an atomic that the threads share, and
                    // checked once at the end.
                    if (instance->process(256, &events) != processContinue || !murktest::allFinite(instance->left))
                        failures++;
                }
            });
        // Twenty reads over four instances, five for each, overlap with the processing.
        for (int k = 0; k < 20; ++k)
        {
            auto& instance = *instances[size_t(k) % instances.size()];
            const auto ids = instance.paramIds();
            const Id id = ids[rng() % ids.size()];
            instance.text(id, instance.value(id));
        }
        // The threads have to end before the shuffle moves the pointers they refer to and before
        // any instance is destroyed.
        for (auto& t : audio)
            t.join();
        // Destroyed active, in another order than made.
        std::shuffle(instances.begin(), instances.end(), rng);
        for (auto& instance : instances)
        {
            instance->destroy();
            ++cycles;
        }
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cycles, perRound * rounds);
}

// The function at the end names the variants after their build instead of by number. GoogleTest
// needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Builds, ClapHostView, ::testing::Values(Build::real, Build::fixture),
                         [](const ::testing::TestParamInfo<Build>& build) {
                             return build.param == Build::real ? std::string("Murkhollow") : std::string("Fixture");
                         });
