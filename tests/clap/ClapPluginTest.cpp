// The built Murkhollow.clap, loaded with dlopen and driven through the CLAP tables only.
#include "ClapTestHost.h"

#include "fixture/FixtureProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include <X11/Xlib.h>
#include <dlfcn.h>

using namespace claptest;

namespace
{

// The same processor, made in this program, to compare the plug-in's view of it with.
struct LocalProcessor
{
    explicit LocalProcessor(Build build)
        : processor(build == Build::real ? createPluginFilter() : createFixtureProcessor())
    {
    }
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::unique_ptr<juce::AudioProcessor> processor;

    int indexOf(const juce::String& paramId) const
    {
        const auto& all = processor->getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(all[i]); p != nullptr && p->paramID == paramId)
                return i;
        return -1;
    }
};

bool hasParams(const Instance& instance) { return instance.params != nullptr && instance.params->count(instance.plugin) > 0; }

class ClapTest : public ::testing::TestWithParam<Build>
{
protected:
    void SetUp() override { ASSERT_NE(library().factory, nullptr) << library().error; }
    const Library& library() const { return Library::get(GetParam()); }
    bool fixture() const { return GetParam() == Build::fixture; }
    // Sound and parameters are checked on the real processor once it has them.
    bool complete(const Instance& instance) const { return fixture() || hasParams(instance); }
    // State is checked on the real processor once it writes one.
    bool keepsState(const Instance& instance) const { return fixture() || !instance.save().empty(); }
    TestHost host;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry object, factory and descriptor

TEST_P(ClapTest, EntryAndFactory)
{
    const auto& lib = library();
    EXPECT_EQ(lib.entry->clapVersion.major, 1u);
    EXPECT_GE(lib.entry->clapVersion.minor, 2u);
    // clap_entry is all the library shows: its own copy of JUCE and the processor stay private.
    EXPECT_EQ(dlsym(lib.handle, "_Z18createPluginFilterv"), nullptr);
    EXPECT_EQ(dlsym(lib.handle, "_ZN4juce14MessageManager11getInstanceEv"), nullptr);
    EXPECT_EQ(lib.entry->getFactory("clap.something-else"), nullptr);
    EXPECT_EQ(lib.entry->getFactory(nullptr), nullptr);
    EXPECT_EQ(lib.factory->getPluginCount(lib.factory), 1u);
    EXPECT_EQ(lib.factory->getPluginDescriptor(lib.factory, 1), nullptr);
    // init and deinit come in pairs; an extra pair leaves the library usable.
    EXPECT_TRUE(lib.entry->init(MURK_CLAP_PATH));
    lib.entry->deinit();
    EXPECT_EQ(lib.entry->getFactory(pluginFactoryId), lib.factory);
}

TEST_P(ClapTest, DescriptorComesFromTheBuildSettings)
{
    const auto& lib = library();
    const auto* d = lib.factory->getPluginDescriptor(lib.factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clapVersion.major, 1u);
    EXPECT_STREQ(d->id, MURK_CLAP_ID);
    EXPECT_TRUE(std::string(d->id).size() > 10 && std::string(d->id).rfind(".veltspire") == std::string(d->id).size() - 10);
    EXPECT_STREQ(d->name, "Murkhollow");
    EXPECT_STREQ(d->vendor, "Pellmoss Audio");
    EXPECT_STREQ(d->version, "0.1.3");
    EXPECT_STREQ(d->description,
                 "A rack synth of swappable modules, kept by Lodger 9. Named Murkhollow (was the codename Veltspire), 25 Oct 2026.");
    std::vector<std::string> features;
    for (auto* const* f = d->features; *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string> { "instrument", "synthesizer", "stereo" }));
}

TEST_P(ClapTest, FactoryCreatesOnlyItsOwnPluginForAProperHost)
{
    const auto& lib = library();
    const auto* f = lib.factory;
    EXPECT_EQ(f->createPlugin(f, &host.host, "com.example.other"), nullptr);
    EXPECT_EQ(f->createPlugin(f, &host.host, nullptr), nullptr);
    EXPECT_EQ(f->createPlugin(f, nullptr, MURK_CLAP_ID), nullptr);
    TestHost old;
    old.host.clapVersion = { 0, 26, 0 };
    EXPECT_EQ(f->createPlugin(f, &old.host, MURK_CLAP_ID), nullptr);

    // Created but never initialised, then destroyed: nothing leaks, nothing crashes.
    const Plugin* p = f->createPlugin(f, &host.host, MURK_CLAP_ID);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getExtension(p, extParams), nullptr);
    EXPECT_FALSE(p->activate(p, 48000.0, 1, 512));
    p->destroy(p);
}

// ---------------------------------------------------------------------------------------------
// Ports, latency and tail

