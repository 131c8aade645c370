/*
 * Drives the processor block by block with random parameter moves, module swaps, tempo changes,
 * notes and chokes, and keeps a record of what it did. Each playBlock draws a length, lets
 * automation, transport and events act in that order while they append to one log, runs the
 * processor, and stores log and audio in a bounded queue. All randomness comes from one generator,
 * so adding, removing or reordering a draw changes the whole session that follows for a given
 * seed. writeReplay turns the queue and the processor's present state into files, so it has to run
 * before another block is played.
 */
#include "AutomationFuzz.h"

#include "engine/specs/ModuleSpecs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace proctest
{
namespace
{
// Blocks kept for the replay record: about half a second at 48 kHz in blocks of 64 and more.
constexpr size_t keptBlocks = 400;

// A pattern may use one or two %g-style fields; printf ignores an argument left over. Both values
// arrive as doubles, so integers are cast by the callers. Text past 95 characters is cut.
std::string format(const char* pattern, double a, double b = 0.0)
{
    char text[96];
    std::snprintf(text, sizeof(text), pattern, a, b);
    return text;
}
} // namespace

uint64_t AutomationHost::Rng::next()
{
    // SplitMix64: every seed, 0 included, gives a full-period stream.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly. The largest result is (2^53 - 1) /
// 2^53, just under 1, so chance(1.0) always succeeds and chance(0.0) never does.
double AutomationHost::Rng::unit()
{
    return (double) (next() >> 11) * 0x1.0p-53;
}

// For n of 1 or less it returns 0 without drawing, so such a call does not advance the generator.
int AutomationHost::Rng::below(int n)
{
    return n <= 1 ? 0 : (int) (next() % (uint64_t) n);
}

// Fills typeModules, ids and ceiling in step with the parameter list, so one index serves all
// four. The block size is raised to at least 1 before the processor is made with it.
AutomationHost::AutomationHost(uint64_t seed, double sampleRate, int maxBlockSize)
    : seedValue(seed), sampleRateValue(sampleRate), maxBlock(std::max(1, maxBlockSize)), rng { seed }
{
    p = makeProcessor(sampleRate, maxBlock);
    p->setPlayHead(&head);
    parameters = p->getParameters();
    for (auto* parameter : parameters)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        // s<i>_type: the bay's module count, for swaps to a module the bay can hold.
        const bool type = withId != nullptr && withId->paramID.endsWith("_type");
        // "s3_type" gives 3 - 1 = slot 2. An id with no number after its first letter gives -1 and
        // is treated as an ordinary parameter.
        const int slot = type ? withId->paramID.substring(1).getIntValue() - 1 : -1;
        const bool bay = slot >= 0 && slot < VeltspireProcessor::numSlots;
        typeModules.push_back(bay ? velt::moduleCount(velt::slotFamily[bay ? slot : 0]) : -1);
        ids.push_back(withId != nullptr ? withId->paramID.toStdString() : std::to_string(ids.size()));
        // The input gain goes up to +6 dB, not to its top of +12: a loud patch through +12 dB of
        // input and the output's +6 dB peaks near +24 dBFS by design, which would leave no room
        // to tell a burst from a setting.
        float top = 1.0f;
        if (withId != nullptr && withId->paramID == "input")
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                top = ranged->convertTo0to1(6.0f);
        ceiling.push_back(top);
    }
    buffer.setSize(2, maxBlock);
    midi.ensureSize(4096);
    head.bpm = 120.0;
    head.ppq = 0.0;
    head.playing = false;
}

// Members are destroyed in reverse order, so head goes before p. Detaching it first leaves the
// processor no pointer to a dead play head.
AutomationHost::~AutomationHost()
{
    p->setPlayHead(nullptr);
}

// The log shows the value asked for, rounded to six digits, not what the parameter made of it. An
// exact replay therefore comes from the seed, not from the logged numbers.
void AutomationHost::setNormalised(int index, float value, std::string& log)
{
    parameters[index]->setValueNotifyingHost(value);
    log += " " + ids[(size_t) index] + format("=%.6g", (double) value);
}

// The present value is first brought under the ceiling. A jump gives 0 one time in ten, the
// ceiling one time in ten, otherwise an even spread. A drift moves at most 0.05 and is clamped:
// 0.98 with a step of 0.04 ends at 1 where the ceiling is 1.
float AutomationHost::knobValue(int index)
{
    const double top = ceiling[(size_t) index];
    const double now = std::min((double) parameters[index]->getValue(), top);
    if (rng.chance(jumpShare))
    {
        // Jumps, a fair share of them to the ends of the range.
        const double u = rng.unit();
        if (u < 0.1)
            return 0.0f;
        if (u < 0.2)
            return (float) top;
        return (float) (rng.unit() * top);
    }
    const double step = (rng.unit() - 0.5) * 0.1;
    return (float) std::clamp(now + step, 0.0, top);
}

void AutomationHost::automate(std::string& log)
{
    // styleUntil starts at 0, so the first block already picks a style and the defaults in the
    // header are not used. A style lasts 0.5 to 5 seconds, which is 24000 to 240000 samples at 48
    // kHz, and changes only at a block start.
    if (samples >= styleUntil)
    {
        static constexpr double moves[] = { 0.0, 0.002, 0.02, 0.2, 1.0 };
        static constexpr double swaps[] = { 0.0, 0.0005, 0.003, 0.02 };
        static constexpr double jumps[] = { 0.0, 0.3, 1.0 };
        static constexpr double releases[] = { 0.001, 0.002, 0.005 };
        moveChance = moves[rng.below(5)];
        swapChance = swaps[rng.below(4)];
        jumpShare = jumps[rng.below(3)];
        releaseChance = releases[rng.below(3)];
        styleUntil = samples + (int64_t) ((0.5 + 4.5 * rng.unit()) * sampleRateValue);
        log += format(" style move %g swap %g", moveChance, swapChance)
               + format(" jump %g release %g", jumpShare, releaseChance);
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        // Type parameters take this branch alone, so ordinary moves never touch them. A move
        // chance of 0.02 shifts about 2 of 100 ordinary parameters per block.
        if (const int modules = typeModules[(size_t) i]; modules >= 0)
        {
            // Half the swaps pick one of the bay's modules or the blank plate, as the face does;
            // the others any value of the parameter, as a host does (most are no module, a blank).
            if (rng.chance(swapChance))
            {
                // Drawing from modules + 1 values leaves room for the blank plate. The draw is
                // made even when the other kind of swap is then chosen, and chance stands before
                // the null test below so that it too always draws.
                const int module = rng.below(modules + 1);
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
                const bool pick = rng.chance(0.5) && ranged != nullptr;
                setNormalised(i, pick ? ranged->convertTo0to1((float) module) : (float) rng.unit(), log);
            }
        }
        else if (moveChance > 0.0 && rng.chance(moveChance))
            setNormalised(i, knobValue(i), log);
    }
}

// Needs length already set for this block, since event positions run from 0 to length - 1. held
// follows which keys still await a note-off.
void AutomationHost::addEvents(std::string& log)
{
    midi.clear();
    auto at = [&] { return rng.below(length); };
    auto add = [&](const juce::MidiMessage& m, int when, const char* what, int a, int b) {
        midi.addEvent(m, when);
        log += format(" %g:", (double) when) + what + format(" %g %g", (double) a, (double) b);
    };
    // Notes: single keys and now and then a chord, let go late enough that most of the voices
    // sound most of the time.
    if (rng.chance(0.06))
    {
        const int count = rng.chance(0.15) ? 2 + rng.below(5) : 1;
        for (int n = 0; n < count; ++n)
        {
            const int key = 12 + rng.below(97);
            // Velocity starts at 1 because a note-on with velocity 0 means note-off in MIDI.
            const int velocity = 1 + rng.below(127);
            // A key struck again sends another note-on but stays in held once, so it gets a single
            // note-off later.
            if (std::find(held.begin(), held.end(), key) == held.end())
                held.push_back(key);
            add(juce::MidiMessage::noteOn(1, key, (juce::uint8) velocity), at(), "on", key, velocity);
        }
    }
    // The chance grows with the keys down, which keeps their number in balance. Notes arrive at
    // 0.06 * (0.85 + 0.15 * 4) = 0.087 per block, so a release chance of 0.005 settles near 17
    // keys, leaving repeats and chokes aside.
    if (! held.empty() && rng.chance(releaseChance * (double) held.size()))
    {
        const size_t which = (size_t) rng.below((int) held.size());
        const int key = held[which];
        held.erase(held.begin() + (std::ptrdiff_t) which);
        add(juce::MidiMessage::noteOff(1, key), at(), "off", key, 0);
    }
    if (rng.chance(0.02))
    {
        const int value = rng.below(16384);
        add(juce::MidiMessage::pitchWheel(1, value), at(), "bend", value, 0);
    }
    if (rng.chance(0.02))
    {
        const int value = rng.below(128);
        add(juce::MidiMessage::controllerEvent(1, 1, value), at(), "wheel", value, 0);
    }
    if (rng.chance(0.02))
    {
        const int value = rng.below(128);
        add(juce::MidiMessage::channelPressureChange(1, value), at(), "pressure", value, 0);
    }
    if (rng.chance(0.005))
    {
        const int value = rng.chance(0.5) ? 127 : 0;
        add(juce::MidiMessage::controllerEvent(1, 64, value), at(), "sustain", value, 0);
    }
    // Chokes: all-notes-off, all-sound-off, or the wrapper's choke of one key or of every key.
    if (rng.chance(0.002))
    {
        const int kind = rng.below(4);
        if (kind < 2)
        {
            const int controller = kind == 0 ? 123 : 120;
            add(juce::MidiMessage::controllerEvent(1, controller, 0), at(), "cc", controller, 0);
            // The keys are forgotten, so no note-off follows for them.
            held.clear();
        }
        else
        {
            const int key = kind == 2 ? -1 : 12 + rng.below(97);
            // Unlike the MIDI events, this call acts at once, before the block is processed, and
            // has no sample position in the log.
            p->chokeNote(key);
            log += format(" choke %g", (double) key);
            if (key < 0)
                held.clear();
            else
                held.erase(std::remove(held.begin(), held.end(), key), held.end());
        }
    }
}

void AutomationHost::moveTransport(std::string& log)
{
    if (rng.chance(0.003))
    {
        // One tempo change in ten removes the tempo, one in ten takes anything from 0 up to 1000,
        // and the rest lie between 20 and 300.
        const double u = rng.unit();
        if (u < 0.1)
            head.bpm = {};
        else
            head.bpm = u < 0.2 ? 1000.0 * rng.unit() : 20.0 + 280.0 * rng.unit();
        log += head.bpm.hasValue() ? format(" tempo %g", *head.bpm) : std::string(" tempo none");
    }
    if (rng.chance(0.002))
    {
        head.playing = ! head.playing;
        log += head.playing ? " play" : " stop";
    }
    if (rng.chance(0.001))
    {
        ppq = 64.0 * rng.unit();
        log += format(" locate %g", ppq);
    }
    // The processor sees the position at the block's start; playBlock moves ppq on only after
    // processing.
    head.ppq = ppq;
}

void AutomationHost::playBlock()
{
    std::string log;
    // Mostly a host's fixed block, now and then a short or long one (hosts split blocks at events).
    length = rng.chance(0.75) ? std::min(64, maxBlock) : 1 + rng.below(maxBlock);
    automate(log);
    moveTransport(log);
    addEvents(log);

    // The last argument keeps the memory allocated for the largest block, so changing lengths does
    // not reallocate.
    buffer.setSize(2, length, false, false, true);
    p->processBlock(buffer, midi);

    // 64 samples at 120 bpm and 48 kHz advance 64 * 120 / 60 / 48000 = 0.00267 quarter notes.
    // Without a tempo the position stands still, even while playing.
    if (head.playing && head.bpm.hasValue())
        ppq += length * *head.bpm / 60.0 / sampleRateValue;

    // Taken before the counters move on, so the first block has index 0 and sample 0. The audio is
    // copied because the next block overwrites the buffer.
    Played played;
    played.index = blocks;
    played.firstSample = samples;
    played.length = length;
    played.actions = std::move(log);
    played.left.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + length);
    played.right.assign(buffer.getReadPointer(1), buffer.getReadPointer(1) + length);
    recent.push_back(std::move(played));
    if (recent.size() > keptBlocks)
        recent.pop_front();

    ++blocks;
    samples += length;
}

