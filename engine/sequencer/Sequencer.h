#pragma once
#include "engine/Rng.h"

#include <cstdint>

namespace velt
{
struct Engine;

// The sequencer's per-block snapshot of its parameters.
struct SeqParams
{
    struct Step
    {
        bool on = true;     // the step plays
        int32_t pitch = 0;  // transposition in semitones, -24..24
        bool accent = false;
        bool slide = false; // the notes are held and glide into the next step that plays
    };

    bool on = false;
    int32_t rate = 3;    // index into seqRateBeats (3: 1/16)
    int32_t steps = 16;  // pattern length 1..16
    float swing = 0.0f;  // 0..1: odd steps start swing thirds of a step late
    float gate = 0.5f;   // 0.05..1 of the step length
    bool latch = false;
    int32_t arp = 0;     // 0 Off, 1 Played, 2 Up, 3 Down, 4 Up-Down, 5 Random
    Step step[16];
};

// Sixteen-step sequencer and arpeggiator. It plays the engine through noteOn/noteOff and renders it
// in pieces cut at the control steps and at its own step and gate-off times. All fields are public:
// the processor writes the tempo, the transport state and the key lists directly.
struct Sequencer
{
    static constexpr double noGate = 1e300; // gateOffAt when no release is pending

    double sampleRate = 48000.0;
    SeqParams params;
    double beatsPerSample = 120.0 / 60.0 / 48000.0;
    double beatPos = 0.0;       // beat position of the next sample to render
    double gateOffAt = noGate;  // beat at which the sounding notes are released
    int64_t nextStep = 0;       // absolute number of the next step to play
    int32_t stepPlaying = -1;   // pattern step last played (lamps)
    int32_t sounding[16] = {};
    int32_t soundingCount = 0;
    bool sliding = false;
    bool running = false;
    bool hostPlaying = false;
    int32_t held[16] = {};      // keys held, in the order of their last press
    int32_t heldCount = 0;
    int32_t latched[16] = {};   // the latched chord, in the order of the last press
    int32_t latchedCount = 0;
    Rng rng;
    int64_t arpCounter = 0;
    int32_t lastRandom = -1;

    // Takes the block's snapshot: on/off and latch-off transitions, clamping, and a new step grid
    // when the rate or swing changed.
    void setParams(Engine& engine, const SeqParams& p);

    // Renders `count` samples (right may be null for mono), playing the steps and gate-offs inside.
    void process(Engine& engine, float* left, float* right, int count);

    // Plays absolute step `index` at once.
    void playStep(Engine& engine, int64_t index);

    // Beat at which absolute step j starts on the current grid (rate and swing).
    double stepStart(int64_t j) const;

    // The first step that starts at or after `beat` (less 1e-9 beats) on the current grid; the
    // transport resynchronisation uses the same search.
    int64_t firstStepFrom(double beat) const;

    // Releases the notes the sequencer started (noteOff for each, then none sound).
    void releaseSounding(Engine& engine);

private:
    double stepLength() const;
    double effectiveBeatsPerSample() const;
    void renderSpan(Engine& engine, float* left, float* right, int from, int n);
    int buildNotes(const Engine& engine, const int32_t* list, int n, int transpose, int32_t* out);
    void slideInto(Engine& engine, const int32_t* notes, int m, float velocity);
};
} // namespace velt