TEST_P(ClapTest, OneStereoOutputAndOneNoteInput)
{
    Instance instance(host, library());
    ASSERT_NE(instance.audioPorts, nullptr);
    ASSERT_NE(instance.notePorts, nullptr);
    const auto* p = instance.plugin;
    EXPECT_EQ(instance.audioPorts->count(p, true), 0u);
    ASSERT_EQ(instance.audioPorts->count(p, false), 1u);
    AudioPortInfo port {};
    ASSERT_TRUE(instance.audioPorts->get(p, 0, false, &port));
    EXPECT_EQ(port.channelCount, 2u);
    EXPECT_STREQ(port.portType, portStereo);
    EXPECT_NE(port.flags & audioPortIsMain, 0u);
    EXPECT_EQ(port.inPlacePair, invalidId);
    EXPECT_FALSE(instance.audioPorts->get(p, 1, false, &port));
    EXPECT_FALSE(instance.audioPorts->get(p, 0, true, &port));

    EXPECT_EQ(instance.notePorts->count(p, false), 0u);
    ASSERT_EQ(instance.notePorts->count(p, true), 1u);
    NotePortInfo notes {};
    ASSERT_TRUE(instance.notePorts->get(p, 0, true, &notes));
    EXPECT_EQ(notes.supportedDialects, noteDialectClap | noteDialectMidi);
    EXPECT_EQ(notes.preferredDialect, noteDialectClap);
    EXPECT_FALSE(instance.notePorts->get(p, 0, false, &notes));
    EXPECT_FALSE(instance.notePorts->get(p, 0, true, nullptr));
}

TEST_P(ClapTest, LatencyIsZeroAndTailFollowsTheProcessor)
{
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    ASSERT_NE(instance.latency, nullptr);
    ASSERT_NE(instance.tail, nullptr);
    ASSERT_TRUE(instance.activate(44100.0, 256));
    EXPECT_EQ(instance.latency->get(instance.plugin), 0u);
    EXPECT_EQ(instance.tail->get(instance.plugin),
              static_cast<uint32_t>(std::ceil(local.processor->getTailLengthSeconds() * 44100.0)));
    if (complete(instance)) // the finished processor rings for two seconds
    {
        EXPECT_EQ(instance.tail->get(instance.plugin), 88200u);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST_P(ClapTest, ParametersMatchTheProcessorInHostOrder)
{
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    ASSERT_NE(instance.params, nullptr);
    const auto& all = local.processor->getParameters();
    ASSERT_EQ(instance.params->count(instance.plugin), static_cast<uint32_t>(all.size()));
    std::set<Id> ids;
    for (int i = 0; i < all.size(); ++i)
    {
        ParamInfo info {};
        ASSERT_TRUE(instance.params->getInfo(instance.plugin, uint32_t(i), &info));
        EXPECT_EQ(juce::String(info.name), all[i]->getName(255)) << i;
        EXPECT_NE(info.id, invalidId);
        EXPECT_TRUE(ids.insert(info.id).second) << "id used twice: " << info.id;
        EXPECT_NE(info.flags & paramIsAutomatable, 0u);
        EXPECT_LT(info.minValue, info.maxValue);
        EXPECT_GE(info.defaultValue, info.minValue);
        EXPECT_LE(info.defaultValue, info.maxValue);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[i]))
        {
            EXPECT_FLOAT_EQ(float(info.minValue), ranged->getNormalisableRange().start);
            EXPECT_FLOAT_EQ(float(info.maxValue), ranged->getNormalisableRange().end);
            EXPECT_NEAR(info.defaultValue, ranged->convertFrom0to1(ranged->getDefaultValue()),
                        1e-4 * (info.maxValue - info.minValue));
        }
        // A fresh instance holds every default.
        EXPECT_NEAR(instance.value(info.id), info.defaultValue, 1e-6 * (info.maxValue - info.minValue)) << i;
    }
    ParamInfo info {};
    EXPECT_FALSE(instance.params->getInfo(instance.plugin, uint32_t(all.size()), &info));
    EXPECT_FALSE(instance.params->getInfo(instance.plugin, 0, nullptr));
    if (!fixture() && hasParams(instance))
    {
        EXPECT_EQ(all.size(), 251);
    }
}

TEST_P(ClapTest, ParameterIdsAreStableAcrossInstances)
{
    Instance a(host, library()), b(host, library());
    EXPECT_EQ(a.paramIds(), b.paramIds());
}

TEST_P(ClapTest, ValueTextRoundTrips)
{
    Instance instance(host, library());
    const uint32_t n = instance.params->count(instance.plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        ParamInfo info {};
        ASSERT_TRUE(instance.params->getInfo(instance.plugin, i, &info));
        for (double v : { info.minValue, info.defaultValue, info.maxValue, 0.5 * (info.minValue + info.maxValue) })
        {
            const std::string text = instance.text(info.id, v);
            ASSERT_NE(text, "<none>");
            double back = -1.0;
            ASSERT_TRUE(instance.params->textToValue(instance.plugin, info.id, text.c_str(), &back)) << text;
            // The text of the value read back is the same text.
            EXPECT_EQ(instance.text(info.id, back), text) << info.name << " at " << v;
            if ((info.flags & paramIsStepped) != 0)
            {
                EXPECT_EQ(back, std::round(back));
            }
        }
        // A short buffer gets a cut, terminated text.
        char small[4] = { 'x', 'x', 'x', 'x' };
        EXPECT_TRUE(instance.params->valueToText(instance.plugin, info.id, info.defaultValue, small, sizeof(small)));
        EXPECT_LT(std::strlen(small), sizeof(small));
    }
}

