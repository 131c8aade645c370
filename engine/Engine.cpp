#include "engine/Engine.h"
#include "engine/Lanes.h"
#include "engine/specs/ModuleSpecs.h"
#include "engine/tables/BlepTables.h"
#include "engine/tables/MothTables.h"
#include "engine/tables/SprockleSine.h"
#include "engine/tables/TanhTable.h"

#include <algorithm>
#include <cmath>

namespace velt
{
namespace
{
// The state one xorshift32 step turns into `s`.
uint32_t xorshiftBefore(uint32_t s)
{
    // undo s ^= s << 5
    uint32_t x = s;
    for (int i = 0; i < 7; ++i)
        x = s ^ (x << 5);
    // undo s ^= s >> 17
    x = x ^ (x >> 17);
    // undo s ^= s << 13
    x = x ^ (x << 13) ^ (x << 26);
    return x;
}

constexpr uint32_t sharedWobbleStates[3] = { 0xEDEB2919u, 0x8BBE5848u, 0x1532AFEBu };

// Seeds of the per-voice generators of the modules.
uint32_t seedFor(uint64_t serial, uint64_t k)
{
    Rng r;
    r.seedFromKey(generatorKey(serial, k));
    return r.state;
}

void restartSharedWobble(WobbleClock* shared)
{
    for (int m = 0; m < 3; ++m)
    {
        shared[m].rng.seed(sharedWobbleStates[m]);
        shared[m].phase = 0.0;
        shared[m].current = (double) Rng::bipolar(sharedWobbleStates[m]);
        shared[m].previous = (double) Rng::bipolar(xorshiftBefore(sharedWobbleStates[m]));
    }
}
} // namespace

Engine::Engine()
{
    restartSharedWobble(wobbleShared);
}

void Engine::prepare(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        rate = 48000.0; // no host passes such a rate; the memory sizes below need a positive one
    sampleRate = rate;

    lanePath(); // chosen here, off the audio thread
    BlepTables::get();
    LogCoshTable::get();
    RampIndex::get();
    MothTables::get();
    SprockleSine::get();
    TanhTable::get();

    envRateSeen = ampASeen = ampDSeen = ampSSeen = ampRSeen = std::numeric_limits<double>::quiet_NaN();

    for (int e = 0; e < 3; ++e)
    {
        chorus[e].prepare(rate);
        cave[e].prepare(rate);
        dripple[e].prepare(rate);
    }
    wireLength = (int32_t) std::ceil(rate / 20.0) + 8;
    wireMemory.assign((size_t) engineVoices * 3 * (size_t) wireLength, 0.0f);
    combLength = (int32_t) std::ceil(rate / 20.0) + 8;
    combMemory.assign((size_t) engineVoices * 2 * 2 * (size_t) combLength, 0.0f);

    hissTables.build(rate);

    slotRng.seed(0x2545F491u);
    noteRng.seed(0x9E3779B9u);

    dcCoef = std::exp(-2.0 * M_PI * 5.0 / rate);

    reset();
    posInStep = controlStep;
}

void Engine::applyParams(const EngineParams& p)
{
    if (p.mode != params.mode && !snapPending)
        releaseAll();

    // A refade is dropped when the first snapshot after the state change leaves the slot as it
    // was. Only that first snapshot is compared: later blocks of the fade-out see the new settings
    // already copied and would drop every refade that runs longer than one block.
    for (int slot = 9; slot < engineSlots; ++slot)
    {
        if (!refade[slot])
        {
            refadeCompared[slot] = false;
            continue;
        }
        if (refadeCompared[slot])
            continue;
        refadeCompared[slot] = true;
        if (p.type[slot] != params.type[slot])
            continue;
        bool same = true;
        for (int k = 0; k < engineKnobs; ++k)
            same = same && p.knob[slot][k] == params.knob[slot][k];
        if (same)
            refade[slot] = false;
    }

    params = p;
    for (int slot = 0; slot < engineSlots; ++slot)
    {
        const int t = params.type[slot];
        if (t <= 0 || t > moduleCount(slotFamily[slot]))
            params.type[slot] = 0;
    }

    if (snapPending)
    {
        for (int slot = 0; slot < engineSlots; ++slot)
        {
            fade[slot] = 1.0;
            runningType[slot] = params.type[slot];
            for (int k = 0; k < engineKnobs; ++k)
                smoothKnob[slot][k] = params.knob[slot][k];
        }
        inputGain = std::pow(10.0, (double) params.inputDb / 20.0);
        outputGain = params.outputDb <= -60.0f ? 0.0 : std::pow(10.0, (double) params.outputDb / 20.0);
        snapPending = false;
    }
}

void Engine::releaseVoice(Voice& voice)
{
    voice.held = false;
    voice.sustained = false;
    if (voice.envStage != 0)
        voice.envStage = 3;
}

void Engine::releaseAll()
{
    noteCount = 0;
    for (Voice& voice : voices)
    {
        voice.pendingNote = -1;
        releaseVoice(voice);
    }
}

void Engine::sustainOff()
{
    sustain = false;
    for (Voice& voice : voices)
    {
        if (voice.sustained)
            releaseVoice(voice);
    }
}

// The string's noise generator (and its excitation at the next call) and the Hiss Box pair of
// one source slot, from the voice's note serial.
void Engine::seedSourceGenerators(Voice& voice, int sourceSlot)
{
    voice.wirePit[sourceSlot].rng = seedFor(voice.serial, (uint64_t) sourceSlot + 1);
    voice.wirePit[sourceSlot].excitePending = true;
    const uint32_t seed = seedFor(voice.serial, (uint64_t) sourceSlot + 17);
    voice.hissBox[sourceSlot].rng = seed;
    const uint32_t second = seed ^ 0x6A09E667u;
    voice.hissBox[sourceSlot].dustRng = second == 0 ? 1u : second;
}

void Engine::resetWireBlock(int voiceIndex, int slot)
{
    if (wireMemory.empty() || wireLength <= 0)
        return;
    float* block = wireMemory.data() + (size_t) (voiceIndex * 3 + slot) * (size_t) wireLength;
    std::fill(block, block + wireLength, 0.0f);
}

float* Engine::wireLine(Voice& voice, int slot)
{
    if (wireMemory.empty())
        return nullptr;
    return wireMemory.data() + (size_t) ((int) (&voice - voices) * 3 + slot) * (size_t) wireLength;
}

void Engine::resetCombBlock(int voiceIndex, int slot)
{
    if (combMemory.empty() || combLength <= 0)
        return;
    float* block = combMemory.data() + (size_t) ((voiceIndex * 2 + slot) * 2) * (size_t) combLength;
    std::fill(block, block + 2 * (size_t) combLength, 0.0f);
}

void Engine::resetSlot(int slot)
{
    if (slot < 0 || slot >= engineSlots)
        return;

    if (slot >= 9)
    {
        const int e = slot - 9;
        chorus[e].reset();
        cave[e].reset();
        dripple[e].reset();
        return;
    }

    for (int v = 0; v < engineVoices; ++v)
    {
        Voice& voice = voices[v];
        if (slot < 3)
        {
            voice.sawPit[slot] = SawPit{};
            voice.glassTable[slot] = GlassTable{};
            voice.twoCog[slot] = TwoCog{};
            voice.wirePit[slot] = WirePit{};
            if (runningType[slot] == 4)
                resetWireBlock(v, slot);
            voice.hissBox[slot] = HissBox{};
            seedSourceGenerators(voice, slot);
        }
        else if (slot == 3)
        {
            voice.kettleDrive = KettleDrive{};
            voice.folder = Folder{};
        }
        else if (slot < 6)
        {
            const int f = slot - 4;
            voice.slopValve[f] = SlopValve{};
            voice.ladder[f] = Ladder{};
            voice.vowelThroat[f] = VowelThroat{};
            voice.comb[f] = CombFilter{};
            if (runningType[slot] == 4)
                resetCombBlock(v, f);
        }
        else
        {
            const int m = slot - 6;
            voice.swingArm[m].restart((double) clampUnit(smoothKnob[slot][5]), slotRng.draw());
            voice.sagEnvelope[m] = SagEnvelope{};
            voice.modOut[m] = 0.0;
            voice.wobbleBox[m].reseed(generatorKey(voice.serial, (uint64_t) slot + 27));
            voice.fourStepPos[m] = 0.0;
        }
    }
}

void Engine::reset()
{
    for (Voice& voice : voices)
        voice = Voice{};
    // A non-finite sample may have reached the string and comb memories; nothing plays from them
    // until a note or a swap starts them afresh, so they are cleared here as well.
    std::fill(wireMemory.begin(), wireMemory.end(), 0.0f);
    std::fill(combMemory.begin(), combMemory.end(), 0.0f);

    for (int e = 0; e < 3; ++e)
    {
        chorus[e].reset();
        cave[e].reset();
        dripple[e].reset();
    }

    restartSharedWobble(wobbleShared);
    for (double& w : wobbleValue)
        w = 0.0;

    noteCount = 0;
    sustain = false;
    snapPending = true;
    for (bool& r : refade)
        r = false;
    lastNote = -1.0;
    dcInL = dcInR = dcOutL = dcOutR = 0.0;
    for (int i = 0; i < controlStep; ++i)
        busL[i] = busR[i] = 0.0f;

    // What a reset otherwise keeps must not carry a non-finite value into the next notes: the free
    // Swing Arm phases, the rate and envelope caches, the gains and the smoothed knobs.
    for (int m = 0; m < 3; ++m)
    {
        if (!std::isfinite(swingPhase[m]))
            swingPhase[m] = 0.0;
        swingRate[m].invalidate();
        wobbleRate[m].invalidate();
    }
    envRateSeen = ampASeen = ampDSeen = ampSSeen = ampRSeen = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(attackCoef) || !std::isfinite(decayCoef) || !std::isfinite(releaseCoef)
        || !std::isfinite(sustainLevel))
    {
        attackCoef = 1.0;
        decayCoef = releaseCoef = 0.0;
        sustainLevel = 1.0;
    }
    inputDbSeen = outputDbSeen = std::numeric_limits<float>::quiet_NaN();
    if (!std::isfinite(inputGain) || !std::isfinite(inputGainFrom))
        inputGain = inputGainFrom = 1.0;
    if (!std::isfinite(outputGain) || !std::isfinite(outputGainFrom))
        outputGain = outputGainFrom = 1.0;
    for (auto& slotKnobs : smoothKnob)
        for (float& k : slotKnobs)
            if (!std::isfinite(k))
                k = 0.0f;
}

void Engine::render(float* left, float* right, int n)
{
    int done = 0;
    while (done < n)
    {
        if (posInStep >= controlStep)
        {
            beginStep();
            posInStep = 0;
        }
        const int chunk = std::min(controlStep - posInStep, n - done);
        renderRange(left + done, right != nullptr ? right + done : nullptr, posInStep, chunk);
        posInStep += chunk;
        done += chunk;
    }
}
} // namespace velt
