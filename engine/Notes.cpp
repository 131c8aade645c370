/*
 * Turns key events into voice state. In mode 0 a note restarts the voice already playing it, else
 * takes an idle one, else waits on a stolen voice until voiceFront finds that voice's fade at zero
 * and calls startVoice. In the other modes voices[0] plays alone, and noteStack keeps the keys
 * that are down, newest last, so that a release can fall back to the key before. Both ways share
 * startVoice, whose draws from noteRng and whose serial depend on the order of the calls.
 */
#include "engine/Engine.h"
#include "engine/specs/ModuleSpecs.h"

namespace velt
{
namespace
{
// Compacts in place: the entries that stay slide down in their order, oldest first. Removing 64
// from {60, 64, 67} gives {60, 67}; a note that is not there changes nothing.
void removeFromStack(int32_t* stack, int32_t& count, int note)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (stack[i] != note)
            stack[kept++] = stack[i];
    count = kept;
}

void pushOnStack(int32_t* stack, int32_t& count, int note)
{
    removeFromStack(stack, count, note);
    if (count >= 16)
    {
        // With 16 keys stacked the oldest falls off the bottom and the new note takes index 15. A
        // later release can no longer fall back to the dropped key.
        for (int i = 1; i < 16; ++i)
            stack[i - 1] = stack[i];
        count = 15;
    }
    stack[count++] = note;
}

// Unison start phases: seven random phases when the knob gives two copies or more, else all 0.
template <typename Record>
void startUnison(Record& record, const KnobSpec& unisonKnob, float knobValue, Rng& rng)
{
    // Phases are drawn just for two copies or more, so the knob also decides which values the
    // later draws from noteRng return. A draw of -0.5 becomes phase 0.25.
    record = Record{};
    if (knobPhysical(unisonKnob, (double) knobValue) >= 2.0)
        for (double& p : record.phase)
            p = (double) rng.draw() * 0.5 + 0.5;
}
} // namespace

void Engine::legatoFilterReset(Voice& voice)
{
    for (int f = 0; f < 2; ++f)
    {
        const int t = runningType[4 + f];
        if (t == 3)
        {
            voice.vowelThroat[f].powIn = 0.0;
            voice.vowelThroat[f].powOut = 0.0;
            voice.vowelThroat[f].fastCalls = -1;
        }
        else if (t == 4)
        {
            voice.comb[f].powIn = 0.0;
            voice.comb[f].powOut = 0.0;
            voice.comb[f].fastCalls = -1;
        }
    }
}

void Engine::noteOn(int note, float velocity)
{
    velocity = clampUnit(velocity); // a velocity outside 0..1 (or NaN) never reaches the level
    if (params.mode == 0)
    {
        const int n = params.voices < 1 ? 1 : (params.voices > engineVoices ? engineVoices : params.voices);

        for (int i = 0; i < n; ++i)
        {
            Voice& voice = voices[i];
            if (voice.active && voice.note == note && !voice.stealPending)
            {
                startVoice(voice, note, velocity, true, true);
                return;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            if (!voices[i].active)
            {
                startVoice(voices[i], note, velocity, false, true);
                return;
            }
        }

        // Every usable voice sounds: steal among them, released keys first, then the oldest.
        int victim = -1;
        for (int i = 0; i < n; ++i)
        {
            const Voice& voice = voices[i];
            if (voice.stealPending || voice.held)
                continue;
            // The lowest serial is the oldest start. A note kept by the pedal still has held set
            // (see noteOff), so this first search spares it too: released voices 7 and 9 give 7,
            // even when a held one has 4.
            if (victim < 0 || voice.serial < voices[victim].serial)
                victim = i;
        }
        if (victim < 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const Voice& voice = voices[i];
                if (voice.stealPending)
                    continue;
                if (victim < 0 || voice.serial < voices[victim].serial)
                    victim = i;
            }
        }
        // All usable voices already wait for a note, so voice 0 gives up its waiting note for this
        // one.
        if (victim < 0)
            victim = 0;

        Voice& voice = voices[victim];
        // Nothing starts here: the old note fades out first, and voice.note stays the old one
        // until voiceFront starts the pending note.
        voice.stealPending = true;
        voice.pendingNote = note;
        voice.pendingVelocity = velocity;
        return;
    }

    pushOnStack(noteStack, noteCount, note);
    Voice& voice = voices[0];
    if (!voice.active)
    {
        voice.held = true;
        voice.sustained = false;
        voice.note = note;
        voice.velocity = velocity;
        startVoice(voice, note, velocity, false, false);
    }
    else if (params.mode == 2 && voice.held)
    {
        // Legato changes the target note alone. Envelope, modulators and velocity run on, and
        // voiceFront moves the pitch from where it is now.
        voice.note = note;
        voice.held = true;
        voice.sustained = false;
        legatoFilterReset(voice);
    }
    else
    {
        if (params.mode == 1 && voice.held)
        {
            for (int s = 0; s < 3; ++s)
                if (runningType[s] == 4)
                    voice.wirePit[s].bowEnv = 0.0;
        }
        voice.held = true;
        voice.sustained = false;
        voice.note = note;
        voice.velocity = velocity;
        startVoice(voice, note, velocity, true, false);
    }
    // The legato branch relies on this line. It must come after startVoice, which reads the
    // previous note as the start of a glide.
    lastNote = note;
}

