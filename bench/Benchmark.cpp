// Drives the processor the way a host does (prepareToPlay, parameters through the parameter
// objects, processBlock with MIDI) and prints, for each case, sample rate and block size, how many
// voices sounded, the real-time factor on one core, the worst block against its real-time budget
// and what the audio thread allocated or locked.
//
//   murk_bench            every case at 48 and 96 kHz, blocks of 64 and 512 (and 256 for the
//                         spikes), each run three times; the median run is printed
//   murk_bench --quick    the same with very short renders (a few seconds in all)
//   murk_bench --case heavy --rate 48000 --block 512 --seconds 20   one run, e.g. under a profiler
//   murk_bench --case spikes --rate 96000 --block 256 --worst 10    and each run's ten dearest
//                         blocks: when, how dear, and the rack that was loaded then
//   murk_bench --presets 0-1379 [--rate R] [--block N]   renders each factory preset in a fresh
//                         instance and prints a digest of its output, for comparing builds
//   murk_bench --lanes sse2|avx2|avx512   the wide loops on that instruction set (the widest the
//                         processor has unless told; the environment variable MURK_LANES does the same)
#include "bench/BenchClock.h"
#include "bench/ThreadWatch.h"
#include "engine/Lanes.h"
#include "engine/specs/ModuleSpecs.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using benchclock::residentMegabytes;
using benchclock::threadSeconds;
using benchclock::wallSeconds;

// One MIDI message at an absolute sample time.
struct Event
{
    int64_t time = 0;
    juce::MidiMessage message;
};

// Work the message thread does between blocks (a preset load, a module swap).
struct Action
{
    int64_t time = 0;
    std::function<void(VeltspireProcessor&)> run;
    const char* label = "";
    int preset = -1; // the factory preset it loads, if it loads one
};

struct Script
{
    std::vector<Event> events;
    std::vector<Action> actions;

    void noteOn(int64_t t, int note, int velocity = 100)
    {
        events.push_back({ t, juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity) });
    }
    void noteOff(int64_t t, int note) { events.push_back({ t, juce::MidiMessage::noteOff(1, note) }); }
    void chordOn(int64_t t, const std::vector<int>& notes)
    {
        for (size_t i = 0; i < notes.size(); ++i)
            noteOn(t, notes[i], 70 + (int) ((i * 37) % 50));
    }
    void chordOff(int64_t t, const std::vector<int>& notes)
    {
        for (int n : notes)
            noteOff(t, n);
    }
};

// Sixteen notes: a four-note voicing stacked over four octaves from the root, as a pad is played
// with both hands and a split.
std::vector<int> bigChord(int root, std::initializer_list<int> voicing)
{
    std::vector<int> notes;
    for (int octave = 0; octave < 4; ++octave)
        for (int i : voicing)
            notes.push_back(root + 12 * octave + i);
    return notes;
}

const std::vector<std::vector<int>>& chordProgression()
{
    static const std::vector<std::vector<int>> chords {
        bigChord(36, { 0, 4, 7, 11 }), // C major 7
        bigChord(33, { 0, 3, 7, 10 }), // A minor 7
        bigChord(29, { 0, 4, 7, 9 }),  // F 6
        bigChord(31, { 0, 5, 7, 10 }), // G 7 sus
    };
    return chords;
}

// Rack set-ups, through the processor's own edits (each one a host change gesture). ------------

constexpr int src1 = 0, src2 = 1, src3 = 2, shaper = 3, filter1 = 4, filter2 = 5, mod1 = 6, mod2 = 7, mod3 = 8,
              fx1 = 9, fx2 = 10, fx3 = 11;

void clearRack(VeltspireProcessor& p)
{
    for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
        p.swapModule(s, 0);
    for (int r = 0; r < VeltspireProcessor::numRoutes; ++r)
        p.clearRoute(r);
}

void knob(VeltspireProcessor& p, int slot, int k, float normalised)
{
    p.setParam(VeltspireProcessor::knobID(slot, k), normalised);
}

