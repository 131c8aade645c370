#include "engine/sequencer/Sequencer.h"

#include "engine/Engine.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
// Above this the tempo is taken as this (about 2.9 million beats per minute at 48 kHz): beat
// positions stay exact enough and step numbers far inside 64 bits for years of running.
constexpr double maxBeatsPerSample = 1.0;
// Beat positions beyond this (or non-finite ones) restart the clock at beat 0.
constexpr double maxBeat = 1e15;

int clampNote(int n) { return std::clamp(n, 0, 127); }

int floorMod(int64_t a, int m)
{
    const int r = (int) (a % m);
    return r < 0 ? r + m : r;
}

// A swing value forced into 0..1 (a NaN reads as 0), so step times stay ordered and finite.
float cleanSwing(float s) { return s >= 0.0f ? (s <= 1.0f ? s : 1.0f) : 0.0f; }

// Mono and Legato play voice 0 only; like the engine's note handling, any mode but Poly counts.
bool monoMode(const Engine& engine) { return engine.params.mode != 0; }

void sortAscending(int32_t* v, int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && v[j - 1] > v[j]; --j)
            std::swap(v[j - 1], v[j]);
}

// Moves a sounding voice to a new note without a new attack; it glides there and counts as newest.
void moveVoice(Engine& engine, Voice& v, int note)
{
    v.note = note;
    v.slideMs = 60.0;
    engine.serialCount += 1;
    v.serial = engine.serialCount;
    engine.lastNote = note;
}

void removeFromStack(Engine& engine, int note)
{
    int w = 0;
    for (int r = 0; r < engine.noteCount; ++r)
        if (engine.noteStack[r] != note)
            engine.noteStack[w++] = engine.noteStack[r];
    engine.noteCount = w;
}
} // namespace

double Sequencer::stepLength() const { return seqRateBeats[std::clamp(params.rate, 0, seqRateCount - 1)]; }

double Sequencer::stepStart(int64_t j) const
{
    const double b = stepLength();
    const double t = (double) j * b;
    return (j & 1) != 0 ? t + (double) cleanSwing(params.swing) * b / 3.0 : t;
}

int64_t Sequencer::firstStepFrom(double beat) const
{
    if (!(std::abs(beat) <= maxBeat))
        beat = 0.0;
    const double p = beat - 1e-9;
    int64_t j = (int64_t) std::floor(beat / stepLength());
    if (stepStart(j - 1) >= p)
        --j;
    for (int guard = 0; guard < 8 && p > stepStart(j); ++guard)
        ++j;
    return j;
}

double Sequencer::effectiveBeatsPerSample() const
{
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    // As with a host that reports none: a tempo of 1 beat per minute or less, or none at all (NaN),
    // runs at 120.
    if (!(beatsPerSample * 60.0 * rate > 1.0))
        return 120.0 / 60.0 / rate;
    return std::min(beatsPerSample, maxBeatsPerSample);
}

void Sequencer::releaseSounding(Engine& engine)
{
    const int n = std::clamp(soundingCount, 0, 16);
    for (int i = 0; i < n; ++i)
        engine.noteOff(sounding[i]);
    soundingCount = 0;
}

void Sequencer::setParams(Engine& engine, const SeqParams& p)
{
    if (p.on != params.on)
    {
        if (p.on)
            engine.releaseAll();
        releaseSounding(engine);
        heldCount = 0;
        latchedCount = 0;
        gateOffAt = noGate;
        sliding = false;
        running = false;
    }

    const float swing = cleanSwing(p.swing);
    const int32_t rate = std::clamp(p.rate, 0, seqRateCount - 1);
    const bool sameRate = rate == params.rate;
    const bool rateChanged = !sameRate || swing != params.swing;
    // The last step played, on the grid it was played on.
    const int64_t firstUnplayed = nextStep;
    const double lastPlayed = stepStart(nextStep - 1);

    if (!p.latch && params.latch)
    {
        latchedCount = 0;
        if (heldCount == 0)
        {
            releaseSounding(engine);
            sliding = false;
            gateOffAt = noGate;
            running = hostPlaying;
        }
    }

    params = p;
    params.swing = swing;
    params.steps = std::clamp(params.steps, 1, 16);
    params.rate = rate;
    params.arp = std::clamp(params.arp, 0, 5);

    if (rateChanged)
    {
        // The first step of the new grid at or after the current position, but never a step that
        // already played: with the same rate the step numbers keep their meaning, so none below the
        // first unplayed one (a swing change moves an odd step that just played later again); with
        // a new rate none that starts with, or within half a sample of, the last step played (a
        // step that fell on the end of the previous block would sound twice).
        const double repeatLimit = lastPlayed + 0.5 * effectiveBeatsPerSample() + 2e-9;
        int64_t j = firstStepFrom(std::isfinite(beatPos) ? std::max(beatPos, repeatLimit) : beatPos);
        if (sameRate)
            j = std::max(j, firstUnplayed);
        nextStep = j;
    }
}