void Engine::noteOff(int note)
{
    auto release = [this, note](Voice& voice) {
        if (!voice.active || !voice.held || voice.note != note)
            return;
        // With the pedal down held stays true, so the envelope does not enter its release and
        // sagEnvelope still sees a held key.
        if (sustain)
            voice.sustained = true;
        else
        {
            voice.held = false;
            if (voice.envStage != 0)
                voice.envStage = 3;
        }
    };

    if (params.mode == 0)
    {
        for (Voice& voice : voices)
        {
            if (voice.stealPending && voice.pendingNote == note)
                voice.pendingNote = -1;
            release(voice);
        }
        return;
    }

    removeFromStack(noteStack, noteCount, note);
    Voice& voice = voices[0];
    if (voice.note != note)
        return;
    if (noteCount > 0)
    {
        // Falls back without a restart: releasing 67 from {60, 64, 67} plays 64 with the velocity
        // and envelope already running.
        const int back = noteStack[noteCount - 1];
        voice.note = back;
        legatoFilterReset(voice);
        lastNote = back;
        return;
    }
    release(voice);
}

void Engine::chokeNote(int note)
{
    const bool every = note < 0;
    if (every)
        noteCount = 0;
    else
        removeFromStack(noteStack, noteCount, note);
    for (Voice& voice : voices)
    {
        // A steal waiting to start the choked note leaves its voice idle instead.
        if (voice.stealPending && (every || voice.pendingNote == note))
            voice.pendingNote = -1;
        if (!voice.active || !(every || voice.note == note))
            continue;
        voice.held = false;
        voice.sustained = false;
        // A voice already being stolen keeps its pending note if that is a different one: choking
        // the old note must not cancel the note waiting behind it.
        if (!voice.stealPending)
        {
            voice.stealPending = true;
            voice.pendingNote = -1;
        }
    }
}

