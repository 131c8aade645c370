#include "engine/effects/Cave.h"

#include "EffectDriver.h"

#include <gtest/gtest.h>

using efxtest::Knobs;
using efxtest::Stereo;

namespace
{
Knobs knobs(std::initializer_list<float> values)
{
    Knobs k;
    int i = 0;
    for (float v : values)
        k.value[i++] = v;
    return k;
}

// Noise through three settings, a reset before the last (the memories then refill), cut into pieces
// at `split`. The knob jumps make the Cave ramp its decay and glide its line delays.
template <typename Effect, typename Choose>
Stereo play(double rate, int split, const Knobs (&settings)[3], Choose choose)
{
    Effect fx;
    fx.prepare(rate);
    choose(fx);
    const size_t third = (size_t) (rate * 0.25) / 32 * 32;
    Stereo io(3 * third);
    io.left = efxtest::noise(io.size(), 0.8f, 3);
    io.right = efxtest::noise(io.size(), 0.8f, 4);
    efxtest::run(fx, io, settings[0], 120.0, 0, third, split);
    efxtest::run(fx, io, settings[1], 120.0, third, 2 * third, split);
    fx.reset();
    efxtest::run(fx, io, settings[2], 120.0, 2 * third, 3 * third, split);
    return io;
}

struct LaneCase
{
    double rate;
    int split;
};
// At 3 kHz the shortest line delays are shorter than a step and the diffusers shorter than a chunk.
const LaneCase laneCases[] = { { 3000.0, 5 }, { 11025.0, 0 }, { 44100.0, 7 }, { 48000.0, 0 }, { 96000.0, 19 } };
} // namespace

TEST(EffectLanes, CaveLinesGiveTheSameBitsInEveryLaneWidth)
{
    using Lanes = qzfx::CaveCore::Lanes;
    const Knobs settings[3] = { knobs({ 0.3f, 0.2f, 0.1f, 0.6f }), knobs({ 1.0f, 0.9f, 0.8f, 1.0f }),
                                knobs({ 0.0f, 0.0f, 1.0f, 0.3f }) };
    for (const auto& c : laneCases)
    {
        auto with = [&](Lanes lanes) {
            return play<qzfx::CaveCore>(c.rate, c.split, settings, [lanes](qzfx::CaveCore& fx) { fx.lanes = lanes; });
        };
        const Stereo single = with(Lanes::single);
        for (Lanes lanes : { Lanes::pairs, Lanes::best })
        {
            const Stereo out = with(lanes);
            EXPECT_TRUE(efxtest::bitIdentical(out.left, single.left)) << c.rate << " lanes " << (int) lanes;
            EXPECT_TRUE(efxtest::bitIdentical(out.right, single.right)) << c.rate << " lanes " << (int) lanes;
        }
    }
}