TEST_P(ClapTest, UnknownParameterIdsAreRefused)
{
    Instance instance(host, library());
    const auto ids = instance.paramIds();
    Id unknown = 12345;
    while (std::find(ids.begin(), ids.end(), unknown) != ids.end())
        ++unknown;
    double v = 0.0;
    char buffer[64];
    const auto* p = instance.plugin;
    EXPECT_FALSE(instance.params->getValue(p, unknown, &v));
    EXPECT_FALSE(instance.params->getValue(p, invalidId, &v));
    EXPECT_FALSE(instance.params->valueToText(p, unknown, 0.0, buffer, sizeof(buffer)));
    EXPECT_FALSE(instance.params->textToValue(p, unknown, "1", &v));
    if (!ids.empty())
    {
        EXPECT_FALSE(instance.params->getValue(p, ids[0], nullptr));
        EXPECT_FALSE(instance.params->valueToText(p, ids[0], 0.0, nullptr, 10));
        EXPECT_FALSE(instance.params->valueToText(p, ids[0], 0.0, buffer, 0));
        EXPECT_FALSE(instance.params->valueToText(p, ids[0], std::nan(""), buffer, sizeof(buffer)));
        EXPECT_FALSE(instance.params->textToValue(p, ids[0], nullptr, &v));
    }
    // Value events for unknown ids, or with no value, change nothing.
    const auto before = instance.save();
    EventList events;
    events.param(0, unknown, 1.0);
    if (!ids.empty())
        events.param(0, ids[0], std::nan(""));
    instance.params->flush(p, &events.table, nullptr);
    EXPECT_EQ(instance.save(), before);
}

TEST_P(ClapTest, FlushSetsValuesAndDoesNotEchoThem)
{
    Instance instance(host, library());
    if (!hasParams(instance))
        GTEST_SKIP() << "the processor has no parameters yet";
    const uint32_t n = instance.params->count(instance.plugin);
    EventList events;
    std::vector<std::pair<Id, double>> expected;
    for (uint32_t i = 0; i < n; i += 7)
    {
        ParamInfo info {};
        instance.params->getInfo(instance.plugin, i, &info);
        double v = info.minValue + 0.3 * (info.maxValue - info.minValue);
        if ((info.flags & paramIsStepped) != 0)
            v = info.maxValue;
        events.param(0, info.id, v);
        expected.emplace_back(info.id, v);
    }
    // Values past the range are held at its ends.
    ParamInfo first {};
    instance.params->getInfo(instance.plugin, 1, &first);
    events.param(0, first.id, first.maxValue + 1000.0);
    expected.emplace_back(first.id, first.maxValue);

    OutputList out;
    instance.params->flush(instance.plugin, &events.table, &out.table);
    for (const auto& [id, v] : expected)
    {
        ParamInfo info {};
        for (uint32_t i = 0; i < n; ++i)
            if (instance.params->getInfo(instance.plugin, i, &info) && info.id == id)
                break;
        const double last = id == first.id ? first.maxValue : v;
        EXPECT_NEAR(instance.value(id), last, 1e-3 * (info.maxValue - info.minValue)) << info.name;
    }
    EXPECT_TRUE(out.events.empty()) << "host changes are not sent back to the host";
    EXPECT_EQ(host.flushRequests, 0);
}

// ---------------------------------------------------------------------------------------------
// Processing

TEST_P(ClapTest, NotesMakeSound)
{
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 512));
    EventList events;
    events.noteOn(100, 60, 0.9);
    events.noteOn(100, 64, 0.9);
    ASSERT_EQ(instance.process(512, &events), processContinue);
    std::vector<float> left = instance.left, right = instance.right;
    for (int block = 0; block < 20; ++block)
    {
        ASSERT_EQ(instance.process(512), processContinue);
        left.insert(left.end(), instance.left.begin(), instance.left.end());
        right.insert(right.end(), instance.right.begin(), instance.right.end());
    }
    EXPECT_TRUE(murktest::allFinite(left));
    EXPECT_TRUE(murktest::allFinite(right));
    // Nothing before the notes' offset.
    EXPECT_EQ(murktest::peak(left, 0, 100), 0.0);
    EXPECT_EQ(murktest::peak(right, 0, 100), 0.0);
    if (complete(instance))
    {
        EXPECT_GT(murktest::rms(left, 512), 1e-3);
        EXPECT_GT(murktest::rms(right, 512), 1e-3);
        EXPECT_LT(murktest::peak(left), 4.0);
    }
    else
    {
        EXPECT_EQ(murktest::peak(left), 0.0);
    }

    // MIDI dialect: the same notes as raw MIDI; note-offs and all-notes-off go through as well.
    EventList midi;
    midi.midi(0, 0x80, 60, 0);
    midi.noteOff(0, 64);
    midi.midi(10, 0x90, 67, 100);
    midi.midi(20, 0xB0, 1, 64);
    midi.midi(30, 0xE0, 0, 80);
    EXPECT_EQ(instance.process(512, &midi), processContinue);
    EXPECT_TRUE(murktest::allFinite(instance.left));
}