int destination(int slot, int k) { return slot * 8 + k + 1; }

void setupInit(VeltspireProcessor& p) { p.setParam("voices", 16.0f); }

void setupPad(VeltspireProcessor& p)
{
    clearRack(p);
    p.setParam("voices", 16.0f);
    p.swapModule(src1, 1); // Saw Pit
    knob(p, src1, 4, 2.0f / 6.0f); // Unison 3
    p.swapModule(filter1, 2); // Ladder
    p.swapModule(mod1, 1); // Swing Arm
    p.addRoute(1, destination(filter1, 0), 0.4f);
    p.swapModule(fx1, 1); // Tin Chorus
    p.swapModule(fx2, 3); // Cave
    p.setParam("amp_a", 400.0f);
    p.setParam("amp_r", 900.0f);
}

void setupHeavy(VeltspireProcessor& p)
{
    clearRack(p);
    p.setParam("voices", 16.0f);
    p.setParam("glide", 120.0f);
    p.swapModule(src1, 1); // Saw Pit, seven copies
    knob(p, src1, 4, 1.0f);
    knob(p, src1, 6, 0.5f);
    p.swapModule(src2, 2); // Glass Table, seven copies, Mirror warp
    knob(p, src2, 6, 1.0f);
    knob(p, src2, 2, 0.5f);
    knob(p, src2, 3, 0.6f);
    knob(p, src2, 1, 0.3f);
    p.swapModule(src3, 2); // a second Glass Table, seven copies
    knob(p, src3, 6, 1.0f);
    knob(p, src3, 2, 0.5f);
    knob(p, src3, 0, 3.0f / 7.0f);
    p.swapModule(shaper, 2); // Folder
    p.swapModule(filter1, 3); // Vowel Throat
    p.swapModule(filter2, 2); // Ladder
    p.swapModule(mod1, 1); // Swing Arm
    p.swapModule(mod2, 3); // Wobble Box
    p.swapModule(mod3, 2); // Sag Envelope
    p.addRoute(1, 97, 0.05f); // vibrato
    p.addRoute(1, destination(src2, 1), 0.5f); // moving Position
    p.addRoute(2, destination(src3, 1), 0.5f);
    p.addRoute(3, destination(filter2, 0), 0.6f); // cutoff sweep
    p.addRoute(2, destination(shaper, 2), 0.7f); // Smooth patched
    p.addRoute(1, destination(filter1, 0), 0.5f); // moving vowel
    p.swapModule(fx1, 3); // Cave
    p.swapModule(fx2, 2); // Drip Delay
    p.swapModule(fx3, 1); // Tin Chorus
    p.setParam("amp_r", 600.0f);
}

void setupSpikes(VeltspireProcessor& p)
{
    clearRack(p);
    p.setParam("voices", 16.0f);
    p.swapModule(src1, 4); // Wire Pit, plucked
    knob(p, src1, 2, 1.0f); // hard pick
    p.swapModule(filter1, 2);
    p.swapModule(fx1, 2); // Drip Delay
    p.swapModule(fx2, 3); // Cave
    p.setParam("amp_r", 1500.0f);
}

// Factory presets that run effects, spread over the library, for the spike case.
std::vector<int> presetsWithEffects(int wanted)
{
    std::vector<int> chosen;
    VeltspireProcessor probe;
    const int count = VeltspireProcessor::numFactoryPrograms();
    const int stride = std::max(1, count / (wanted * 3));
    for (int i = 0; i < count && (int) chosen.size() < wanted; i += stride)
    {
        probe.loadFactoryProgram(i);
        int effects = 0;
        for (int s = fx1; s <= fx3; ++s)
            effects += probe.slotType(s) != 0 ? 1 : 0;
        if (effects >= 2)
            chosen.push_back(i);
    }
    return chosen;
}

// Scripts. -------------------------------------------------------------------------------------

