/*
 * Renders sound in control steps. beginStep() moves on what changes once per step (knobs, module
 * fades, modulator clocks, gains, envelope coefficients) and has the voices fill their own
 * buffers; renderRange() then mixes a stretch of that step into the buses, runs the effects over
 * it and writes the output. A step may be split into several ranges, which have to come after its
 * beginStep() and in rising order, because envelopes, steal fades and the DC blocker carry their
 * state from sample to sample. Gains and fades are kept as a value at the start and one at the end
 * of the step, so that the sample loops can ramp between them.
 */
#include "engine/Engine.h"
#include "engine/Lanes.h"

#include <cmath>

namespace velt
{
namespace
{
// Moves a gain ramp by at most `step` towards its target; non-finite gains jump to the target.
void moveGain(double& gain, double target, double step)
{
    if (!std::isfinite(gain))
    {
        gain = target;
        return;
    }
    const double distance = target - gain;
    // Landing on the target when it is within one step prevents overshoot.
    if (std::fabs(distance) <= step)
        gain = target;
    else
        gain += distance > 0.0 ? step : -step;
    // Rounding in the repeated additions can leave a tiny remainder, which is closed here instead
    // of costing another step.
    if (std::fabs(target - gain) < 1e-6)
        gain = target;
}

// Milliseconds to samples: 10 ms at 48000 Hz is 480.
double envelopeTime(double ms, double sampleRate) { return ms * 0.001 * sampleRate; }
} // namespace

void Engine::advanceSharedClocks()
{
    const double bpm = params.bpm;
    for (int m = 0; m < 3; ++m)
    {
        // These are the smoothed knobs of slots 6 to 8, so the smoothing in beginStep() has to
        // come first. The clocks run on whatever type the slot holds.
        const float* knobs = smoothKnob[6 + m];
        const double swingHz = swingRate[m].get(knobs[1], knobs[2], bpm);
        // The phase counts cycles: at 2 Hz, a thousandth of a second adds 0.002. Wrapping keeps it
        // from growing and losing precision.
        swingPhase[m] = saneWrap(swingPhase[m] + swingHz * (double) controlStep / sampleRate);

        const double wobbleHz = wobbleRate[m].get(knobs[0], knobs[2], bpm);
        wobbleValue[m] = wobbleShared[m].advance(wobbleHz, clampUnit((double) knobs[1]), sampleRate, controlStep);
    }
}

void Engine::updateGains()
{
    // Linear ramps: a new target is reached 20 ms after it was set, whatever the distance.
    const double k = std::fmin(1.0, (double) controlStep / (sampleRate * 0.02));
    auto finiteGain = [](double g) { return std::isfinite(g) ? g : 0.0; };
    // The negated comparison also holds for NaN, which then counts as a new request with a target
    // of 0. An ordinary -6 dB gives a gain of about 0.5.
    if (!(params.inputDb == inputDbSeen))
    {
        inputGainTarget = finiteGain(std::pow(10.0, (double) params.inputDb / 20.0));
        inputDbSeen = params.inputDb;
        // The step is a fixed share of the distance at the moment of the request, measured from
        // where the gain stands, so a change in the middle of a ramp starts a new ramp without a
        // jump.
        inputGainStep = std::fabs(inputGainTarget - finiteGain(inputGain)) * k;
    }
    if (!(params.outputDb == outputDbSeen))
    {
        // At -60 dB and below the output is fully silent instead of passing a thousandth; NaN
        // fails the comparison and lands there too.
        outputGainTarget = params.outputDb > -60.0f ? finiteGain(std::pow(10.0, (double) params.outputDb / 20.0)) : 0.0;
        outputDbSeen = params.outputDb;
        outputGainStep = std::fabs(outputGainTarget - finiteGain(outputGain)) * k;
    }
    // The old values must be kept before the gains move: writeOutput() ramps the output gain
    // between the two across the step.
    inputGainFrom = inputGain;
    outputGainFrom = outputGain;
    moveGain(inputGain, inputGainTarget, inputGainStep);
    moveGain(outputGain, outputGainTarget, outputGainStep);
}

void Engine::updateEnvelopeCoefficients()
{
    const double a = params.ampA, d = params.ampD, s = params.ampS, r = params.ampR;
    // The exponentials are worked out again only after a change of rate or setting. A NaN setting
    // never equals itself, so it is worked out at each step.
    if (sampleRate == envRateSeen && a == ampASeen && d == ampDSeen && s == ampSSeen && r == ampRSeen)
        return;
    const double ta = envelopeTime(a, sampleRate);
    const double td = envelopeTime(d, sampleRate);
    const double tr = envelopeTime(r, sampleRate);
    // Times of 0 (and anything not positive, NaN included) make the stage instant.
    attackCoef = ta > 0.0 ? 1.0 - std::exp(-1.466337068793427 / ta) : 1.0;
    // A factor per sample: exp(-4.6) is about 0.01, so after the set time roughly one percent of
    // the distance is left. The release works alike, towards zero.
    decayCoef = td > 0.0 ? std::exp(-4.6 / td) : 0.0;
    releaseCoef = tr > 0.0 ? std::exp(-4.6 / tr) : 0.0;
    sustainLevel = clampUnit(s);
    // The raw settings are remembered, not the clamped sustain; otherwise a request outside the
    // range would look like a change at each step.
    envRateSeen = sampleRate;
    ampASeen = a;
    ampDSeen = d;
    ampSSeen = s;
    ampRSeen = r;
}

void Engine::setupEffects()
{
    for (int e = 0; e < 3; ++e)
    {
        const int slot = 9 + e;
        // renderRange() picks the effect from this copy, so what it runs in a step is what was set
        // up for that step.
        fxTypeNow[e] = runningType[slot];
        if (fxTypeNow[e] == 0)
            continue;

        // Modulation is added to a copy. Adding it to smoothKnob itself would pile up from step to
        // step.
        float knobs[6];
        for (int k = 0; k < 6; ++k)
            knobs[k] = smoothKnob[slot][k];
        for (const Route& route : params.route)
        {
            // Only the mod wheel and aftertouch are applied here.
            if (route.source != 7 && route.source != 8)
                continue;
            // Destinations count from 1, knob after knob through the slots. A destination of 0
            // becomes -1 and fails the range test below, as do knobs beyond the sixth.
            const int dest = route.destination - 1;
            if (dest < slot * engineKnobs || dest >= slot * engineKnobs + 6 || !std::isfinite(route.depth))
                continue;
            const float value = route.source == 7 ? modWheel : aftertouch;
            // A knob at 0.4 with a depth of 0.5 and the wheel at 0.8 gives 0.8. Clamping waits
            // until the routes are summed, so a negative route can still bring back a sum above 1.
            knobs[dest - slot * engineKnobs] += route.depth * value;
        }
        for (float& k : knobs)
            k = clampUnit(k);

        switch (fxTypeNow[e])
        {
            case 1: chorus[e].setup(knobs, params.bpm); break;
            case 2: dripple[e].setup(knobs, params.bpm); break;
            case 3: cave[e].setup(knobs, params.bpm); break;
            default: break;
        }
    }
}

// The order matters: the clocks and the effects read the smoothed knobs, which a module swap may
// set anew, so smoothing and swaps come before both.
void Engine::beginStep()
{
    // 1. Knob smoothing.
    const double a = std::exp(-(double) controlStep / (sampleRate * 0.015));
    // The knobs approach their targets with a time constant of 15 ms: about 63 percent of a jump
    // is covered after 15 ms and 95 percent after 45.
    for (int slot = 0; slot < engineSlots; ++slot)
        for (int k = 0; k < engineKnobs; ++k)
        {
            const float target = params.knob[slot][k];
            const float current = smoothKnob[slot][k];
            const float difference = target - current;
            float next = (float) ((double) current + (double) difference * (1.0 - a));
            // A non-finite request or position would stay stuck in the smoother: it lands on the
            // request when that is a number, else it holds.
            if (!std::isfinite(next))
                next = std::isfinite(target) ? target : (std::isfinite(current) ? current : 0.0f);
            smoothKnob[slot][k] = next;
        }

    // 2. Module swaps.
    const double d = (double) controlStep / (sampleRate * 0.005);
    // A swap fades the old module out over 5 ms, changes the type at zero and fades the new one in
    // over another 5 ms. Setting refade sends a slot the same way though its type stays.
    for (int slot = 0; slot < engineSlots; ++slot)
    {
        double h = fade[slot];
        fadeFrom[slot] = (float) h;
        const int requested = params.type[slot];
        if (runningType[slot] == requested && !refade[slot])
        {
            // Also taken when the request returns to the running type during a fade-out: the fade
            // climbs back from where it is, with no reset.
            if (h < 1.0)
                h = std::fmin(1.0, h + d);
        }
        else if (runningType[slot] == 0 || h <= 0.0)
        {
            // An empty slot has nothing to fade out and swaps at once. The knobs jump to their
            // settings so that the new module doesn't glide in from the values of the old one.
            runningType[slot] = requested;
            refade[slot] = false;
            for (int k = 0; k < engineKnobs; ++k)
                smoothKnob[slot][k] = params.knob[slot][k];
            resetSlot(slot);
            fadeFrom[slot] = 0.0f;
            // The new module starts rising within this same step; a slot that becomes empty stays
            // at zero.
            h = requested != 0 ? (d >= 1.0 ? 1.0 : d) : 0.0;
        }
        else
        {
            // Reaching zero doesn't swap yet: this step still renders the old module's last ramp
            // down to zero, and the next one makes the change.
            h -= d;
            if (!(h > 0.0))
                h = 0.0;
        }
        fade[slot] = h;
        fadeTo[slot] = (float) h;
    }

    // 3. Shared modulator clocks.
    advanceSharedClocks();

    // 4, 5. Gains.
    updateGains();

    // 6. Amp envelope coefficients.
    updateEnvelopeCoefficients();

    // 7. Voices.
    gatherRoutes();
    Voice* ready[engineVoices];
    int readyCount = 0;
    for (Voice& voice : voices)
    {
        // A voice being stolen still sounds until its fade ends, so it is rendered along with the
        // active ones.
        if (voice.active || voice.stealPending)
        {
            // Only voices for which this returns true go through the later stages.
            if (voiceFront(voice, 0, controlStep))
                ready[readyCount++] = &voice;
        }
        else
        {
            voice.needsBegin = false;
            // An empty buffer keeps renderRange() from mixing samples left over from an earlier
            // step.
            voice.bufCount = 0;
        }
    }
    sourceVoices(ready, readyCount);
    shaperVoices(ready, readyCount);
    filterVoices(ready, readyCount);
    for (int i = 0; i < readyCount; ++i)
        voiceBack(*ready[i]);

    // 8. Effect set-up.
    setupEffects();
}

namespace
{
// The amp envelopes of the voices to mix, a voice in each lane, one sample after another into a gain
// per sample: each lane steps its envelope exactly as one voice's envelope steps (the stage a number
// 0 to 3 in the lane; a lane past the last voice repeats the first one and is not kept). Then each
// voice's level ramp and steal fade, and its buffer into the buses, in the voices' order, W samples at
// a time.
struct MixRun
{
    Voice* const* mixed;
    int voiceCount;
    int start;
    int count;
    // The steal fade's drop per sample: renderRange() passes 1 / (sampleRate x 0.003), so a full
    // fade takes 3 ms, 144 samples at 48000 Hz.
    double stealStep;
    float* busL;
    float* busR;