TEST_P(ClapTest, AutomationInsideABlockTakesEffect)
{
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    if (!hasParams(instance))
        GTEST_SKIP() << "the processor has no parameters yet";
    ASSERT_TRUE(instance.activate(48000.0, 512));
    const auto ids = instance.paramIds();
    const int outputIndex = local.indexOf("output");
    const Id target = outputIndex >= 0 ? ids[size_t(outputIndex)] : ids[0];
    ParamInfo info {};
    instance.params->getInfo(instance.plugin, uint32_t(std::max(0, outputIndex)), &info);

    EventList events;
    events.noteOn(0, 57);
    const double a = info.minValue + 0.25 * (info.maxValue - info.minValue);
    const double b = info.minValue + 0.75 * (info.maxValue - info.minValue);
    events.param(128, target, a);
    events.param(256, target, b);
    events.param(384, target, a);
    events.param(400, target, b); // the last one in the block wins
    OutputList out;
    ASSERT_EQ(instance.process(512, &events, nullptr, &out), processContinue);
    EXPECT_TRUE(murktest::allFinite(instance.left));
    EXPECT_NEAR(instance.value(target), b, 1e-3 * (info.maxValue - info.minValue));
    EXPECT_EQ(out.countOfType(eventParamValue), 0);

    // Out of order and past the block's end: still applied, nothing breaks.
    EventList odd;
    odd.param(300, target, a);
    odd.noteOn(100, 62);
    odd.param(5000, target, b);
    odd.noteOff(9999, 62);
    ASSERT_EQ(instance.process(512, &odd), processContinue);
    EXPECT_NEAR(instance.value(target), b, 1e-3 * (info.maxValue - info.minValue));
    EXPECT_TRUE(murktest::allFinite(instance.left));

    // With the output at its lowest the synth falls silent (the gain glides, so look later).
    if (outputIndex >= 0)
    {
        EventList quiet;
        quiet.noteOn(0, 60);
        quiet.param(0, target, info.minValue);
        for (int block = 0; block < 20; ++block)
            instance.process(512, block == 0 ? &quiet : nullptr);
        EXPECT_LT(murktest::peak(instance.left), 1e-4);
    }
}

TEST_P(ClapTest, TransportReachesTheProcessorWithoutHarm)
{
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 256));
    TransportEvent t {};
    t.header = { sizeof(TransportEvent), 0, coreEventSpace, eventTransport, 0 };
    t.flags = transportHasTempo | transportHasBeatsTimeline | transportHasSecondsTimeline | transportIsPlaying
            | transportHasTimeSignature;
    t.tempo = 140.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    EventList events;
    events.noteOn(0, 48);
    for (int block = 0; block < 50; ++block)
    {
        t.songPosBeats = BeatTime(block * 256 * 140.0 / 60.0 / 48000.0 * beatTimeFactor);
        t.songPosSeconds = SecTime(block * 256 / 48000.0 * secTimeFactor);
        EventList inBlock;
        if (block == 25)
        {
            TransportEvent jump = t;
            jump.header.time = 100;
            jump.songPosBeats = BeatTime(64 * beatTimeFactor);
            inBlock.add(jump);
        }
        ASSERT_EQ(instance.process(256, block == 0 ? &events : &inBlock, &t), processContinue);
        ASSERT_TRUE(murktest::allFinite(instance.left));
    }
    // A stopped host and then none at all.
    t.flags = transportHasTempo;
    EXPECT_EQ(instance.process(256, nullptr, &t), processContinue);
    EXPECT_EQ(instance.process(256, nullptr, nullptr), processContinue);
    EXPECT_TRUE(murktest::allFinite(instance.left));
}

TEST_P(ClapTest, ProcessingAllocatesNothing)
{
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 512));
    const auto ids = instance.paramIds();
    EventList events;
    events.noteOn(10, 60);
    events.noteOn(20, 67);
    events.midi(30, 0xB0, 1, 100);
    if (!ids.empty())
    {
        events.param(200, ids[ids.size() / 2], 0.0);
        events.param(250, ids[0], 0.0); // a module swap in the real processor
    }
    events.noteChoke(300, 60);
    TransportEvent t {};
    t.header = { sizeof(TransportEvent), 0, coreEventSpace, eventTransport, 0 };
    t.flags = transportHasTempo | transportHasBeatsTimeline | transportIsPlaying;
    t.tempo = 100.0;
    // Warm up once (first-use paths), then count.
    instance.process(512, &events, &t);
    std::vector<float> left(512), right(512);
    float* channels[2] = { left.data(), right.data() };
    AudioBuffer output { channels, nullptr, 2, 0, 0 };
    OutputList out;
    out.events.reserve(64);
    Process p {};
    p.framesCount = 512;
    p.transport = &t;
    p.audioOutputs = &output;
    p.audioOutputsCount = 1;
    p.inEvents = &events.table;
    p.outEvents = &out.table;
    std::size_t allocations = 0;
    for (int block = 0; block < 20; ++block)
    {
        murktest::AllocationScope scope;
        instance.plugin->process(instance.plugin, &p);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u);
}

// The stand-in processor reads its output gain once per block, so the layer's cut at each value
// event shows exactly.
TEST_P(ClapTest, AutomationIsExactToTheSample)
{
    if (!fixture())
        GTEST_SKIP() << "the synth glides to new values";
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 512));
    const Id output = instance.paramIds()[size_t(local.indexOf("output"))];
    EventList events;
    events.noteOn(0, 69);
    events.param(256, output, -60.0);
    ASSERT_EQ(instance.process(512, &events), processContinue);
    EXPECT_GT(murktest::rms(instance.left, 0, 256), 0.05);
    EXPECT_EQ(murktest::peak(instance.left, 256), 0.0);
    EXPECT_EQ(murktest::peak(instance.right, 256), 0.0);

    events.clear();
    events.param(100, output, 0.0);
    events.param(100, output, -6.0); // the same offset: the last one counts
    ASSERT_EQ(instance.process(512, &events), processContinue);
    EXPECT_EQ(murktest::peak(instance.left, 0, 100), 0.0);
    EXPECT_NEAR(murktest::peak(instance.left, 100), 0.2 * std::pow(10.0, -6.0 / 20.0), 0.01);
    EXPECT_DOUBLE_EQ(instance.value(output), -6.0);
}