void Engine::startVoice(Voice& voice, int note, float velocity, bool keepState, bool poly)
{
    const int voiceIndex = (int) (&voice - voices);
    const bool wasActive = voice.active;
    // keepState counts just for a sounding voice; an idle one starts from the initial state
    // whatever the caller asks.
    const bool fresh = !(wasActive && keepState);

    // 1. Where a glide starts from.
    double glideFrom;
    // Negative means no glide. With poly a voice glides from its own last pitch, so its first note
    // starts on pitch; otherwise the glide starts from the last note played.
    if (poly)
        glideFrom = voice.everPlayed ? voice.pitch : -1.0;
    else
        glideFrom = lastNote;
    voice.everPlayed = true;

    // 2.
    voice.needsBegin = fresh;

    // 3.
    voice.note = note;
    voice.active = true;
    voice.held = true;
    voice.sustained = false;
    voice.stealPending = false;
    voice.pendingNote = -1;
    voice.slideMs = 0.0;
    voice.velocity = velocity;
    voice.stealFade = 1.0;
    // The serial ranks voices by age for stealing and seeds the generators of step 8, so a
    // restarted voice counts as the youngest.
    voice.serial = ++serialCount;

    // 4.
    voice.random = noteRng.draw();
    voice.drift = (double) noteRng.draw() * 3.0 / 100.0;

    // 5.
    voice.pitch = (params.glideMs > 0.0f && glideFrom >= 0.0) ? glideFrom : (double) note;
    lastNote = note;

    // 6. Fresh start: the sound modules from their initial state.
    if (fresh)
    {
        voice.envLevel = 0.0;
        // Negative marks that there is no earlier level, so voiceBack starts at the new level
        // instead of ramping from the previous note's.
        voice.lastLevel = -1.0;
        for (int s = 0; s < 3; ++s)
        {
            switch (runningType[s])
            {
                case 2: startUnison(voice.glassTable[s], mothpaneSpec().knobs[6], smoothKnob[s][6], noteRng); break;
                case 3: voice.twoCog[s] = TwoCog{}; break;
                default: startUnison(voice.sawPit[s], grubwellSpec().knobs[4], smoothKnob[s][4], noteRng); break;
            }
        }
        voice.kettleDrive = KettleDrive{};
        voice.folder = Folder{};
        for (int f = 0; f < 2; ++f)
        {
            voice.slopValve[f] = SlopValve{};
            voice.ladder[f] = Ladder{};
            voice.vowelThroat[f] = VowelThroat{};
        }
        for (int s = 0; s < 3; ++s)
            voice.hissBox[s] = HissBox{};
        for (int s = 0; s < 3; ++s)
        {
            if (runningType[s] == 4)
            {
                voice.wirePit[s] = WirePit{};
                resetWireBlock(voiceIndex, s);
            }
        }
        for (int f = 0; f < 2; ++f)
        {
            if (runningType[4 + f] == 4)
            {
                voice.comb[f] = CombFilter{};
                resetCombBlock(voiceIndex, f);
            }
        }
    }

    // 7. Every start: the modulators restart.
    for (double& m : voice.modOut)
        m = 0.0;
    for (TwoCog& cog : voice.twoCog)
        cog.envelope = 1.0;
    for (int m = 0; m < 3; ++m)
    {
        // The phase reads velocity, note, random and envLevel, so all four must be set by now. The
        // draw is taken whatever type the slot runs, which keeps the noteRng sequence independent
        // of the modulator types.
        voice.swingArm[m].restart(routedSwingPhase(voice, m), noteRng.draw());
        voice.sagEnvelope[m].retrigger();
    }

    // 8. Per-voice generators from the serial.
    for (int s = 0; s < 3; ++s)
        seedSourceGenerators(voice, s);
    for (int m = 0; m < 3; ++m)
    {
        voice.wobbleBox[m].reseed(generatorKey(voice.serial, (uint64_t) (6 + m) + 27));
        voice.fourStepPos[m] = 0.0;
    }

    // 9.
    voice.envStage = 1;
}

double Engine::routedSwingPhase(const Voice& voice, int modSlot) const
{
    const int slot = 6 + modSlot;
    // Destinations count from 1, slot by slot. With 8 knobs a slot, modSlot 1 gives 7 * 8 + 5 + 1
    // = 62, which gatherRoutes splits back into slot 7, knob 5.
    const int destination = slot * engineKnobs + 5 + 1;
    const double v[10] = { 0.0,
                           0.0,
                           0.0,
                           0.0,
                           voice.envLevel,
                           (double) voice.velocity,
                           ((double) voice.note - 60.0) / 60.0,
                           (double) modWheel,
                           (double) aftertouch,
                           (double) voice.random };
    float knob = clampUnit(smoothKnob[slot][5]);
    for (const Route& route : params.route)
    {
        if (route.destination != destination || route.source < 1 || route.source > 9 || route.depth == 0.0f
            || !std::isfinite(route.depth))
            continue;
        knob += (float) ((double) route.depth * v[route.source]);
    }
    return (double) clampUnit(knob);
}
} // namespace velt
