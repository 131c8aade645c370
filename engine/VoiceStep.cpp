/*
 * Renders one control step of the voices in stages: voiceFront settles modulators, knobs and
 * pitch, sourceVoices fills the buffers, shaperVoices and the filters work on them in place, and
 * voiceBack sets the level ramp. The stages talk through the voice's step fields and outL/outR, so
 * each needs the one before it to have run for that voice. voiceBegin takes a single voice through
 * all of them, while the array versions gather voices that render a full step and run them side by
 * side. gatherRoutes must have sorted the routes before voiceFront applies them.
 */
#include "engine/Engine.h"

#include <cmath>
#include <cstring>

namespace velt
{
namespace
{
bool routeActive(const Route& route)
{
    // The source range keeps the index inside the ten source values. NaN differs from 0, so the
    // finite test is what stops a NaN depth from spreading into a knob.
    return route.source >= 1 && route.source <= 9 && route.depth != 0.0f && std::isfinite(route.depth);
}

// The voices of one stage that run a module side by side: each one's record of the module and what
// the module reads from the voice.
template <class Module>
struct VoiceLanes
{
    // Parallel arrays: entry i of each belongs to the same voice, and entries from count on are
    // unset. The pointers lead into the voices' own buffers and knob copies, so a group has to be
    // run before a later stage changes those.
    Module* module[engineVoices];
    const float* knobs[engineVoices];
    float* left[engineVoices];
    float* right[engineVoices];
    int channels[engineVoices];
    double pitch[engineVoices];
    double hint[engineVoices];
    int count = 0;