TEST_P(ClapTest, NoteAndMidiEventsLandOnTheirSample)
{
    if (!fixture())
        GTEST_SKIP() << "the synth's envelopes blur the edges";
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 512));
    EventList events;
    events.midi(300, 0x91, 69, 100);
    ASSERT_EQ(instance.process(512, &events), processContinue);
    EXPECT_EQ(murktest::peak(instance.left, 0, 300), 0.0);
    EXPECT_GT(murktest::rms(instance.left, 300), 0.05);

    events.clear();
    events.noteOff(100, 69, 1);
    events.noteOn(200, 57, 0.5, 3);
    events.noteOff(400, -1, -1); // every key, every channel
    ASSERT_EQ(instance.process(512, &events), processContinue);
    EXPECT_GT(murktest::rms(instance.left, 0, 100), 0.05);
    EXPECT_EQ(murktest::peak(instance.left, 100, 200), 0.0);
    EXPECT_GT(murktest::rms(instance.left, 200, 400), 0.05);
    EXPECT_EQ(murktest::peak(instance.left, 400), 0.0);
}

TEST_P(ClapTest, EditsMadeInsideThePluginReachTheHost)
{
    if (!fixture())
        GTEST_SKIP() << "needs the stand-in processor's own edit";
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    const Id hold = instance.paramIds()[size_t(local.indexOf("hold"))];
    auto check = [hold](const OutputList& out) {
        ASSERT_EQ(out.events.size(), 3u);
        const auto* begin = reinterpret_cast<const ParamGestureEvent*>(out.events[0].data());
        const auto* value = reinterpret_cast<const ParamValueEvent*>(out.events[1].data());
        const auto* end = reinterpret_cast<const ParamGestureEvent*>(out.events[2].data());
        EXPECT_EQ(begin->header.type, eventParamGestureBegin);
        EXPECT_EQ(begin->paramId, hold);
        EXPECT_EQ(value->header.type, eventParamValue);
        EXPECT_EQ(value->paramId, hold);
        EXPECT_EQ(value->value, 1.0);
        EXPECT_EQ(end->header.type, eventParamGestureEnd);
        EXPECT_EQ(end->paramId, hold);
    };

    // Not processing: the host is asked, from its main thread, to flush.
    ASSERT_TRUE(instance.plugin->activate(instance.plugin, 22050.0, 1, 256));
    EXPECT_GT(host.callbackRequests, 0);
    instance.plugin->onMainThread(instance.plugin);
    EXPECT_EQ(host.flushRequests, 1);
    OutputList flushed;
    instance.params->flush(instance.plugin, nullptr, &flushed.table);
    check(flushed);
    EXPECT_EQ(instance.value(hold), 1.0);
    instance.plugin->deactivate(instance.plugin);

    // Edits waiting when processing starts go out with the next block.
    ASSERT_TRUE(instance.activate(22050.0, 256));
    OutputList out;
    ASSERT_EQ(instance.process(256, nullptr, nullptr, &out), processContinue);
    check(out);
    OutputList later;
    instance.process(256, nullptr, nullptr, &later);
    EXPECT_TRUE(later.events.empty());
}