Script scriptHeld(double rate, int64_t length)
{
    Script s;
    s.chordOn(0, chordProgression()[0]);
    s.chordOff(length - (int64_t) (0.01 * rate), chordProgression()[0]);
    return s;
}

Script scriptChords(double rate, int64_t length, bool overlap)
{
    Script s;
    const auto& chords = chordProgression();
    const int64_t every = (int64_t) (0.5 * rate);
    int c = 0;
    for (int64_t t = 0; t < length; t += every, ++c)
    {
        const auto& now = chords[(size_t) c % chords.size()];
        const auto& before = chords[((size_t) c + chords.size() - 1) % chords.size()];
        if (overlap)
        {
            // The new chord comes in while the old one is still held: every new note steals.
            s.chordOn(t, now);
            if (c > 0)
                for (int n : before)
                    if (std::find(now.begin(), now.end(), n) == now.end())
                        s.noteOff(t + every / 4, n);
        }
        else
        {
            if (c > 0)
                s.chordOff(t, before);
            s.chordOn(t, now);
        }
    }
    return s;
}

Script scriptSpikes(double rate, int64_t length, const std::vector<int>& presets)
{
    Script s;
    const int64_t every = (int64_t) (0.4 * rate);
    std::vector<int> low;
    for (int n = 24; n < 40; ++n)
        low.push_back(n);
    // Sixteen low strings plucked at once on the Wire Pit rack, then a factory preset load (its
    // effect bays fade out, wipe their memories and fade in) with a chord, then the Wire Pit rack
    // swapped back in for the next plucks, and so on.
    size_t next = 0;
    int c = 0;
    for (int64_t t = 0; t < length; t += 2 * every)
    {
        if (t > 0)
            s.actions.push_back({ t, setupSpikes, "rack swap" });
        s.chordOn(t, low);
        s.chordOff(t + every / 2, low);
        if (next == presets.size() || t + every >= length)
            continue;
        const int preset = presets[next++];
        s.actions.push_back({ t + every, [preset](VeltspireProcessor& p) { p.loadFactoryProgram(preset); }, "preset", preset });
        const auto& chord = chordProgression()[(size_t) c++ % chordProgression().size()];
        s.chordOn(t + every, chord);
        s.chordOff(t + 2 * every - every / 8, chord);
    }
    return s;
}

// The modules in the rack's bays, by name, e.g. "Wire Pit, Ladder, Drip Delay, Cave".
std::string rackText(const VeltspireProcessor& p)
{
    std::string text;
    for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
        if (const auto* spec = velt::moduleSpec(velt::slotFamily[s], p.slotType(s)))
            text += (text.empty() ? "" : ", ") + std::string(spec->name);
    return text;
}

// One run. -------------------------------------------------------------------------------------

// With --worst N, the N dearest blocks of each run are listed after it.
int worstListed = 0;

struct Block
{
    double spent = 0.0; // seconds
    int64_t time = 0;   // first sample
    const char* label = "";
    size_t rack = 0;    // index into the run's rack texts
};

struct Result
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    double worstBlock = 0.0; // seconds
    int peakVoices = 0;
    uint64_t allocations = 0;
    uint64_t locks = 0;
    const char* worstAt = "";
    bool finite = true;
};

// When set, every rendered block is appended here as raw stereo floats (left block, right block),
// so that two builds can be compared sample by sample.
FILE* dumpFile = nullptr;