    void add(Module& record, Voice& voice, const float* slotKnobs, double voicePitch)
    {
        module[count] = &record;
        knobs[count] = slotKnobs;
        left[count] = voice.outL;
        right[count] = voice.outR;
        channels[count] = voice.stepChannels;
        pitch[count] = voicePitch;
        hint[count] = voice.stepLevelHint;
        ++count;
    }
};
} // namespace

void Engine::gatherRoutes()
{
    modRouteCount = soundRouteCount = pitchRouteCount = volumeRouteCount = 0;
    for (const Route& route : params.route)
    {
        if (!routeActive(route))
            continue;
        // Destinations count from 1: with 8 knobs a slot, 12 gives dest 11, so slot 1, knob 3. A
        // destination of 0 or less gives a useless slot and knob here, but the range tests below
        // drop it, as they do the numbers between the lists.
        const int dest = route.destination - 1;
        LiveRoute live;
        live.slot = dest / engineKnobs;
        live.knob = dest % engineKnobs;
        live.source = route.source;
        live.depth = route.depth;
        if (route.destination >= 1 && route.destination <= 48)
            soundRoutes[soundRouteCount++] = live;
        else if (route.destination >= 49 && route.destination <= 72)
            modRoutes[modRouteCount++] = live;
        else if (route.destination == 97)
            pitchRoutes[pitchRouteCount++] = live;
        else if (route.destination == 98)
            volumeRoutes[volumeRouteCount++] = live;
    }
}

// Adds the gathered routes to the knob copies (slots from firstSlot on), then clamps every knob a
// route reached, after all of them have added.
void Engine::applyRoutes(const double* v, const LiveRoute* routes, int count, float (*knobs)[engineKnobs],
                         int firstSlot)
{
    for (int r = 0; r < count; ++r)
    {
        const LiveRoute& route = routes[r];
        // firstSlot maps a slot to its row: the modulators' array starts at slot 6, so slot 7 is
        // row 1. Each route's slot must lie within the rows of the array passed in.
        float& knob = knobs[route.slot - firstSlot][route.knob];
        knob += (float) ((double) route.depth * v[route.source]);
    }
    // Clamping last makes the order of the routes matter little: 0.8 with +0.5 and -0.4 ends at
    // 0.9, where a clamp after each step would give 0.6. A knob reached by two routes is clamped
    // twice, which changes nothing more.
    for (int r = 0; r < count; ++r)
    {
        const LiveRoute& route = routes[r];
        float& knob = knobs[route.slot - firstSlot][route.knob];
        knob = clampUnit(knob);
    }
}

bool Engine::filterRun(Voice& voice, int filterSlot, const float* knobs, double pitch, float* left, float* right,
                       int count, float from, float to, bool wetOnly, int channels, double levelHint)
{
    // The result says whether a filter ran. The parallel mix in voiceFilters needs it to leave an
    // empty slot out; in series it is ignored, since an empty slot simply leaves the buffers as
    // they are.
    switch (runningType[4 + filterSlot])
    {
        case 1:
            voice.slopValve[filterSlot].process(knobs, pitch, sampleRate, left, right, count, from, to, wetOnly,
                                                channels, levelHint);
            return true;
        case 2:
            voice.ladder[filterSlot].process(knobs, pitch, sampleRate, left, right, count, from, to, wetOnly, channels,
                                             levelHint);
            return true;
        case 3:
            voice.vowelThroat[filterSlot].process(knobs, pitch, sampleRate, left, right, count, from, to, wetOnly,
                                                  channels, levelHint);
            return true;
        case 4:
        {
            if (combMemory.empty() || combLength <= 0)
                return false;
            const int v = (int) (&voice - voices);
            float* lineLeft = combMemory.data() + (size_t) ((v * 2 + filterSlot) * 2) * (size_t) combLength;
            voice.comb[filterSlot].process(knobs, pitch, sampleRate, left, right, count, lineLeft,
                                           lineLeft + combLength, combLength, from, to, wetOnly, channels);
            return true;
        }
        default: return false;
    }
}

void Engine::voiceBegin(Voice& voice, int start, int count)
{
    // A false result means the voice went idle or has no samples, so its step fields are not
    // filled and no later stage may read them.
    if (!voiceFront(voice, start, count))
        return;
    Voice* const one[1] = { &voice };
    sourceVoices(one, 1);
    shaperVoices(one, 1);
    voiceFilters(voice);
    voiceBack(voice);
}

// Modulators, routes, glide and pitch; the voice's buffers cleared. False when the voice renders
// nothing this step.
bool Engine::voiceFront(Voice& voice, int start, int count)
{
    const int n = count;

    // 1.
    voice.needsBegin = false;
    voice.bufStart = start;
    // Stays 0 until the end of this method, so a voice that returns early has no samples to
    // render.
    voice.bufCount = 0;

    // 2. A steal whose fade has ended starts the waiting note (or leaves the voice idle).
    if (voice.stealPending && voice.stealFade <= 0.0)
    {
        // The voice is made idle first, so the startVoice below counts as a fresh start. The
        // envelope values are neutral ones that voiceBack replaces if the voice goes on to render.
        voice.active = false;
        voice.stealPending = false;
        voice.envStage = 0;
        voice.envLevel = 0.0;
        voice.attackCoef = 1.0;
        voice.sustainLevel = 1.0;
        voice.decayCoef = 0.0;
        voice.releaseCoef = 0.0;
        if (voice.pendingNote < 0)
            return false;
        startVoice(voice, voice.pendingNote, voice.pendingVelocity, false, true);
        // startVoice asks for a begin on a fresh start, but this call is already that begin; left
        // set, the flag would ask for a second one.
        voice.needsBegin = false;
    }
    // Tested after the steal, so a waiting note starts even when the call has no samples.
    if (n <= 0)
        return false;

    // 3. Source values.
    double v[10] = { 0.0,
                     voice.modOut[0],
                     voice.modOut[1],
                     voice.modOut[2],
                     voice.envLevel,
                     (double) voice.velocity,
                     ((double) voice.note - 60.0) / 60.0,
                     (double) modWheel,
                     (double) aftertouch,
                     (double) voice.random };

    // 4. Routes into the modulators' knobs (last step's modulator values).
    float modKnobs[3][engineKnobs];
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < engineKnobs; ++k)
            modKnobs[m][k] = clampUnit(smoothKnob[6 + m][k]);
    // Applied before any modulator steps, so all three see the same source values. A modulator can
    // thus drive another, or itself, one step late, and the slot order does not matter.
    applyRoutes(v, modRoutes, modRouteCount, modKnobs, 6);

    // 5. Modulators.
    const double bpm = params.bpm;
    for (int m = 0; m < 3; ++m)
    {
        const float* knobs = modKnobs[m];
        double out = 0.0;
        switch (runningType[6 + m])
        {
            case 1:
                // A free-running SwingArm gets the slot's engine-wide phase, shared by the voices;
                // otherwise the null pointer leaves it to the voice's own.
                out = voice.swingArm[m].step(knobs, sampleRate, bpm, n, slotRng,
                                             SwingArm::isFree(knobs[3]) ? &swingPhase[m] : nullptr, &swingSine[m]);
                break;
            case 2: out = voice.sagEnvelope[m].step(knobs, voice.held, sampleRate, n); break;
            case 3: out = voice.wobbleBox[m].step(knobs, sampleRate, bpm, n, wobbleValue[m]); break;
            case 4: out = FourStep::step(knobs, voice.fourStepPos[m], sampleRate, bpm, n); break;
            default: break;
        }
        // One value serves the whole step, so the slot's fade is taken at its end value rather
        // than ramped.
        out *= (double) fadeTo[6 + m];
        // A bad value stored in modOut would come back through the routes in the next step, so it
        // is replaced by 0 here.
        if (!std::isfinite(out))
            out = 0.0;
        voice.modOut[m] = out;
        v[1 + m] = out;
    }