void Sequencer::renderSpan(Engine& engine, float* left, float* right, int from, int n)
{
    engine.render(left + from, right != nullptr ? right + from : nullptr, n);
}

void Sequencer::process(Engine& engine, float* left, float* right, int count)
{
    int pos = 0;
    while (pos < count)
    {
        if (!params.on || !running)
        {
            renderSpan(engine, left, right, pos, count - pos);
            return;
        }

        // A clock the host or a fault left unusable restarts at beat 0 rather than stalling.
        if (!(std::abs(beatPos) <= maxBeat))
        {
            beatPos = 0.0;
            nextStep = firstStepFrom(0.0);
        }
        if (std::isnan(gateOffAt))
            gateOffAt = beatPos;
        const double bps = effectiveBeatsPerSample();

        const double T = std::min(gateOffAt, stepStart(nextStep));
        const double k = std::ceil((T - beatPos) / bps - 1e-6);
        if (k > (double) (count - pos))
        {
            renderSpan(engine, left, right, pos, count - pos);
            beatPos += (count - pos) * bps;
            return;
        }
        int rendered = 0;
        if (k > 0.0)
        {
            rendered = (int) k;
            renderSpan(engine, left, right, pos, rendered);
            pos += rendered;
            beatPos += rendered * bps;
        }

        const double threshold = beatPos + 0.5 * bps + 1e-9;
        bool gateOff = false;
        if (threshold >= gateOffAt)
        {
            releaseSounding(engine);
            sliding = false;
            gateOffAt = noGate;
            gateOff = true;
        }
        if (threshold >= stepStart(nextStep))
        {
            // Only the latest of several steps due at once can be heard (absurd tempos, or a clock
            // moved past steps): play that one.
            int64_t j = nextStep;
            if (stepStart(j + 1) <= threshold)
                j = std::max(j, firstStepFrom(threshold + 2e-9) - 1);
            playStep(engine, j);
            nextStep = j + 1;
        }
        else if (!gateOff && rendered == 0 && pos < count)
        {
            renderSpan(engine, left, right, pos, 1);
            beatPos += bps;
            pos += 1;
        }
    }
}

int Sequencer::buildNotes(const Engine& engine, const int32_t* list, int n, int transpose, int32_t* out)
{
    const int arp = params.arp;
    if (arp == 0)
    {
        if (!monoMode(engine))
        {
            for (int i = 0; i < n; ++i)
                out[i] = clampNote(list[i] + transpose);
            return n;
        }
        const int hc = std::clamp(heldCount, 0, 16), lc = std::clamp(latchedCount, 0, 16);
        const int last = hc > 0 ? held[hc - 1] : (lc > 0 ? latched[lc - 1] : list[n - 1]);
        out[0] = clampNote(last + transpose);
        return 1;
    }

    int32_t sorted[16];
    std::copy(list, list + n, sorted);
    int index = 0;
    if (arp == 1)
    {
        index = floorMod(arpCounter, n);
        arpCounter += 1;
    }
    else if (arp >= 2 && arp <= 4)
    {
        sortAscending(sorted, n);
        const int64_t a = arpCounter;
        arpCounter += 1;
        if (arp == 2)
            index = floorMod(a, n);
        else if (arp == 3)
            index = n - 1 - floorMod(a, n);
        else if (n == 1)
            index = 0;
        else
        {
            const int r = floorMod(a, 2 * n - 2);
            index = r < n ? r : 2 * n - 2 - r;
        }
    }
    else
    {
        const uint32_t x = rng.step();
        if (n == 1)
            index = 0;
        else if (lastRandom >= 0 && lastRandom < n)
        {
            const int r = (int) (x % (uint32_t) (n - 1));
            index = r < lastRandom ? r : r + 1;
        }
        else
            index = (int) (x % (uint32_t) n);
        lastRandom = index;
        arpCounter += 1;
    }
    out[0] = clampNote(sorted[index] + transpose);
    return 1;
}