Result run(VeltspireProcessor& p, const Script& script, double rate, int block, int64_t length)
{
    Result result;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    size_t nextEvent = 0, nextAction = 0;
    auto events = script.events;
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    // What the rack held from each point on (the racks the actions loaded), for the block list.
    std::vector<std::string> racks;
    std::vector<Block> blocks;
    if (worstListed > 0)
    {
        racks.push_back(rackText(p));
        blocks.reserve((size_t) (length / block + 1));
    }
    const uint64_t allocationsBefore = benchwatch::allocations();
    const uint64_t locksBefore = benchwatch::locks();
    for (int64_t t = 0; t < length; t += block)
    {
        const char* label = "";
        while (nextAction < script.actions.size() && script.actions[nextAction].time <= t)
        {
            script.actions[nextAction].run(p);
            label = script.actions[nextAction].label;
            ++nextAction;
            if (worstListed > 0)
            {
                std::string rack = rackText(p);
                const int preset = script.actions[nextAction - 1].preset;
                if (preset >= 0)
                    rack = std::to_string(preset) + " \"" + p.factoryProgramName(preset).toStdString() + "\": " + rack;
                racks.push_back(rack);
            }
        }
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].time < t + block)
        {
            midi.addEvent(events[nextEvent].message, (int) std::max<int64_t>(0, events[nextEvent].time - t));
            if (*label == 0 && events[nextEvent].message.isNoteOn())
                label = "notes";
            ++nextEvent;
        }

        benchwatch::enter();
        const double start = threadSeconds();
        p.processBlock(buffer, midi);
        const double spent = threadSeconds() - start;
        benchwatch::leave();

        result.cpuSeconds += spent;
        if (dumpFile != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                std::fwrite(buffer.getReadPointer(ch), sizeof(float), (size_t) block, dumpFile);
        if (spent > result.worstBlock)
        {
            result.worstBlock = spent;
            result.worstAt = *label != 0 ? label : "steady";
        }
        if (worstListed > 0)
            blocks.push_back({ spent, t, *label != 0 ? label : "steady", racks.size() - 1 });
        result.peakVoices = std::max(result.peakVoices, p.voicesActive.load());
        if (! std::isfinite(buffer.getMagnitude(0, block)))
            result.finite = false;
    }
    if (worstListed > 0)
    {
        const size_t shown = std::min(blocks.size(), (size_t) worstListed);
        std::partial_sort(blocks.begin(), blocks.begin() + (std::ptrdiff_t) shown, blocks.end(),
                          [](const Block& a, const Block& b) { return a.spent > b.spent; });
        for (size_t i = 0; i < shown; ++i)
            std::printf("  %6.1f%% at %8.4f s  %-9s %s\n", 100.0 * blocks[i].spent * rate / block,
                        (double) blocks[i].time / rate, blocks[i].label, racks[blocks[i].rack].c_str());
        std::printf("\n");
    }
    result.audioSeconds = (double) length / rate;
    result.allocations = benchwatch::allocations() - allocationsBefore;
    result.locks = benchwatch::locks() - locksBefore;
    return result;
}

// The run of median CPU time, with the median of the runs' worst blocks, the most voices and every
// allocation and lock any run saw.
Result median(std::vector<Result> runs)
{
    auto byCpu = runs;
    std::sort(byCpu.begin(), byCpu.end(), [](const Result& a, const Result& b) { return a.cpuSeconds < b.cpuSeconds; });
    Result r = byCpu[byCpu.size() / 2];
    auto byWorst = runs;
    std::sort(byWorst.begin(), byWorst.end(), [](const Result& a, const Result& b) { return a.worstBlock < b.worstBlock; });
    r.worstBlock = byWorst[byWorst.size() / 2].worstBlock;
    r.worstAt = byWorst[byWorst.size() / 2].worstAt;
    for (const auto& x : runs)
    {
        r.peakVoices = std::max(r.peakVoices, x.peakVoices);
        r.allocations = std::max(r.allocations, x.allocations);
        r.locks = std::max(r.locks, x.locks);
        r.finite = r.finite && x.finite;
    }
    return r;
}