    // 6. Publish the source values for the meters.
    for (int s = 1; s < 10; ++s)
        sourceValues[s].store((float) v[s], std::memory_order_relaxed);

    // 7. Routes into the sound modules' knobs, Pitch and Volume (this step's modulator values).
    float knobs[6][engineKnobs];
    for (int slot = 0; slot < 6; ++slot)
        for (int k = 0; k < engineKnobs; ++k)
            knobs[slot][k] = clampUnit(smoothKnob[slot][k]);
    applyRoutes(v, soundRoutes, soundRouteCount, knobs, 0);
    // Pitch and Volume sums are not clamped to 0..1 as knobs are. Pitch is scaled in octaves
    // below: depth 0.5 with a source at 1 adds 6 semitones. Volume is limited in voiceBack.
    double pitchSum = 0.0, volumeSum = 0.0;
    for (int r = 0; r < pitchRouteCount; ++r)
        pitchSum += (double) pitchRoutes[r].depth * v[pitchRoutes[r].source];
    for (int r = 0; r < volumeRouteCount; ++r)
        volumeSum += (double) volumeRoutes[r].depth * v[volumeRoutes[r].source];

    // 8. Glide.
    const double glide = std::fmax(voice.slideMs, (double) params.glideMs);
    // Closes a fixed share of the remaining distance, so e^-4.6, about 1 %, is left after the
    // glide time. At 100 ms, 48000 Hz and 48 samples the exponent is -0.046, and the step covers
    // about 4.5 % of what remains. The exponent grows with n, so a split step follows the same
    // curve.
    if (glide > 0.0)
        voice.pitch += (1.0 - glideStep.of(-4.6 * (double) n / (glide * 0.001 * sampleRate), [](double e) { return std::exp(e); }))
                       * ((double) voice.note - voice.pitch);
    else
        voice.pitch = (double) voice.note;

    // 9. Source pitch.
    const double bendSemis = (double) (float) ((float) params.bend * pitchWheel);
    // Drift and the Pitch routes reach the sources alone; the filters' pitch, set below, follows
    // just the bend and the glided note.
    voice.stepSourcePitch = bendSemis + voice.pitch + voice.drift + 12.0 * pitchSum;

    // 10.
    for (int j = 0; j < n; ++j)
        voice.outL[j] = voice.outR[j] = 0.0f;

    // 15. (kept with the other values of this stage)
    voice.stepFilterPitch = bendSemis + voice.pitch;
    voice.stepVolumeSum = volumeSum;
    voice.bufCount = n;
    // The later stages, and the groups they gather, keep pointers to these knobs, so they must
    // outlive the local array. Both arrays need the same shape, as the size is taken from the
    // destination.
    std::memcpy(voice.stepKnobs, knobs, sizeof(voice.stepKnobs));
    return true;
}