// A file that cannot be opened is left out of the returned list, and the other is still attempted.
std::vector<std::string> AutomationHost::writeReplay(const std::string& pathStem, int failingSample,
                                                     float failingValue) const
{
    std::vector<std::string> written;
    const std::string textPath = pathStem + ".txt";
    if (FILE* f = std::fopen(textPath.c_str(), "w"))
    {
        std::fprintf(f, "seed %llu, sample rate %g, largest block %d\n", (unsigned long long) seedValue,
                     sampleRateValue, maxBlock);
        // samples already counts the failing block, so its length is taken off to get its start.
        const int64_t blockStart = samples - length;
        std::fprintf(f, "failing block %lld (starts at sample %lld, %.6f s), sample %d of %d: %.9g\n",
                     (long long) blockIndex(), (long long) blockStart, (double) blockStart / sampleRateValue,
                     failingSample, length, (double) failingValue);
        // What each bay was running in the failing block, and what the parameters ask for after it.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::fprintf(f, pass == 0 ? "running:" : "\nrequested:");
            for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
            {
                // The engine's running type and the type the parameter asks for can differ while a
                // swap is pending, so both are listed.
                const int type = pass == 0 ? (int) p->engine.runningType[s] : p->slotType(s);
                const auto* spec = velt::moduleSpec(velt::slotFamily[s], type);
                std::fprintf(f, " %s=%s", velt::slotNames[s], spec != nullptr ? spec->name : "blank");
            }
        }
        std::fprintf(f, "\nparameters (normalised, after the failing block's automation):\n");
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
            std::fprintf(f, "  %s = %.9g (%s)\n", withId != nullptr ? withId->paramID.toRawUTF8() : "?",
                         (double) parameters[i]->getValue(), parameters[i]->getCurrentValueAsText().toRawUTF8());
        }
        std::fprintf(f, "blocks, oldest first (id=v: parameter set to v, normalised; at:on key velocity, ...):\n");
        for (const auto& b : recent)
            std::fprintf(f, "  block %lld at sample %lld, %d samples:%s\n", (long long) b.index,
                         (long long) b.firstSample, b.length, b.actions.c_str());
        std::fclose(f);
        written.push_back(textPath);
    }

    int total = 0;
    for (const auto& b : recent)
        total += b.length;
    // With no block played the total is 0; the buffer still gets one sample, and none is written.
    juce::AudioBuffer<float> audio(2, std::max(1, total));
    int at = 0;
    for (const auto& b : recent)
    {
        audio.copyFrom(0, at, b.left.data(), b.length);
        audio.copyFrom(1, at, b.right.data(), b.length);
        at += b.length;
    }
    const juce::File wavFile(pathStem + ".wav");
    // A JUCE file stream opens an existing file at its end, so an old recording has to go first.
    wavFile.deleteFile();
    if (auto stream = std::unique_ptr<juce::FileOutputStream>(wavFile.createOutputStream()))
    {
        juce::WavAudioFormat wav;
        // 32-bit float keeps the samples past full scale as they were.
        std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor(stream.get(), sampleRateValue, 2, 32,
                                                                              {}, 0) };
        if (writer != nullptr)
        {
            // A writer that was created owns the stream and deletes it, so the unique_ptr must let
            // go. If creation failed, the unique_ptr still owns and frees it.
            stream.release();
            writer->writeFromAudioSampleBuffer(audio, 0, total);
            written.push_back(wavFile.getFullPathName().toStdString());
        }
    }
    return written;
}
} // namespace proctest