std::unique_ptr<VeltspireProcessor> makePrepared(double rate, int block)
{
    auto p = std::make_unique<VeltspireProcessor>();
    p->setRateAndBufferSizeDetails(rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

// The factory presets' renders. ------------------------------------------------------------------

// FNV-1a over the bytes of a block of samples.
uint64_t digestOf(uint64_t digest, const float* samples, int count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    for (size_t i = 0; i < (size_t) count * sizeof(float); ++i)
        digest = (digest ^ bytes[i]) * 0x100000001B3ull;
    return digest;
}

// A few notes that start inside control steps, a chord that steals, the wheels moving, and the
// release: one line per preset with the digest of the whole render and its peak.
int renderPresets(int first, int last, double rate, int block)
{
    const int count = VeltspireProcessor::numFactoryPrograms();
    first = std::max(0, first);
    last = std::min(count - 1, last);
    const auto length = (int64_t) (1.6 * rate);
    Script script;
    const std::vector<int> first4 { 48, 55, 60, 64 };
    for (size_t i = 0; i < first4.size(); ++i)
        script.noteOn(37 + 11 * (int64_t) i, first4[i], 60 + 15 * (int) i);
    script.chordOn((int64_t) (0.45 * rate) + 5, bigChord(41, { 0, 3, 7, 10 }));
    for (int64_t t = 0; t < length; t += (int64_t) (0.05 * rate))
    {
        const int wheel = (int) (64.0 + 60.0 * std::sin((double) t / rate * 5.0));
        script.events.push_back({ t + 3, juce::MidiMessage::controllerEvent(1, 1, wheel) });
        script.events.push_back({ t + 7, juce::MidiMessage::pitchWheel(1, 8192 + (int) (3000.0 * std::sin((double) t / rate * 3.0))) });
        script.events.push_back({ t + 9, juce::MidiMessage::channelPressureChange(1, wheel / 2) });
    }
    script.chordOff((int64_t) (0.95 * rate) + 17, first4);
    script.chordOff((int64_t) (1.05 * rate) + 1, bigChord(41, { 0, 3, 7, 10 }));
    int status = 0;
    for (int i = first; i <= last; ++i)
    {
        auto p = makePrepared(rate, block);
        p->loadFactoryProgram(i);
        FILE* keep = dumpFile;
        std::vector<float> audio;
        audio.reserve((size_t) (2 * length + 2 * block));
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        auto events = script.events;
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        size_t next = 0;
        uint64_t digest = 0xCBF29CE484222325ull;
        float peak = 0.0f;
        for (int64_t t = 0; t < length; t += block)
        {
            midi.clear();
            while (next < events.size() && events[next].time < t + block)
            {
                midi.addEvent(events[next].message, (int) (events[next].time - t));
                ++next;
            }
            p->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                digest = digestOf(digest, buffer.getReadPointer(ch), block);
                peak = std::max(peak, buffer.getMagnitude(ch, 0, block));
                if (keep != nullptr)
                    std::fwrite(buffer.getReadPointer(ch), sizeof(float), (size_t) block, keep);
            }
        }
        std::printf("%4d %016llx %.6f %s\n", i, (unsigned long long) digest, (double) peak,
                    p->factoryProgramName(i).toRawUTF8());
        if (! std::isfinite(peak))
            status = 1;
    }
    return status;
}

struct Options
{
    bool quick = false;
    int repeats = 3;
    std::string onlyCase;
    double onlyRate = 0.0;
    int onlyBlock = 0;
    double seconds = 0.0;
};

struct Case
{
    const char* name;
    void (*setup)(VeltspireProcessor&);
    double seconds;
    std::vector<int> blocks;
};

// The counters must see what they are meant to see, or every zero below means nothing.
bool watchWorks()
{
    std::mutex m;
    const auto allocations = benchwatch::allocations();
    const auto locks = benchwatch::locks();
    benchwatch::enter();
    auto* probe = new std::vector<int>(100);
    m.lock();
    m.unlock();
    benchwatch::leave();
    delete probe;
    return benchwatch::allocations() > allocations && benchwatch::locks() > locks;
}

// The factory library build, the preparation time and the memory an instance adds.
void processWideFigures()
{
    const double rssStart = residentMegabytes();
    double t0 = wallSeconds();
    const int programs = VeltspireProcessor::numFactoryPrograms();
    const double libraryMs = 1000.0 * (wallSeconds() - t0);
    const double rssLibrary = residentMegabytes();

    double prepareMs[2] = {};
    std::unique_ptr<VeltspireProcessor> first;
    double rssFirst = 0.0, rssSecond = 0.0;
    {
        first = std::make_unique<VeltspireProcessor>();
        first->setRateAndBufferSizeDetails(48000.0, 512);
        t0 = wallSeconds();
        first->prepareToPlay(48000.0, 512);
        prepareMs[0] = 1000.0 * (wallSeconds() - t0);
        setupHeavy(*first);
        run(*first, scriptChords(48000.0, 48000, true), 48000.0, 512, 48000);
        rssFirst = residentMegabytes();

        auto second = std::make_unique<VeltspireProcessor>();
        second->setRateAndBufferSizeDetails(48000.0, 512);
        second->prepareToPlay(48000.0, 512);
        setupHeavy(*second);
        run(*second, scriptChords(48000.0, 48000, true), 48000.0, 512, 48000);
        rssSecond = residentMegabytes();

        auto at96 = std::make_unique<VeltspireProcessor>();
        at96->setRateAndBufferSizeDetails(96000.0, 512);
        t0 = wallSeconds();
        at96->prepareToPlay(96000.0, 512);
        prepareMs[1] = 1000.0 * (wallSeconds() - t0);
    }
    first.reset();

    std::printf("factory library: %d presets, built in %.1f ms, %.1f MB resident\n", programs, libraryMs,
                rssLibrary - rssStart);
    std::printf("prepareToPlay: %.1f ms at 48 kHz (first, builds the shared tables), %.1f ms at 96 kHz\n",
                prepareMs[0], prepareMs[1]);
    std::printf("resident set: the first instance at 48 kHz adds %.1f MB (with the shared tables), "
                "each further one %.1f MB\n",
                rssFirst - rssLibrary, rssSecond - rssFirst);

}

int benchmark(const Options& options)
{
    if (! watchWorks())
    {
        std::printf("the allocation and lock counters see nothing on this system\n");
        return 1;
    }
    std::printf("Murkhollow benchmark%s: one core, CPU time of the calling thread\n",
                options.quick ? " (quick: figures are rough)" : "");
    std::printf("wide loops: %s (the widest this processor has: %s)\n", velt::lanePathName(velt::lanePath()),
                velt::lanePathName(velt::widestLanePath()));

    // Process-wide costs first (left out when one case is picked, as under a profiler).
    if (options.onlyCase.empty())
        processWideFigures();

    const double scale = options.quick ? 0.08 : 1.0;
    const std::vector<Case> cases {
        { "init", setupInit, 8.0, { 64, 512 } },
        { "pad", setupPad, 8.0, { 64, 512 } },
        { "heavy", setupHeavy, 8.0, { 64, 512 } },
        { "spikes", setupSpikes, 8.0, { 64, 256, 512 } },
    };
    const std::vector<int> spikePresets = presetsWithEffects(options.quick ? 3 : 12);

    std::printf("\n%-7s %6s %5s %6s %9s %11s %8s %6s  %s\n", "case", "rate", "block", "voices", "realtime",
                "worst/budget", "allocs", "locks", "worst block at");
    bool clean = true;
    for (const auto& c : cases)
    {
        if (! options.onlyCase.empty() && options.onlyCase != c.name)
            continue;
        for (double rate : { 48000.0, 96000.0 })
        {
            if (options.onlyRate > 0.0 && options.onlyRate != rate)
                continue;
            for (int block : options.onlyBlock > 0 ? std::vector<int> { options.onlyBlock } : c.blocks)
            {
                const double seconds = options.seconds > 0.0 ? options.seconds : c.seconds * scale;
                const auto length = (int64_t) (seconds * rate);
                // Each run starts from a fresh instance; the figures are the median run's, so that
                // one disturbed run on a shared machine does not set them.
                std::vector<Result> runs;
                for (int repeat = 0; repeat < options.repeats; ++repeat)
                {
                    auto p = makePrepared(rate, block);
                    c.setup(*p);
                    Script script;
                    const std::string name = c.name;
                    if (name == "init")
                        script = scriptHeld(rate, length);
                    else if (name == "pad")
                        script = scriptChords(rate, length, false);
                    else if (name == "heavy")
                        script = scriptChords(rate, length, true);
                    else
                        script = scriptSpikes(rate, length, spikePresets);
                    runs.push_back(run(*p, script, rate, block, length));
                }
                Result r = median(runs);
                const double budget = block / rate;
                std::printf("%-7s %6.0f %5d %6d %8.1fx %10.1f%% %8llu %6llu  %s%s\n", c.name, rate, block,
                            r.peakVoices, r.audioSeconds / std::max(r.cpuSeconds, 1e-9),
                            100.0 * r.worstBlock / budget, (unsigned long long) r.allocations,
                            (unsigned long long) r.locks, r.worstAt, r.finite ? "" : "  (NOT FINITE)");
                std::fflush(stdout);
                if (r.allocations != 0 || r.locks != 0 || ! r.finite)
                    clean = false;
            }
        }
    }
    if (! clean)
        std::printf("\nthe audio thread allocated or locked, or the output was not finite\n");
    return clean ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool repeatGiven = false;
    int presetFirst = -1, presetLast = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--quick")
        {
            options.quick = true;
            options.repeats = 1;
        }
        else if (a == "--repeat")
        {
            options.repeats = std::max(1, std::atoi(value().c_str()));
            repeatGiven = true;
        }
        else if (a == "--case")
            options.onlyCase = value();
        else if (a == "--rate")
            options.onlyRate = std::atof(value().c_str());
        else if (a == "--block")
            options.onlyBlock = std::atoi(value().c_str());
        else if (a == "--dump")
            dumpFile = std::fopen(value().c_str(), "wb");
        else if (a == "--seconds")
            options.seconds = std::atof(value().c_str());
        else if (a == "--worst")
            worstListed = std::max(0, std::atoi(value().c_str()));
        else if (a == "--lanes")
        {
            velt::LanePath path;
            if (! velt::parseLanePath(value().c_str(), path) || ! velt::setLanePath(path))
            {
                std::printf("--lanes takes sse2, avx2 or avx512, and only what this processor has (%s at most)\n",
                            velt::lanePathName(velt::widestLanePath()));
                return 2;
            }
        }
        else if (a == "--presets")
        {
            const std::string range = value();
            const auto dash = range.find('-');
            presetFirst = std::atoi(range.c_str());
            presetLast = dash == std::string::npos ? presetFirst : std::atoi(range.c_str() + dash + 1);
        }
        else
        {
            std::printf("usage: murk_bench [--quick] [--case init|pad|heavy|spikes] [--rate 48000|96000] "
                        "[--block N] [--seconds S] [--repeat N] [--worst N] [--dump FILE] [--presets FIRST-LAST] [--lanes sse2|avx2|avx512]\n");
            return 2;
        }
    }
    // One picked case (a profile) or a dump runs once unless told otherwise.
    if (! repeatGiven && (dumpFile != nullptr || ! options.onlyCase.empty()))
        options.repeats = 1;
    // The parameter tree runs a timer: give it a message manager, as every host does.
    juce::ScopedJuceInitialiser_GUI juce;
    const int status = presetFirst >= 0 ? renderPresets(presetFirst, presetLast, options.onlyRate > 0.0 ? options.onlyRate : 48000.0,
                                                        options.onlyBlock > 0 ? options.onlyBlock : 480)
                                        : benchmark(options);
    if (dumpFile != nullptr)
        std::fclose(dumpFile);
    return status;
}
