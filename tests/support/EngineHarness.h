#pragma once
#include "engine/Engine.h"

#include <memory>
#include <vector>

// Renders the engine offline the way the processor drives it: prepared for a rate, handed a
// parameter snapshot, played by notes and rendered through the 32-sample control-step loop.
namespace murktest
{
struct StereoBuffer
{
    std::vector<float> left;
    std::vector<float> right;

    std::size_t size() const { return left.size(); }
    void append(const StereoBuffer& more);
};

class EngineHarness
{
public:
    // Prepares a fresh engine for `sampleRate` (memories sized, reset, snapped to `params`).
    explicit EngineHarness(double sampleRate = 48000.0);

    velt::Engine& engine() { return *engineStore; }
    // The snapshot handed over before every render; edit it, then render.
    velt::EngineParams params;

    // Puts module `type` (0 blank) into `slot` with its default knobs.
    void setModule(int slot, int type);
    void setKnob(int slot, int knob, float normalised);
    void setRoute(int index, int source, int destination, float depth);
    // Hands the snapshot over (the processor does so at every block; render() calls it too).
    void apply();
    // Takes the snapshot at once, without swap fades or smoothing (as after a reset).
    void snap();

    void noteOn(int note, float velocity = 0.8f);
    void noteOff(int note);

    // Hands the snapshot over and renders `samples` samples in blocks of `blockSize`.
    StereoBuffer render(int samples, int blockSize = 512);
    // Renders into caller buffers (right may be null for mono output), without allocating.
    void renderInto(float* left, float* right, int samples);

    // Note on, `holdSamples` rendered, note off, `releaseSamples` rendered.
    StereoBuffer playNote(int note, float velocity, int holdSamples, int releaseSamples);

    // Seconds to samples at the harness rate.
    int samples(double seconds) const;
    double rate() const { return sampleRate; }

private:
    double sampleRate;
    std::unique_ptr<velt::Engine> engineStore;
};

// The usual test rack: a Saw Pit (Level 1) in Source 1, everything else blank.
void useSawRack(EngineHarness& h);
} // namespace murktest