TEST_P(ClapTest, ParameterKindsRangesAndTexts)
{
    if (!fixture())
        GTEST_SKIP() << "checks the stand-in processor's known parameters";
    LocalProcessor local(GetParam());
    Instance instance(host, library());
    auto info = [&](const char* id) {
        ParamInfo i {};
        instance.params->getInfo(instance.plugin, uint32_t(local.indexOf(id)), &i);
        return i;
    };
    const auto output = info("output"), cutoff = info("cutoff"), wave = info("wave"), voices = info("voices"),
               hold = info("hold");
    EXPECT_EQ(output.flags & (paramIsStepped | paramIsEnum), 0u);
    EXPECT_EQ(cutoff.minValue, 20.0);
    EXPECT_EQ(cutoff.maxValue, 20000.0);
    EXPECT_NEAR(cutoff.defaultValue, 1000.0, 0.1);
    EXPECT_EQ(wave.flags & (paramIsStepped | paramIsEnum), paramIsStepped | paramIsEnum);
    EXPECT_EQ(wave.maxValue, 2.0);
    EXPECT_STREQ(wave.module, "Oscillator");
    EXPECT_STREQ(voices.module, "Oscillator");
    EXPECT_STREQ(output.module, "");
    EXPECT_EQ(voices.flags & (paramIsStepped | paramIsEnum), uint32_t(paramIsStepped));
    EXPECT_EQ(voices.minValue, 1.0);
    EXPECT_EQ(voices.maxValue, 8.0);
    EXPECT_EQ(voices.defaultValue, 4.0);
    EXPECT_NE(hold.flags & paramIsStepped, 0u);

    EXPECT_EQ(instance.text(output.id, -12.0), "-12.0 dB");
    EXPECT_EQ(instance.text(cutoff.id, 440.0), "440 Hz");
    EXPECT_EQ(instance.text(wave.id, 2.0), "Saw");
    EXPECT_EQ(instance.text(voices.id, 6.4), "6");
    double v = 0.0;
    ASSERT_TRUE(instance.params->textToValue(instance.plugin, output.id, " -12.5 dB ", &v));
    EXPECT_NEAR(v, -12.5, 1e-4);
    ASSERT_TRUE(instance.params->textToValue(instance.plugin, wave.id, "Square", &v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(instance.params->textToValue(instance.plugin, wave.id, "   ", &v));

    // Stepped values set by the host land on steps.
    instance.setValues({ { voices.id, 6.6 }, { wave.id, 1.2 } });
    EXPECT_EQ(instance.value(voices.id), 7.0);
    EXPECT_EQ(instance.value(wave.id), 1.0);
}

// ---------------------------------------------------------------------------------------------
// State

TEST_P(ClapTest, StateRoundTrip)
{
    Instance instance(host, library());
    if (!keepsState(instance))
        GTEST_SKIP() << "the processor keeps no state yet";
    const auto fresh = instance.save();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(instance.save(), fresh) << "saving changes nothing";
    if (!hasParams(instance))
    {
        EXPECT_TRUE(instance.load(fresh));
        return;
    }

    const auto ids = instance.paramIds();
    std::vector<std::pair<Id, double>> changes;
    for (size_t i = 0; i < ids.size(); i += ids.size() > 20 ? size_t(5) : size_t(1))
    {
        ParamInfo info {};
        instance.params->getInfo(instance.plugin, uint32_t(i), &info);
        changes.emplace_back(ids[i], info.defaultValue == info.maxValue ? info.minValue : info.maxValue);
    }
    instance.setValues(changes);
    const auto edited = instance.save();
    EXPECT_NE(edited, fresh);

    // Another instance takes the state over, read a few bytes at a time.
    Instance other(host, library());
    ReadStream trickle(edited, 7);
    ASSERT_TRUE(other.state->load(other.plugin, &trickle.table));
    for (const auto& [id, v] : changes)
    {
        EXPECT_DOUBLE_EQ(other.value(id), instance.value(id));
    }
    EXPECT_EQ(other.save(), edited);
    EXPECT_GE(host.rescans, 1) << "the host is told to read the values again";

    // And back to the fresh state, while active.
    ASSERT_TRUE(instance.activate());
    ASSERT_TRUE(instance.load(fresh));
    EXPECT_EQ(instance.save(), fresh);
    EXPECT_EQ(instance.process(256), processContinue);
}

TEST_P(ClapTest, BadStateStreamsChangeNothing)
{
    Instance instance(host, library());
    const auto ids = instance.paramIds();
    if (!ids.empty())
    {
        ParamInfo info {};
        instance.params->getInfo(instance.plugin, 0, &info);
        instance.setValues({ { ids[0], info.maxValue } });
    }
    const auto before = instance.save();
    if (!keepsState(instance))
        GTEST_SKIP() << "the processor keeps no state yet";
    ASSERT_FALSE(before.empty());

    std::mt19937 rng(7);
    std::vector<uint8_t> garbage(3000);
    for (auto& b : garbage)
        b = uint8_t(rng());
    std::vector<uint8_t> half(before.begin(), before.begin() + long(before.size() / 2));
    std::vector<uint8_t> header(before.begin(), before.begin() + long(std::min<size_t>(8, before.size())));
    std::vector<uint8_t> flipped = before;
    for (size_t i = 8; i < flipped.size(); i += 3)
        flipped[i] ^= 0x5A;

    for (const auto* bytes : { &garbage, &half, &header, &flipped })
    {
        instance.load(*bytes); // may be refused; must change nothing
        EXPECT_EQ(instance.save(), before);
    }
    // Streams that fail or are empty are refused outright.
    ReadStream failing(before, ~uint64_t(0), long(before.size() / 3));
    EXPECT_FALSE(instance.state->load(instance.plugin, &failing.table));
    ReadStream empty({});
    EXPECT_FALSE(instance.state->load(instance.plugin, &empty.table));
    EXPECT_FALSE(instance.state->load(instance.plugin, nullptr));
    EXPECT_FALSE(instance.state->save(instance.plugin, nullptr));
    WriteStream broken;
    broken.failing = true;
    EXPECT_FALSE(instance.state->save(instance.plugin, &broken.table));
    EXPECT_EQ(instance.save(), before);
}

// ---------------------------------------------------------------------------------------------
// Calls out of order and bad input

TEST_P(ClapTest, CallsOutOfOrderAreRefused)
{
    Instance instance(host, library());
    const auto* p = instance.plugin;
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->init(p)) << "a second init";
    EXPECT_EQ(p->getExtension(p, nullptr), nullptr);
    EXPECT_EQ(p->getExtension(p, "clap.no-such-thing"), nullptr);

    // Nothing runs before activation.
    EXPECT_FALSE(p->startProcessing(p));
    EXPECT_EQ(instance.process(256), processError);
    p->reset(p);
    p->stopProcessing(p);
    p->deactivate(p);

    for (double rate : { 0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1.0, 1e9 })
    {
        EXPECT_FALSE(p->activate(p, rate, 1, 512)) << rate;
    }
    EXPECT_FALSE(p->activate(p, 48000.0, 1, 0));
    EXPECT_FALSE(p->activate(p, 48000.0, 600, 512));

    ASSERT_TRUE(p->activate(p, 48000.0, 1, 512));
    EXPECT_FALSE(p->activate(p, 44100.0, 1, 512)) << "already active";
    EXPECT_EQ(instance.process(1024), processError) << "more frames than announced";
    EXPECT_EQ(p->process(p, nullptr), processError);
    // Processing without start_processing is tolerated; zero frames and missing buffers are harmless.
    EXPECT_EQ(instance.process(0), processContinue);
    Process bare {};
    bare.framesCount = 64;
    EXPECT_EQ(p->process(p, &bare), processContinue);
    AudioBuffer noData { nullptr, nullptr, 2, 0, 0 };
    bare.audioOutputs = &noData;
    bare.audioOutputsCount = 1;
    EXPECT_EQ(p->process(p, &bare), processContinue);
    float one[64];
    float* mono[1] = { one };
    AudioBuffer monoOut { mono, nullptr, 1, 0, 0 };
    bare.audioOutputs = &monoOut;
    EXPECT_EQ(p->process(p, &bare), processContinue);
    EXPECT_TRUE(murktest::allFinite(std::vector<float>(one, one + 64)));

    p->deactivate(p);
    EXPECT_EQ(instance.process(256), processError) << "after deactivation";
    p->deactivate(p);
    EXPECT_EQ(p->process(p, nullptr), processError);

    // And again, cleanly.
    ASSERT_TRUE(instance.activate(96000.0, 64));
    EXPECT_EQ(instance.process(64), processContinue);
}

TEST_P(ClapTest, GarbageEventsAreIgnored)
{
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 256));
    EventList events;
    std::vector<uint8_t> tiny(sizeof(EventHeader), 0);
    reinterpret_cast<EventHeader*>(tiny.data())->size = 4; // claims to be shorter than a header
    events.addRaw(tiny);
    EventHeader shortNote { 20, 0, coreEventSpace, eventNoteOn, 0 }; // too short for a note
    events.add(shortNote);
    EventHeader foreign { sizeof(NoteEvent), 0, 77, eventNoteOn, 0 };
    std::vector<uint8_t> foreignBytes(sizeof(NoteEvent), 0);
    std::memcpy(foreignBytes.data(), &foreign, sizeof(foreign));
    events.addRaw(foreignBytes);
    EventHeader unknownType { sizeof(EventHeader), 0, coreEventSpace, 999, 0 };
    events.add(unknownType);
    events.noteOn(0, 200);
    events.noteOn(0, 60, 0.5, 40);
    events.noteOn(0, 60, std::nan(""));
    events.noteOn(0, -1);
    events.noteOff(0, -1, -1); // every key on every channel
    events.midi(0, 0x90, 0xFF, 0x90);
    events.midi(0, 0x45, 1, 2);
    events.midi(0, 0xF0, 1, 2);
    MidiSysexEvent sysex {};
    sysex.header = { sizeof(MidiSysexEvent), 0, coreEventSpace, eventMidiSysex, 0 };
    sysex.buffer = nullptr;
    sysex.size = 100000;
    events.add(sysex);
    ParamModEvent mod {};
    mod.header = { sizeof(ParamModEvent), 0, coreEventSpace, eventParamMod, 0 };
    mod.paramId = 1;
    mod.amount = 1e300;
    events.add(mod);
    ParamGestureEvent gesture {};
    gesture.header = { sizeof(ParamGestureEvent), 0, coreEventSpace, eventParamGestureBegin, 0 };
    events.add(gesture);
    const auto before = instance.save();
    for (int block = 0; block < 5; ++block)
    {
        ASSERT_EQ(instance.process(256, &events), processContinue);
        EXPECT_TRUE(murktest::allFinite(instance.left));
    }
    EXPECT_EQ(instance.save(), before);

    // A flood of notes in one block: what does not fit is dropped, nothing allocates or breaks.
    EventList flood;
    for (int i = 0; i < 20000; ++i)
        flood.noteOn(uint32_t(i % 256), i % 128);
    EXPECT_EQ(instance.process(256, &flood), processContinue);
    EXPECT_TRUE(murktest::allFinite(instance.left));
}