// 11 to 13: the sources of the voices that render this step (each with its own count and start),
// bay by bay, then each voice's input gain, level hint and channel count.
void Engine::sourceVoices(Voice* const* ready, int count)
{
    // Indexed by position in ready, not by voice number. Both gather over the three bays before
    // the last loop turns them into the level hint and channel count.
    bool stereo[engineVoices] = {};
    double power[engineVoices] = {};
    for (int s = 0; s < 3; ++s)
    {
        const float from = fadeFrom[s], to = fadeTo[s];
        VoiceLanes<GlassTable> glass;
        int glassVoice[engineVoices];
        if (runningType[s] == 4)
        {
            // Strings plucked this step (a chord's notes start together) have their bursts worked out
            // side by side before the renders.
            WirePit* plucks[engineVoices];
            int plucked = 0;
            for (int i = 0; i < count; ++i)
            {
                Voice& voice = *ready[i];
                // The test uses the same knobs, pitch and length as the render below, and comes
                // before it so that startPlucks has the bursts ready when the voices render.
                if (voice.wirePit[s].pluckDue(voice.stepKnobs[s], voice.stepSourcePitch, sampleRate, wireLine(voice, s),
                                              wireLength, voice.bufCount))
                    plucks[plucked++] = &voice.wirePit[s];
            }
            if (plucked > 0)
                WirePit::startPlucks(plucks, plucked);
        }
        for (int i = 0; i < count; ++i)
        {
            Voice& voice = *ready[i];
            const int n = voice.bufCount;
            const float* knobs = voice.stepKnobs[s];
            const double sourcePitch = voice.stepSourcePitch;
            switch (runningType[s])
            {
                case 1:
                    stereo[i] |= voice.sawPit[s].render(knobs, sourcePitch, sampleRate, voice.outL, voice.outR, n, from, to);
                    power[i] += voice.sawPit[s].power;
                    break;
                case 2:
                    // renderGroup takes one length for all its voices, so a voice that joins
                    // partway through the step is rendered here on its own.
                    if (n == controlStep)
                    {
                        // The group skips voices with a shorter step, so its positions differ from
                        // those in ready; this maps them back for the results.
                        glassVoice[glass.count] = i;
                        glass.add(voice.glassTable[s], voice, knobs, sourcePitch);
                    }
                    else
                    {
                        stereo[i] |= voice.glassTable[s].render(knobs, sourcePitch, sampleRate, voice.outL, voice.outR, n,
                                                                from, to);
                        power[i] += voice.glassTable[s].power;
                    }
                    break;
                case 3:
                    stereo[i] |= voice.twoCog[s].render(knobs, sourcePitch, sampleRate, voice.outL, voice.outR, n, from, to);
                    power[i] += voice.twoCog[s].power;
                    break;
                case 4:
                {
                    float* line = wireLine(voice, s);
                    // Without a line the length is passed as 0 too, so render is not told of
                    // memory that is not there.
                    stereo[i] |= voice.wirePit[s].render(knobs, sourcePitch, sampleRate, line, line ? wireLength : 0,
                                                         voice.held, voice.outL, voice.outR, n, from, to);
                    power[i] += voice.wirePit[s].power;
                    break;
                }
                case 5:
                    stereo[i] |= voice.hissBox[s].render(knobs, sourcePitch, sampleRate, hissTables, voice.outL,
                                                         voice.outR, n, from, to);
                    power[i] += voice.hissBox[s].power;
                    break;
                default: break;
            }
        }
        // The group runs after the voice loop, and its power is read after the render. It must
        // finish within this bay, because the array is made anew for the next one.
        if (glass.count > 0)
        {
            bool wide[engineVoices];
            GlassTable::renderGroup(glass.module, glass.knobs, glass.pitch, sampleRate, glass.left, glass.right, wide,
                                    glass.count, controlStep, from, to);
            for (int g = 0; g < glass.count; ++g)
            {
                stereo[glassVoice[g]] |= wide[g];
                power[glassVoice[g]] += glass.module[g]->power;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        Voice& voice = *ready[i];
        const int n = voice.bufCount;

        // 12. Input gain, placed by the sample's position in the step.
        if (!(inputGainFrom == 1.0 && inputGain == 1.0))
        {
            const int start = voice.bufStart;
            for (int j = 0; j < n; ++j)
            {
                // The ramp is tied to the control step, not to the voice's first sample. Going
                // from 1.0 to 0.5, a voice that starts halfway begins just below 0.75, level with
                // the voices already sounding, and the step's last sample lands on inputGain.
                const double g =
                    inputGainFrom + (inputGain - inputGainFrom) * (double) (start + j + 1) / (double) controlStep;
                voice.outL[j] = (float) ((double) voice.outL[j] * g);
                voice.outR[j] = (float) ((double) voice.outR[j] * g);
            }
        }

        // 13.
        voice.stepLevelHint = std::sqrt(power[i]) * inputGain;
        // One stereo source in any bay makes the voice stereo. For a mono voice the stages up to
        // voiceBack may leave the right channel stale, and voiceBack then copies the left over it.
        // The hint above adds powers, not amplitudes: 0.09 and 0.16 give 0.5 before the gain.
        voice.stepChannels = stereo[i] ? 2 : 1;
    }
}

// 14: the shaper of the voices that render this step; the voices that render the whole step side by
// side, any other one on its own.
void Engine::shaperVoices(Voice* const* ready, int count)
{
    VoiceLanes<Folder> folders;
    for (int i = 0; i < count; ++i)
    {
        Voice& voice = *ready[i];
        switch (runningType[3])
        {
            case 1:
                voice.kettleDrive.process(voice.stepKnobs[3], sampleRate, voice.outL, voice.outR, voice.bufCount,
                                          fadeFrom[3], fadeTo[3], voice.stepChannels, voice.stepLevelHint);
                break;
            case 2:
                // The channel count and level hint are copied on add, so sourceVoices must have
                // set them. The pitch is a filler, since processGroup takes none.
                if (voice.bufCount == controlStep)
                    folders.add(voice.folder, voice, voice.stepKnobs[3], 0.0);
                else
                    voice.folder.process(voice.stepKnobs[3], sampleRate, voice.outL, voice.outR, voice.bufCount,
                                         fadeFrom[3], fadeTo[3], voice.stepChannels, voice.stepLevelHint);
                break;
            default: break;
        }
    }
    if (folders.count > 0)
        Folder::processGroup(folders.module, folders.knobs, sampleRate, folders.left, folders.right, folders.channels,
                             folders.hint, folders.count, controlStep, fadeFrom[3], fadeTo[3]);
}

// The two filter slots, in series or in parallel.
void Engine::voiceFilters(Voice& voice)
{
    const int n = voice.bufCount;
    const int channels = voice.stepChannels;
    const double filterPitch = voice.stepFilterPitch;
    const double levelHint = voice.stepLevelHint;
    // 16. Filters.
    if (params.filterRouting != 1)
    {
        // In series slot 1 filters what slot 0 left in the same buffers, so the order of these
        // calls is part of the sound.
        filterRun(voice, 0, voice.stepKnobs[4], filterPitch, voice.outL, voice.outR, n, fadeFrom[4], fadeTo[4], false,
                  channels, levelHint);
        filterRun(voice, 1, voice.stepKnobs[5], filterPitch, voice.outL, voice.outR, n, fadeFrom[5], fadeTo[5], false,
                  channels, levelHint);
    }
    else
    {
        // Each filter works on its own copy, which leaves outL and outR as the dry signal for the
        // mix below. The copies hold one control step, so bufCount must not exceed controlStep.
        float aL[controlStep], aR[controlStep], bL[controlStep], bR[controlStep];
        std::memcpy(aL, voice.outL, sizeof(float) * (size_t) n);
        std::memcpy(aR, voice.outR, sizeof(float) * (size_t) n);
        std::memcpy(bL, voice.outL, sizeof(float) * (size_t) n);
        std::memcpy(bR, voice.outR, sizeof(float) * (size_t) n);
        const bool ran1 = filterRun(voice, 0, voice.stepKnobs[4], filterPitch, aL, aR, n, fadeFrom[4], fadeTo[4],
                                    true, channels, levelHint);
        const bool ran2 = filterRun(voice, 1, voice.stepKnobs[5], filterPitch, bL, bR, n, fadeFrom[5], fadeTo[5],
                                    true, channels, levelHint);
        if (ran1 || ran2)
        {
            for (int j = 0; j < n; ++j)
            {
                // Runs from 0 to just under 1 over the voice's own samples, so the fade's end
                // value is first reached at the start of the next step.
                const double w = (double) j / (double) n;
                // A slot that did not run weighs nothing, whatever its fade says, so its
                // unfiltered copy does not enter the mix as if it were filtered.
                const double g1 = ran1 ? (double) fadeFrom[4] + ((double) fadeTo[4] - (double) fadeFrom[4]) * w : 0.0;
                const double g2 = ran2 ? (double) fadeFrom[5] + ((double) fadeTo[5] - (double) fadeFrom[5]) * w : 0.0;
                const double sum = g1 + g2;
                for (int c = 0; c < channels; ++c)
                {
                    float* out = c == 0 ? voice.outL : voice.outR;
                    const double a = (double) (c == 0 ? aL[j] : aR[j]);
                    const double b = (double) (c == 0 ? bL[j] : bR[j]);
                    // Weights of 1 or more are averaged, so two full filters give (a + b) / 2.
                    // Below 1 the dry signal fills the rest: 0.5 and 0 give half a, half dry. The
                    // two formulas meet at a sum of 1, so a fade passes from one to the other
                    // without a jump, and the division never sees a sum near 0.
                    const double mixed = sum >= 1.0 ? (a * g1 + b * g2) / sum : a * g1 + b * g2 + (double) out[j] * (1.0 - sum);
                    out[j] = (float) mixed;
                }
            }
        }
    }

}

// The filter slots of every voice that renders this step, all starting at the step's first sample.
// In series, the Ladders of stereo voices run side by side (each voice to the bit as on its own);
// every other filter runs voice by voice, and parallel filters run as voiceFilters runs them.
void Engine::filterVoices(Voice* const* ready, int count)
{
    if (params.filterRouting == 1)
    {
        for (int i = 0; i < count; ++i)
            voiceFilters(*ready[i]);
        return;
    }
    // The slot is the outer loop because slot 1 reads what slot 0 wrote: the groups of slot 0 have
    // to run for all voices before any voice enters slot 1.
    for (int slot = 0; slot < 2; ++slot)
    {
        const int type = runningType[4 + slot];
        const float from = fadeFrom[4 + slot], to = fadeTo[4 + slot];
        VoiceLanes<Ladder> ladders;
        VoiceLanes<VowelThroat> throats;
        for (int i = 0; i < count; ++i)
        {
            Voice& voice = *ready[i];
            const float* knobs = voice.stepKnobs[4 + slot];
            // A Ladder needs both a stereo voice and a full step to join its group, while a
            // VowelThroat needs just the full step, as its group takes a channel count for each
            // voice. The type is the same for all voices of a slot, so at most one of the two
            // groups fills.
            if (type == 2 && voice.stepChannels == 2 && voice.bufCount == controlStep)
                ladders.add(voice.ladder[slot], voice, knobs, voice.stepFilterPitch);
            else if (type == 3 && voice.bufCount == controlStep)
                throats.add(voice.vowelThroat[slot], voice, knobs, voice.stepFilterPitch);
            else
                filterRun(voice, slot, knobs, voice.stepFilterPitch, voice.outL, voice.outR, voice.bufCount, from, to,
                          false, voice.stepChannels, voice.stepLevelHint);
        }
        if (ladders.count > 0)
            Ladder::processStereoGroup(ladders.module, ladders.knobs, ladders.pitch, sampleRate, ladders.left,
                                       ladders.right, ladders.count, controlStep, from, to, false, ladders.hint);
        if (throats.count > 0)
            VowelThroat::processGroup(throats.module, throats.knobs, sampleRate, throats.left, throats.right,
                                      throats.channels, throats.count, controlStep, from, to, false);
    }
}

// Mono voices' right channel, envelope coefficients, velocity curve and level.
void Engine::voiceBack(Voice& voice)
{
    const int n = voice.bufCount;
    const int channels = voice.stepChannels;
    const double volumeSum = voice.stepVolumeSum;

    // 17. Mono voices.
    if (channels == 1)
        std::memcpy(voice.outR, voice.outL, sizeof(float) * (size_t) n);

    // 18.
    voice.attackCoef = attackCoef;
    voice.decayCoef = decayCoef;
    voice.releaseCoef = releaseCoef;
    voice.sustainLevel = sustainLevel;

    // 19. Velocity curve.
    if (!(voice.velocity == voice.velocitySeen))
    {
        // Worked out again just when the velocity has changed: 0.5 gives 0.25.
        voice.velocityCurve = (double) voice.velocity * (double) voice.velocity;
        voice.velocitySeen = voice.velocity;
    }

    // 20. Level.
    const double volume = 1.0 + volumeSum;
    // Limits the factor to 0..2. A NaN sum fails the first comparison and gives 0, so it silences
    // the voice instead of reaching the output.
    const double volumeFactor = volume > 0.0 ? (volume < 2.0 ? volume : 2.0) : 0.0;
    const double ampVel = (double) params.ampVel;
    // ampVel blends from no velocity response (0) to the full squared curve (1). With ampVel 0.5,
    // velocity 0.5 and a volume factor of 1: 0.5 * 0.25 + 0.5 = 0.625, times 0.3 is 0.1875.
    const double level = volumeFactor * (ampVel * voice.velocityCurve + 1.0 - ampVel) * 0.3;

    // 21. (bufCount was set with the buffer, in voiceFront.)
    voice.levelFrom = voice.lastLevel >= 0.0 ? voice.lastLevel : level;
    // The ramp of this step ends where the next one starts, which keeps the level continuous
    // across steps. After a fresh start lastLevel is negative, so both ends are equal and the
    // first step has no ramp.
    voice.levelTo = level;
    voice.lastLevel = level;
}
} // namespace velt