    template <int W>
    VELT_LANES_INLINE void operator()() const
    {
        typedef typename Lanes<W>::Value V;
        double gain[engineVoices][controlStep];
        forLaneChunks<W>(voiceCount, [&](const int* lanes, int real) __attribute__((always_inline)) {
            V level, stage, attack, decay, release, sustain;
            for (int l = 0; l < W; ++l)
            {
                const Voice& v = *mixed[lanes[l]];
                level[l] = v.envLevel;
                // Held as a double so that comparing stages selects between levels in lanes of the
                // same width.
                stage[l] = (double) v.envStage;
                attack[l] = v.attackCoef;
                decay[l] = v.decayCoef;
                release[l] = v.releaseCoef;
                sustain[l] = v.sustainLevel;
            }
            V levels[controlStep];
            for (int j = 0; j < count; ++j)
            {
                // The lanes may be in different stages, so the three next levels are computed for
                // each and one is picked below. The attack aims at 1.3 and ends on crossing 1: its
                // coefficient contains ln(1.3 / 0.3) = 1.4663, which brings a start from 0 to 1
                // after just the set number of samples.
                const V attacked = level + (1.3 - level) * attack;
                const V decayed = (level - sustain) * decay + sustain;
                const V released = level * release;
                // The decay ends where both it and the sustain level are below 1e-5 (the sustain
                // level is never NaN).
                const V decayTop = sustain > decayed ? sustain : decayed;
                const V one = V {} + 1.0, two = V {} + 2.0, three = V {} + 3.0, zero = V {};
                const V afterAttack = attacked >= 1.0 ? one : attacked;
                const V afterDecay = decayTop < 1e-5 ? zero : decayed;
                const V afterRelease = released < 1e-5 ? zero : released;
                const V stageAttack = attacked >= 1.0 ? two : one;
                const V stageDecay = decayTop < 1e-5 ? zero : two;
                const V stageRelease = released < 1e-5 ? zero : three;
                const V next = stage == 1.0 ? afterAttack
                                            : (stage == 2.0 ? afterDecay : (stage == 3.0 ? afterRelease : level));
                // The stage may change only after `next` has been picked with the old one. Stage 0
                // keeps both its level and itself.
                stage = stage == 1.0 ? stageAttack : (stage == 2.0 ? stageDecay : (stage == 3.0 ? stageRelease : stage));
                level = next;
                levels[j] = level;
            }
            for (int l = 0; l < real; ++l)
            {
                Voice& v = *mixed[lanes[l]];
                v.envLevel = level[l];
                v.envStage = (int32_t) stage[l];
                for (int j = 0; j < count; ++j)
                    gain[lanes[l]][j] = levels[j][l];
            }
        });
        for (int m = 0; m < voiceCount; ++m)
            mixVoice<W>(*mixed[m], gain[m]);
    }

