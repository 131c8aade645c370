#include "support/AllocationCounter.h"
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include "EffectDriver.h"

#include <gtest/gtest.h>

// The three effects in the engine's effect slots (FX 1 to FX 3 are slots 9, 10 and 11).
using murktest::EngineHarness;

namespace
{
constexpr int fx1 = 9, fx2 = 10, fx3 = 11;

// A saw note of 0.1 s and 1 s of its release and echoes.
murktest::StereoBuffer playShortNote(EngineHarness& h)
{
    return h.playNote(57, 1.0f, h.samples(0.1), h.samples(1.0));
}

void useEchoRack(EngineHarness& h)
{
    murktest::useSawRack(h);
    h.setModule(fx1, 2);    // Drip Delay
    h.setKnob(fx1, 0, 0.6f); // 316 ms
    h.setKnob(fx1, 2, 0.9f); // long feedback
    h.setKnob(fx1, 5, 0.5f);
    h.snap();
}

class EffectSlotRates : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P(EffectSlotRates, AllThreeEffectsAtMixZeroLeaveTheMixUntouched)
{
    EngineHarness plain(GetParam());
    murktest::useSawRack(plain);
    plain.snap();
    const auto dry = playShortNote(plain);

    EngineHarness chain(GetParam());
    murktest::useSawRack(chain);
    chain.setModule(fx1, 1);
    chain.setKnob(fx1, 4, 0.0f);
    chain.setModule(fx2, 2);
    chain.setKnob(fx2, 5, 0.0f);
    chain.setModule(fx3, 3);
    chain.setKnob(fx3, 3, 0.0f);
    chain.snap();
    const auto out = playShortNote(chain);
    EXPECT_TRUE(efxtest::bitIdentical(out.left, dry.left));
    EXPECT_TRUE(efxtest::bitIdentical(out.right, dry.right));
}

TEST_P(EffectSlotRates, AllThreeEffectsPlayInSeries)
{
    EngineHarness chain(GetParam());
    murktest::useSawRack(chain);
    chain.setModule(fx1, 1);
    chain.setModule(fx2, 2);
    chain.setModule(fx3, 3);
    chain.snap();
    const auto out = playShortNote(chain);
    ASSERT_TRUE(murktest::allFinite(out.left));
    ASSERT_TRUE(murktest::allFinite(out.right));
    // Long after the voice has ended (about 0.72 s), echoes and reverb still sound.
    const auto tail = (std::size_t) chain.samples(0.9);
    EXPECT_GT(murktest::rms(out.left, tail), 1e-3);
    EXPECT_GT(murktest::rms(out.right, tail), 1e-3);
    EXPECT_FALSE(chain.engine().voices[0].active);
}

TEST_P(EffectSlotRates, ARefadeAfterAStateChangeClearsTheEchoes)
{
    // Without a refade the echoes of the note ring on.
    EngineHarness steady(GetParam());
    useEchoRack(steady);
    playShortNote(steady);
    const auto ringing = steady.render(steady.samples(0.8));

    // A state change that touched the slot: it fades out, is reset and fades in with the new knobs.
    EngineHarness changed(GetParam());
    useEchoRack(changed);
    playShortNote(changed);
    changed.setKnob(fx1, 5, 0.55f);
    changed.engine().refade[fx1] = true;
    // Host blocks much shorter than the 5 ms fade-out: the refade still runs through.
    const auto cleared = changed.render(changed.samples(0.8), 64);
    EXPECT_FALSE(changed.engine().refade[fx1]);
    const auto from = (std::size_t) changed.samples(0.05);
    EXPECT_GT(murktest::rms(ringing.left, from), 1e-3);
    EXPECT_LT(murktest::rms(cleared.left, from), 1e-3 * murktest::rms(ringing.left, from));

    // A state change that left the slot as it was: the refade is dropped and nothing is cut.
    EngineHarness same(GetParam());
    useEchoRack(same);
    playShortNote(same);
    same.engine().refade[fx1] = true;
    const auto kept = same.render(same.samples(0.8));
    EXPECT_TRUE(efxtest::bitIdentical(kept.left, ringing.left));
}

TEST(EffectSlots, RenderingTheEffectChainDoesNotAllocate)
{
    EngineHarness h(96000.0);
    murktest::useSawRack(h);
    h.setModule(fx1, 3);
    h.setModule(fx2, 1);
    h.setModule(fx3, 2);
    h.snap();
    std::vector<float> left(4096), right(4096);
    h.noteOn(60, 1.0f);
    murktest::AllocationScope scope;
    for (int i = 0; i < 20; ++i)
    {
        h.apply();
        h.renderInto(left.data(), right.data(), (int) left.size());
    }
    h.engine().refade[fx1] = h.engine().refade[fx2] = h.engine().refade[fx3] = true;
    h.setKnob(fx1, 0, 0.1f);
    h.setKnob(fx2, 0, 0.9f);
    h.setKnob(fx3, 0, 0.9f);
    for (int i = 0; i < 5; ++i)
    {
        h.apply();
        h.renderInto(left.data(), right.data(), (int) left.size());
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(murktest::allFinite(left));
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectSlotRates, ::testing::Values(44100.0, 96000.0));
