/*
 * Drives an engine from an editable parameter snapshot. The setters change only the snapshot;
 * apply() hands it to the engine, and render() does so before each block, so an edit between
 * renders is heard from the next one on.
 */
#include "support/EngineHarness.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cmath>

namespace murktest
{
void StereoBuffer::append(const StereoBuffer& more)
{
    left.insert(left.end(), more.left.begin(), more.left.end());
    right.insert(right.end(), more.right.begin(), more.right.end());
}

EngineHarness::EngineHarness(double rate) : sampleRate(rate), engineStore(std::make_unique<velt::Engine>())
{
    engineStore->prepare(rate);
    apply();
}

void EngineHarness::setModule(int slot, int type)
{
    params.type[slot] = type;
    // A type without a spec gets zeros, so no knob values of the previous module linger in the
    // slot.
    const velt::ModuleSpec* spec = velt::moduleSpec(velt::slotFamily[slot], type);
    for (int k = 0; k < velt::maxKnobs; ++k)
        params.knob[slot][k] = spec != nullptr ? (float) spec->knobs[k].def : 0.0f;
}

void EngineHarness::setKnob(int slot, int knob, float normalised) { params.knob[slot][knob] = normalised; }

void EngineHarness::setRoute(int index, int source, int destination, float depth)
{
    params.route[index].source = source;
    params.route[index].destination = destination;
    params.route[index].depth = depth;
}

void EngineHarness::apply() { engineStore->applyParams(params); }

void EngineHarness::snap()
{
    // Set before apply(), so that this very hand-over finds the flag.
    engineStore->snapPending = true;
    apply();
}

void EngineHarness::noteOn(int note, float velocity) { engineStore->noteOn(note, velocity); }

void EngineHarness::noteOff(int note) { engineStore->noteOff(note); }

void EngineHarness::renderInto(float* left, float* right, int count) { engineStore->render(left, right, count); }

StereoBuffer EngineHarness::render(int count, int blockSize)
{
    StereoBuffer out;
    // A negative count gives empty buffers; cast unclamped it would become a huge size.
    out.left.assign((std::size_t) std::max(count, 0), 0.0f);
    out.right.assign((std::size_t) std::max(count, 0), 0.0f);
    int done = 0;
    while (done < count)
    {
        // The last block is cut short: 1200 samples at 512 render as 512, 512 and 176. The block
        // size must be above zero, or the loop makes no progress.
        const int n = std::min(blockSize, count - done);
        apply();
        renderInto(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

StereoBuffer EngineHarness::playNote(int note, float velocity, int holdSamples, int releaseSamples)
{
    // Handed over before the note on, so the note starts with the current snapshot and not the
    // last one applied.
    apply();
    noteOn(note, velocity);
    StereoBuffer out = render(holdSamples);
    noteOff(note);
    out.append(render(releaseSamples));
    return out;
}

// Rounds to nearest: 0.0001 s at 48000 is 4.8 and gives 5 samples, where truncation would give 4.
int EngineHarness::samples(double seconds) const { return (int) std::lround(seconds * sampleRate); }

void useSawRack(EngineHarness& h)
{
    for (int slot = 0; slot < velt::slotCount; ++slot)
        h.setModule(slot, 0);
    h.setModule(0, 1);
    h.setKnob(0, 7, 1.0f);
}
} // namespace murktest