void Sequencer::slideInto(Engine& engine, const int32_t* notes, int m, float velocity)
{
    const int old = std::clamp(soundingCount, 0, 16);
    const int pairs = std::min(m, old);

    // Move the outer notes first so a moved note never lands on one that has not moved yet.
    int order[16];
    for (int i = 0; i < pairs; ++i)
        order[i] = i;
    const bool rising = pairs > 0 && notes[0] >= sounding[0];
    for (int i = 1; i < pairs; ++i)
        for (int j = i; j > 0; --j)
        {
            const int a = sounding[order[j - 1]], b = sounding[order[j]];
            if (rising ? a < b : a > b)
                std::swap(order[j - 1], order[j]);
            else
                break;
        }

    for (int q = 0; q < pairs; ++q)
    {
        const int from = sounding[order[q]];
        const int to = notes[order[q]];
        bool moved = false;
        if (!monoMode(engine))
        {
            for (Voice& v : engine.voices)
                if (v.active && v.held && !v.stealPending && v.note == from)
                {
                    moveVoice(engine, v, to);
                    moved = true;
                    break;
                }
        }
        else
        {
            Voice& v = engine.voices[0];
            if (v.active && v.held && v.note == from)
            {
                removeFromStack(engine, from);
                removeFromStack(engine, to);
                if (engine.noteCount >= 16)
                {
                    std::copy(engine.noteStack + 1, engine.noteStack + 16, engine.noteStack);
                    engine.noteCount = 15;
                }
                engine.noteStack[engine.noteCount++] = to;
                moveVoice(engine, v, to);
                moved = true;
            }
        }
        if (!moved)
            engine.noteOn(to, velocity);
    }
    for (int i = pairs; i < old; ++i)
        engine.noteOff(sounding[i]);
    for (int i = pairs; i < m; ++i)
        engine.noteOn(notes[i], velocity);
}

void Sequencer::playStep(Engine& engine, int64_t index)
{
    const int k = floorMod(index, std::clamp(params.steps, 1, 16));
    stepPlaying = k;
    const SeqParams::Step& S = params.step[k];

    int32_t list[16];
    const bool useLatched = params.latch && latchedCount > 0;
    const int n = std::clamp(useLatched ? latchedCount : heldCount, 0, 16);
    std::copy(useLatched ? latched : held, (useLatched ? latched : held) + n, list);

    if (!S.on || n == 0)
    {
        releaseSounding(engine);
        sliding = false;
        gateOffAt = noGate;
        return;
    }

    int32_t notes[16];
    const int m = buildNotes(engine, list, n, std::clamp(S.pitch, -24, 24), notes);
    const float velocity = S.accent ? 1.0f : 0.7f;

    if (soundingCount <= 0)
    {
        for (int j = 0; j < m; ++j)
            engine.noteOn(notes[j], velocity);
    }
    else if (!sliding)
    {
        releaseSounding(engine);
        for (int j = 0; j < m; ++j)
            engine.noteOn(notes[j], velocity);
    }
    else
        slideInto(engine, notes, m, velocity);

    std::copy(notes, notes + m, sounding);
    soundingCount = m;
    sliding = S.slide;

    if (S.slide)
        gateOffAt = noGate;
    else
    {
        const float g = std::isnan(params.gate) ? 0.5f : std::clamp(params.gate, 0.05f, 1.0f);
        gateOffAt = stepStart(index) + stepLength() * (double) g;
    }
}
} // namespace velt
