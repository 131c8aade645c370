#pragma once
#include "engine/Rng.h"
#include "engine/effects/Cave.h"
#include "engine/effects/DripDelay.h"
#include "engine/effects/TinChorus.h"
#include "engine/filters/CombFilter.h"
#include "engine/filters/Ladder.h"
#include "engine/filters/SlopValve.h"
#include "engine/filters/VowelThroat.h"
#include "engine/modulators/FourStep.h"
#include "engine/modulators/ModRate.h"
#include "engine/modulators/SagEnvelope.h"
#include "engine/modulators/SwingArm.h"
#include "engine/modulators/WobbleBox.h"
#include "engine/shapers/Folder.h"
#include "engine/shapers/KettleDrive.h"
#include "engine/sources/GlassTable.h"
#include "engine/sources/HissBox.h"
#include "engine/sources/SawPit.h"
#include "engine/sources/TwoCog.h"
#include "engine/sources/WirePit.h"
#include "engine/tables/HissTables.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace velt
{
constexpr int engineSlots = 12;
constexpr int engineKnobs = 8;
constexpr int engineRoutes = 16;
constexpr int engineVoices = 16;
constexpr int controlStep = 32;

// One modulation route: source 0 none, 1..3 Mod 1..3, 4 Amp Env, 5 Velocity, 6 Key, 7 Mod Wheel,
// 8 Aftertouch, 9 Random; destination 0 none, 1..96 slot * 8 + knob + 1, 97 Pitch, 98 Volume.
struct Route
{
    int32_t source = 0;
    int32_t destination = 0;
    float depth = 0.0f;
};

// The requested state of the whole rack, handed over by the processor at every block.
struct EngineParams
{
    int32_t type[engineSlots] = {};
    float knob[engineSlots][engineKnobs] = {};
    Route route[engineRoutes] = {};
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    int32_t mode = 0; // 0 Poly, 1 Mono, 2 Legato
    int32_t voices = 8;
    float glideMs = 0.0f;
    int32_t bend = 2;
    int32_t filterRouting = 0; // 0 serial, 1 parallel
    float ampA = 5.0f;
    float ampD = 300.0f;
    float ampS = 0.8f;
    float ampR = 250.0f;
    float ampVel = 0.5f;
    double bpm = 120.0;
};

// One voice: its note, its amp envelope and the state of every module any slot could run.
struct Voice
{
    bool active = false;
    bool held = false;
    bool sustained = false;
    int32_t note = -1;
    float velocity = 0.0f;
    float random = 0.0f;
    double drift = 0.0;
    double pitch = 60.0;
    uint64_t serial = 0;
    double slideMs = 0.0;
    bool stealPending = false;
    int32_t pendingNote = -1;
    float pendingVelocity = 0.0f;
    bool everPlayed = false;
    double stealFade = 1.0;
    double lastLevel = -1.0;
    // Cache of velocity squared; NaN (no velocity can equal it) forces a recomputation.
    float velocitySeen = std::numeric_limits<float>::quiet_NaN();
    double velocityCurve = 0.0;
    float outL[controlStep] = {};
    float outR[controlStep] = {};
    int32_t bufStart = 0;
    int32_t bufCount = 0;
    double levelFrom = 0.0;
    double levelTo = 0.0;
    bool needsBegin = false;
    int32_t envStage = 0; // 0 idle, 1 attack, 2 decay and sustain, 3 release
    double envLevel = 0.0;
    double attackCoef = 1.0;
    double decayCoef = 0.0;
    double releaseCoef = 0.0;
    double sustainLevel = 1.0;
    SawPit sawPit[3];
    GlassTable glassTable[3];
    TwoCog twoCog[3];
    SagEnvelope sagEnvelope[3];
    KettleDrive kettleDrive;
    SlopValve slopValve[2];
    Ladder ladder[2];
    SwingArm swingArm[3];
    double modOut[3] = {};
    WirePit wirePit[3];
    HissBox hissBox[3];
    Folder folder;
    VowelThroat vowelThroat[2];
    CombFilter comb[2];
    WobbleBox wobbleBox[3];
    double fourStepPos[3] = {};
    // Handed from the first stage of a step's rendering to the sources, the shaper, the filters
    // and the level stage: the routed knobs of the sound modules' bays (0 to 5) and the pitches.
    float stepKnobs[6][engineKnobs] = {};
    double stepSourcePitch = 60.0;
    double stepFilterPitch = 60.0;
    double stepLevelHint = 0.0;
    double stepVolumeSum = 0.0;
    int32_t stepChannels = 1;
};

// The synth engine: sixteen voices, the twelve-slot rack with its swap fades, the modulation
// routes, the three effect slots and the output stage. Rendered in control steps of 32 samples.
struct Engine
{
    std::vector<float> wireMemory;
    std::vector<float> combMemory;
    int32_t wireLength = 0;
    int32_t combLength = 0;
    HissTables hissTables;
    WobbleClock wobbleShared[3];
    RateCache wobbleRate[3];
    double wobbleValue[3] = {};
    double sampleRate = 48000.0;
    int32_t posInStep = controlStep;
    double inputGainFrom = 1.0;
    double outputGainFrom = 1.0;
    int32_t fxTypeNow[3] = {};
    EngineParams params;
    int32_t runningType[engineSlots] = {};
    double fade[engineSlots] = {};
    float fadeFrom[engineSlots] = {};
    float fadeTo[engineSlots] = {};
    float smoothKnob[engineSlots][engineKnobs] = {};
    double swingPhase[3] = {};
    RateCache swingRate[3];
    // Library results the voices share when their inputs are equal: each Swing Arm slot's sine and
    // the glide's step.
    LastResult swingSine[3];
    LastResult glideStep;
    TinChorus chorus[3];
    qzfx::CaveCore cave[3];
    qzfx::DrippleCore dripple[3];
    Voice voices[engineVoices];
    int32_t noteStack[16] = {};
    int32_t noteCount = 0;
    bool sustain = false;
    bool snapPending = true;
    bool refade[engineSlots] = {};
    double lastNote = -1.0;
    double inputGain = 1.0;
    double outputGain = 1.0;
    float pitchWheel = 0.0f;
    float modWheel = 0.0f;
    float aftertouch = 0.0f;
    uint64_t serialCount = 0;
    std::atomic<float> sourceValues[10] = {};
    Rng slotRng;
    Rng noteRng;
    double attackCoef = 1.0;
    double decayCoef = 0.0;
    double releaseCoef = 0.0;
    double sustainLevel = 1.0;
    // Inputs the envelope coefficients were computed from; NaN: not computed yet.
    double envRateSeen = std::numeric_limits<double>::quiet_NaN();
    double ampASeen = std::numeric_limits<double>::quiet_NaN();
    double ampDSeen = std::numeric_limits<double>::quiet_NaN();
    double ampSSeen = std::numeric_limits<double>::quiet_NaN();
    double ampRSeen = std::numeric_limits<double>::quiet_NaN();
    // Decibel values the gain targets were computed from; NaN: not computed yet.
    float inputDbSeen = std::numeric_limits<float>::quiet_NaN();
    float outputDbSeen = std::numeric_limits<float>::quiet_NaN();
    double inputGainTarget = 1.0;
    double outputGainTarget = 1.0;
    float busL[controlStep] = {};
    float busR[controlStep] = {};
    double dcCoef = 0.0;
    double dcInL = 0.0, dcInR = 0.0, dcOutL = 0.0, dcOutR = 0.0;
    // Per-step size of the linear gain ramps: the distance to the target when it was set, times
    // the step's share of 20 ms.
    double inputGainStep = 0.0;
    double outputGainStep = 0.0;
    // Whether a set refade flag has been compared with a snapshot yet (see applyParams).
    bool refadeCompared[engineSlots] = {};

    // The routes that act (source 1..9, finite non-zero depth), gathered from the snapshot before
    // voices begin a step, in route order: into the modulators' knobs, into the sound modules'
    // knobs, into Pitch and into Volume. A knob route holds its bay and knob; the others only use
    // source and depth.
    struct LiveRoute
    {
        int32_t slot = 0;
        int32_t knob = 0;
        int32_t source = 0;
        float depth = 0.0f;
    };
    LiveRoute modRoutes[engineRoutes] = {};
    LiveRoute soundRoutes[engineRoutes] = {};
    LiveRoute pitchRoutes[engineRoutes] = {};
    LiveRoute volumeRoutes[engineRoutes] = {};
    int32_t modRouteCount = 0;
    int32_t soundRouteCount = 0;
    int32_t pitchRouteCount = 0;
    int32_t volumeRouteCount = 0;

    Engine();
    ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Set-up (off the audio thread) -------------------------------------------------------
    // The engine's side of the processor's preparation for a sample rate: builds the shared tables,
    // sizes the string and comb memories, builds the noise tables, prepares the effect slots, seeds
    // the generators, sets the DC blocker, clears the envelope cache, resets and starts a new
    // control step. Allocates.
    void prepare(double rate);

    // --- Audio thread --------------------------------------------------------------------------
    // Hands over one parameter snapshot: a voice-mode change releases every voice (outside a snap),
    // effect refade flags whose slot did not change are dropped, the snapshot is copied, module
    // types outside their family become blank, and a pending snap takes the rack at once.
    void applyParams(const EngineParams& p);

    // Releases every voice and forgets the held keys (mode change, all notes off).
    void releaseAll();

    // The sustain pedal went up: sustained voices are released.
    void sustainOff();

    void reset();
    void resetSlot(int slot);

    void noteOn(int note, float velocity);
    void noteOff(int note);
    // Silences a note at once with the steal fade, held or not (note -1: every note).
    void chokeNote(int note);
    void startVoice(Voice& voice, int note, float velocity, bool keepState, bool poly);

    void beginStep();
    void renderRange(float* left, float* right, int start, int count);
    void voiceBegin(Voice& voice, int start, int count);
    bool filterRun(Voice& voice, int filterSlot, const float* knobs, double pitch, float* left, float* right,
                   int count, float fadeFrom, float fadeTo, bool wetOnly, int channels, double levelHint);

    // Renders n samples through the control-step loop (beginStep when a step is due, then pieces of
    // at most one step). The sequencer drives the same loop with its own cuts.
    void render(float* left, float* right, int n);

private:
    void releaseVoice(Voice& voice);
    void legatoFilterReset(Voice& voice);
    void seedSourceGenerators(Voice& voice, int sourceSlot);
    void resetWireBlock(int voiceIndex, int slot);
    // The string memory of a voice's source bay (null when there is none).
    float* wireLine(Voice& voice, int slot);
    void resetCombBlock(int voiceIndex, int slot);
    void advanceSharedClocks();
    void updateGains();
    void updateEnvelopeCoefficients();
    void setupEffects();
    // voiceBegin in its stages; the control step runs each stage for all voices in turn so that the
    // voices' sources, shapers and filters can run side by side.
    bool voiceFront(Voice& voice, int start, int count);
    void sourceVoices(Voice* const* ready, int count);
    void shaperVoices(Voice* const* ready, int count);
    void voiceFilters(Voice& voice);
    void voiceBack(Voice& voice);
    void filterVoices(Voice* const* ready, int count);
    void writeOutput(float* left, float* right, int start, int count);
    void gatherRoutes();
    static void applyRoutes(const double* v, const LiveRoute* routes, int count, float (*knobs)[engineKnobs],
                            int firstSlot);
    double routedSwingPhase(const Voice& voice, int modSlot) const;
};

// The key of a per-voice generator: note serial s and generator number k.
inline uint64_t generatorKey(uint64_t serial, uint64_t k)
{
    return serial * 0x9E3779B97F4A7C15ull + k * 0xBF58476D1CE4E5B9ull;
}
} // namespace velt