TEST_P(ClapTest, DestroyWhileActiveOrProcessing)
{
    for (int i = 0; i < 3; ++i)
    {
        TestHost h;
        const auto& lib = library();
        const Plugin* p = lib.factory->createPlugin(lib.factory, &h.host, MURK_CLAP_ID);
        ASSERT_TRUE(p->init(p));
        ASSERT_TRUE(p->activate(p, 48000.0, 1, 128));
        if (i > 0)
        {
            ASSERT_TRUE(p->startProcessing(p));
        }
        if (i > 1)
        {
            Instance helper(h, library()); // renders a block on a second instance meanwhile
            helper.activate();
            helper.process(128);
        }
        p->destroy(p);
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle, instances and threads

TEST_P(ClapTest, FullLifecycleRepeatedManyTimes)
{
    std::vector<uint8_t> carried;
    for (int round = 0; round < 12; ++round)
    {
        Instance instance(host, library());
        ASSERT_NE(instance.params, nullptr);
        if (!carried.empty())
        {
            ASSERT_TRUE(instance.load(carried));
        }
        ASSERT_TRUE(instance.activate(round % 2 == 0 ? 48000.0 : 44100.0, round % 3 == 0 ? 128 : 512));
        EventList events;
        events.noteOn(0, 40 + round);
        const auto ids = instance.paramIds();
        if (!ids.empty())
        {
            ParamInfo info {};
            instance.params->getInfo(instance.plugin, uint32_t(size_t(round) % ids.size()), &info);
            events.param(10, info.id, info.defaultValue);
        }
        ASSERT_EQ(instance.process(128, &events), processContinue);
        ASSERT_EQ(instance.process(128), processContinue);
        carried = instance.save();
        ASSERT_EQ(carried.empty(), !keepsState(instance));
        instance.deactivate();
        ASSERT_TRUE(instance.activate(48000.0, 256)) << "activation again after deactivation";
        ASSERT_EQ(instance.process(256), processContinue);
        instance.deactivate();
    }
}

TEST_P(ClapTest, SeveralInstancesAtOnceKeepTheirOwnState)
{
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i)
    {
        instances.push_back(std::make_unique<Instance>(host, library()));
        ASSERT_TRUE(instances.back()->activate());
    }
    const auto ids = instances[0]->paramIds();
    if (keepsState(*instances[0]))
    {
        ParamInfo info {};
        instances[1]->params->getInfo(instances[1]->plugin, 0, &info);
        instances[1]->setValues({ { ids[0], info.defaultValue == info.maxValue ? info.minValue : info.maxValue } });
        EXPECT_NE(instances[0]->save(), instances[1]->save());
        EXPECT_EQ(instances[0]->save(), instances[2]->save());
    }
    for (auto& instance : instances)
    {
        EXPECT_EQ(instance->process(512), processContinue);
    }
    instances.erase(instances.begin() + 1);
    for (auto& instance : instances)
    {
        EXPECT_EQ(instance->process(512), processContinue);
    }
}

TEST_P(ClapTest, AudioThreadRunsWhileTheMainThreadWorks)
{
    Instance instance(host, library());
    ASSERT_TRUE(instance.activate(48000.0, 256));
    const auto ids = instance.paramIds();
    const auto saved = instance.save();
    std::atomic<bool> failed { false };
    std::thread audio([&] {
        EventList events;
        for (int block = 0; block < 300; ++block)
        {
            events.clear();
            if (block % 10 == 0)
                events.noteOn(0, 48 + block % 24);
            if (!ids.empty())
                events.param(64, ids[size_t(block) % ids.size()], 0.0);
            if (instance.process(256, &events) != processContinue || !murktest::allFinite(instance.left))
                failed = true;
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        for (size_t k = 0; k < ids.size(); k += 13)
            instance.text(ids[k], instance.value(ids[k]));
        instance.load(saved);
        instance.save();
    }
    audio.join();
    EXPECT_FALSE(failed.load());
}

// ---------------------------------------------------------------------------------------------
// Editor window (needs a display: run under xvfb-run)

TEST_P(ClapTest, EditorEmbedsInTheHostWindow)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "no display";
    // One connection for the whole program, opened before any plug-in's own.
    static Display* const x = XOpenDisplay(nullptr);
    if (x == nullptr)
        GTEST_SKIP() << "display cannot be opened";
    // Like a desktop host, take X errors (a bare X server lacks window-manager atoms) without exiting.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    for (bool timers : { true, false })
    {
        TestHost h;
        h.offerTimers = timers;
        Instance instance(h, library());
        ASSERT_NE(instance.gui, nullptr);
        const auto* p = instance.plugin;
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE(instance.gui->getPreferredApi(p, &api, &floating));
        EXPECT_STREQ(api, windowApiX11);
        EXPECT_FALSE(floating);
        EXPECT_TRUE(instance.gui->isApiSupported(p, windowApiX11, false));
        EXPECT_FALSE(instance.gui->isApiSupported(p, windowApiWayland, false));
        EXPECT_FALSE(instance.gui->isApiSupported(p, windowApiX11, true));
        EXPECT_FALSE(instance.gui->create(p, windowApiWayland, false));

        ASSERT_TRUE(instance.gui->create(p, windowApiX11, false));
        EXPECT_FALSE(instance.gui->create(p, windowApiX11, false)) << "one editor at a time";
        if (timers)
        {
            EXPECT_FALSE(h.timers.empty()) << "the message loop runs on the host's timer";
        }
        uint32_t w = 0, hgt = 0;
        ASSERT_TRUE(instance.gui->getSize(p, &w, &hgt));
        EXPECT_GT(w, 100u);
        EXPECT_GT(hgt, 100u);

        const ::Window parentWindow = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, hgt, 0, 0, 0);
        XMapWindow(x, parentWindow);
        XFlush(x);
        murkclap::Window window {};
        window.api = windowApiX11;
        window.x11 = parentWindow;
        ASSERT_TRUE(instance.gui->setParent(p, &window));
        ASSERT_TRUE(instance.gui->show(p));
        for (int i = 0; i < 10; ++i)
        {
            if (timers)
                for (const auto& [id, period] : h.timers)
                    instance.timerSupport->onTimer(p, id);
            else
                p->onMainThread(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!timers)
        {
            EXPECT_GT(h.callbackRequests, 0) << "with no host timers the layer asks for main-thread calls";
        }
        GuiResizeHints hints {};
        EXPECT_TRUE(instance.gui->getResizeHints(p, &hints));
        if (instance.gui->canResize(p))
        {
            uint32_t aw = w / 2, ah = hgt / 2;
            EXPECT_TRUE(instance.gui->adjustSize(p, &aw, &ah));
            EXPECT_TRUE(instance.gui->setSize(p, aw, ah));
        }
        else
        {
            EXPECT_TRUE(instance.gui->setSize(p, w, hgt));
        }
        EXPECT_TRUE(instance.gui->hide(p));
        instance.gui->destroy(p);
        EXPECT_TRUE(h.timers.empty());
        EXPECT_TRUE(h.fds.empty());
        instance.gui->destroy(p); // a second destroy is harmless
        instance.destroy();
        XDestroyWindow(x, parentWindow);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ClapTest, ::testing::Values(Build::real, Build::fixture),
                         [](const ::testing::TestParamInfo<Build>& build) {
                             return build.param == Build::real ? std::string("Murkhollow") : std::string("Fixture");
                         });