    // Adds the voice's buffer to the buses with `gain` (its envelope) times the level ramp and the
    // steal fade.
    template <int W>
    VELT_LANES_INLINE void mixVoice(Voice& voice, double* gain) const
    {
        typedef typename Lanes<W>::Value V;
        typedef typename Lanes<W>::Floats F;
        // Where the range begins within the voice's buffer: a buffer from sample 10 and a range
        // from 16 give 6. renderRange() passes only voices whose buffer covers the range.
        const int offset = start - voice.bufStart;
        // The level ramp across the voice's buffer.
        const double levelFrom = voice.levelFrom, levelSpan = voice.levelTo - voice.levelFrom;
        const double bufCount = (double) voice.bufCount;
        int j = 0;
        if (levelSpan == 0.0 && levelFrom != 0.0 && bufCount > 0.0)
        {
            // A level that holds: the ramp adds a zero to a level that is not one, so it is the
            // level itself, without the divisions.
            for (; j + W <= count; j += W)
            {
                V g;
                // Copying loads the lane values without requiring gain + j to be aligned.
                __builtin_memcpy(&g, gain + j, sizeof g);
                g = levelFrom * g;
                __builtin_memcpy(gain + j, &g, sizeof g);
            }
            for (; j < count; ++j)
                gain[j] = levelFrom * gain[j];
        }
        else
        {
            for (; j + W <= count; j += W)
            {
                V at, g;
                for (int k = 0; k < W; ++k)
                    at[k] = (double) (offset + j + k + 1);
                __builtin_memcpy(&g, gain + j, sizeof g);
                g = (levelFrom + levelSpan * at / bufCount) * g;
                __builtin_memcpy(gain + j, &g, sizeof g);
            }
            for (; j < count; ++j)
                gain[j] = (levelFrom + levelSpan * (double) (offset + j + 1) / bufCount) * gain[j];
        }
        if (voice.stealPending)
        {
            double stealFade = voice.stealFade;
            for (int i = 0; i < count; ++i)
            {
                stealFade = std::fmax(0.0, stealFade - stealStep);
                gain[i] *= stealFade;
            }
            // Stored back so that the next range goes on with the fade where this one stopped.
            voice.stealFade = stealFade;
        }
        const float* outL = voice.outL + offset;
        const float* outR = voice.outR + offset;
        float* mixL = busL + start;
        float* mixR = busR + start;
        for (j = 0; j + W <= count; j += W)
        {
            V g, l, r;
            F ml, mr;
            __builtin_memcpy(&g, gain + j, sizeof g);
            for (int k = 0; k < W; ++k)
            {
                l[k] = (double) outL[j + k];
                r[k] = (double) outR[j + k];
            }
            __builtin_memcpy(&ml, mixL + j, sizeof ml);
            __builtin_memcpy(&mr, mixR + j, sizeof mr);
            // The product is rounded to float before it is added, just as in the loop for the
            // remaining samples, so the sum doesn't depend on how many lanes there are.
            ml += toFloats<V>(l * g);
            mr += toFloats<V>(r * g);
            __builtin_memcpy(mixL + j, &ml, sizeof ml);
            __builtin_memcpy(mixR + j, &mr, sizeof mr);
        }
        for (; j < count; ++j)
        {
            mixL[j] += (float) ((double) outL[j] * gain[j]);
            mixR[j] += (float) ((double) outR[j] * gain[j]);
        }
    }
};
} // namespace

void Engine::writeOutput(float* left, float* right, int start, int count)
{
    for (int j = 0; j < count; ++j)
    {
        // The ramp spans the whole step, not the range, so split ranges join up and the step's
        // last sample has the full new gain.
        const double g = outputGainFrom + (outputGain - outputGainFrom) * (double) (start + j + 1) / (double) controlStep;

        const double xl = (double) busL[start + j] * g;
        // A one-pole high-pass: for a constant input the bracket is zero and the output shrinks by
        // dcCoef per sample.
        double yl = dcCoef * dcOutL + (xl - dcInL);
        dcInL = xl;
        // Cuts off the endless tail of the feedback. While the input is exactly zero the threshold
        // is much higher, so silence soon becomes true zeros.
        if (std::fabs(yl) < (xl != 0.0 ? 1e-25 : 1e-9))
            yl = 0.0;
        dcOutL = yl;

        const double xr = (double) busR[start + j] * g;
        double yr = dcCoef * dcOutR + (xr - dcInR);
        dcInR = xr;
        if (std::fabs(yr) < (xr != 0.0 ? 1e-25 : 1e-9))
            yr = 0.0;
        dcOutR = yr;

        if (right != nullptr)
        {
            left[j] = (float) yl;
            right[j] = (float) yr;
        }
        else
        {
            // With one channel, the output is the mean of both sides.
            left[j] = ((float) yl + (float) yr) * 0.5f;
        }
    }
}

// The range is first cut to fit the step: a start 8 samples before its end with a count of 20
// renders 8. A count of 0 still begins waiting voices and runs the end check but writes nothing.
void Engine::renderRange(float* left, float* right, int start, int count)
{
    if (start < 0)
        start = 0;
    if (start > controlStep)
        start = controlStep;
    if (count < 0)
        count = 0;
    if (start + count > controlStep)
        count = controlStep - start;

    // 1.
    for (int j = start; j < start + count; ++j)
        busL[j] = busR[j] = 0.0f;

    // 2. Voices that started inside this step (the snapshot may have changed since the step began).
    bool gathered = false;
    for (Voice& voice : voices)
        if (voice.needsBegin && voice.active)
        {
            // The routes are gathered at most once per call, and only if a voice begins.
            if (!gathered)
                gatherRoutes();
            gathered = true;
            // The voice fills its buffer up to the end of the step, not just this range, so later
            // ranges find their samples there.
            voiceBegin(voice, start, controlStep - start);
        }

    // 3. Mixing, then the end check.
    Voice* sounding[engineVoices];
    Voice* mixed[engineVoices];
    int soundingCount = 0, mixedCount = 0;
    for (Voice& voice : voices)
    {
        if (!voice.active && !voice.stealPending)
            continue;
        // The buffer has to cover the whole range. A voice that fails this is not mixed but still
        // goes through the end check.
        const bool ready =
            start >= voice.bufStart && voice.bufCount >= start + count - voice.bufStart && voice.bufCount > 0;
        sounding[soundingCount++] = &voice;
        if (ready)
            mixed[mixedCount++] = &voice;
    }
    if (mixedCount > 0)
        runLanes(MixRun { mixed, mixedCount, start, count, 1.0 / (sampleRate * 0.003), busL, busR });
    for (int i = 0; i < soundingCount; ++i)
    {
        Voice& voice = *sounding[i];
        // Checked after the mix, which is what steps the envelope to stage 0. A voice being stolen
        // has its fade finished instead of being switched off.
        if (voice.envStage == 0)
        {
            if (voice.stealPending)
                voice.stealFade = 0.0;
            else
                voice.active = false;
        }
    }

    // 4. Effects in series (a range of 0 samples has nothing for them).
    for (int e = 0; e < 3 && count > 0; ++e)
    {
        // Each effect works on the buses in place, so the next one takes its result. The fade pair
        // is the module swap ramp from beginStep().
        const int slot = 9 + e;
        switch (fxTypeNow[e])
        {
            case 1: chorus[e].processRange(busL + start, busR + start, start, count, fadeFrom[slot], fadeTo[slot]); break;
            case 2: dripple[e].processRange(busL + start, busR + start, start, count, fadeFrom[slot], fadeTo[slot]); break;
            case 3: cave[e].processRange(busL + start, busR + start, start, count, fadeFrom[slot], fadeTo[slot]); break;
            default: break;
        }
    }

    // 5. Output gain and DC blocker.
    if (count == 0)
        return;
    writeOutput(left, right, start, count);

    // 6. Non-finite guard.
    bool finite = true;
    for (int j = 0; j < count; ++j)
    {
        finite = finite && std::isfinite(left[j]);
        if (right != nullptr)
            finite = finite && std::isfinite(right[j]);
    }
    if (!finite)
    {
        // Silence replaces the whole range, not just the bad samples. The reset is needed as well,
        // because a NaN in feedback such as the DC blocker's would spoil the samples that follow.
        for (int j = 0; j < count; ++j)
        {
            left[j] = 0.0f;
            if (right != nullptr)
                right[j] = 0.0f;
        }
        reset();
    }
}
} // namespace velt
