/*
 * Plays notes through a whole engine and checks that they sound at pitch and die to exact zero,
 * that a full reset drops the notes but keeps the rack, and that resetting one slot clears just
 * what belongs to it. The playing tests build a harness, fill the rack and snap it before the
 * first note, so no fade or smoothing blurs the result, then read the engine's own fields. The
 * last test plays nothing: it pins the buffer lengths, the coefficient and the seeds a new engine
 * starts with.
 */
#include "support/EngineHarness.h"
#include "support/Measure.h"
#include "engine/specs/ModuleSpecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using murktest::EngineHarness;

class EngineRates : public ::testing::TestWithParam<double>
{
};

TEST_P(EngineRates, SawNoteSoundsAndEndsAfterRelease)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.snap();
    // Level and pitch are read between 0.1 s and 0.3 s, past the attack and before the key-up. Key
    // 57 lies 12 semitones under 69, so it sounds at 440 / 2 = 220 Hz.
    const auto out = h.playNote(57, 1.0f, h.samples(0.3), h.samples(1.0));
    ASSERT_TRUE(murktest::allFinite(out.left));
    const std::size_t from = (std::size_t) h.samples(0.1), to = (std::size_t) h.samples(0.3);
    EXPECT_GT(murktest::rms(out.left, from, to), 0.02);
    EXPECT_NEAR(murktest::estimateFrequency(out.left, h.rate(), 50.0, 1000.0, from, to), 220.0, 2.0);
    // Release 250 ms (-40 dB at 250 ms, the 1e-5 end about 620 ms after the key-up).
    EXPECT_EQ(murktest::peak(out.left, out.size() - 1000), 0.0);
    EXPECT_FALSE(h.engine().voices[0].active);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineRates, ::testing::Values(44100.0, 48000.0, 96000.0));

namespace
{
// Every slot holds a module (the first of its family).
void fullRack(EngineHarness& h)
{
    for (int slot = 0; slot < velt::slotCount; ++slot)
        h.setModule(slot, 1);
}
} // namespace

TEST(EngineReset, KeepsTheRackAndSnapsItAtTheNextHandOver)
{
    EngineHarness h(48000.0);
    fullRack(h);
    h.snap();
    h.noteOn(60);
    h.noteOn(64);
    h.render(1024);
    h.params.type[0] = 3; // requested while the engine is reset: taken without a fade
    h.params.knob[1][0] = 0.9f;
    h.engine().reset();
    velt::Engine& e = h.engine();
    for (const velt::Voice& v : e.voices)
    {
        EXPECT_FALSE(v.active);
        EXPECT_FALSE(v.held);
        EXPECT_EQ(v.note, -1);
    }
    EXPECT_EQ(e.noteCount, 0);
    EXPECT_TRUE(e.snapPending);
    // Reset keeps the running types: the 3 asked for in slot 0 has not arrived yet and slot 0
    // still reports 1. It is the armed snap that lets the next apply take it in one go.
    for (int slot = 0; slot < velt::slotCount; ++slot)
        EXPECT_EQ(e.runningType[slot], 1) << slot;
    h.apply();
    EXPECT_EQ(e.runningType[0], 3);
    EXPECT_EQ(e.smoothKnob[1][0], 0.9f);
    for (int slot = 0; slot < velt::slotCount; ++slot)
        EXPECT_EQ(e.fade[slot], 1.0) << slot;
}

TEST(EngineReset, EffectSlotResetLeavesTheVoicesAlone)
{
    EngineHarness h(48000.0);
    fullRack(h);
    h.snap();
    h.noteOn(60);
    h.render(1000);
    velt::Engine& e = h.engine();
    std::vector<unsigned char> before(sizeof(velt::Voice) * 16);
    // The raw bytes of all 16 voices are compared, so a change in any field shows. Nothing may
    // render between this copy and the comparison.
    std::memcpy(before.data(), e.voices, before.size());
    e.resetSlot(9);
    EXPECT_EQ(std::memcmp(before.data(), e.voices, before.size()), 0);
}

TEST(EngineReset, SourceSlotResetClearsTheStringMemoryOfEveryVoice)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.setModule(1, 4); // Wire Pit in Source 2
    h.snap();
    for (int i = 0; i < 4; ++i)
        h.noteOn(48 + 5 * i, 1.0f);
    h.render(4096);
    velt::Engine& e = h.engine();
    // The string memory holds three blocks per voice, one for each source slot, so slot 1 of voice
    // 2 begins at (2 * 3 + 1) * 2408 = sample 16856 at 48 kHz. Absolute values are summed because
    // plain ones could cancel to zero in a block that still holds sound.
    auto blockEnergy = [&e](int v) {
        double sum = 0.0;
        const float* block = e.wireMemory.data() + (std::size_t) ((v * 3 + 1) * e.wireLength);
        for (int i = 0; i < e.wireLength; ++i)
            sum += std::fabs(block[i]);
        return sum;
    };
    for (int v = 0; v < 4; ++v)
        ASSERT_GT(blockEnergy(v), 0.0) << v;
    e.resetSlot(1);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(blockEnergy(v), 0.0) << v;
    // Besides emptying the memory, the reset must set this flag again in a voice that has already
    // been playing.
    EXPECT_TRUE(e.voices[0].wirePit[1].excitePending);
}

TEST(EngineReset, PreparedSizesFollowTheRate)
{
    const struct
    {
        double rate;
        // The lengths are a twentieth of a second plus 8 samples: 48000 / 20 + 8 = 2408.
        int length;
    } cases[] = { { 44100.0, 2213 }, { 48000.0, 2408 }, { 96000.0, 4808 } };
    for (const auto& c : cases)
    {
        EngineHarness h(c.rate);
        const velt::Engine& e = h.engine();
        EXPECT_EQ(e.wireLength, c.length);
        EXPECT_EQ(e.combLength, c.length);
        EXPECT_EQ(e.wireMemory.size(), (std::size_t) (48 * c.length));
        EXPECT_EQ(e.combMemory.size(), (std::size_t) (64 * c.length));
        EXPECT_EQ(e.dcCoef, std::exp(-2.0 * M_PI * 5.0 / c.rate));
        EXPECT_EQ(e.posInStep, 32);
        EXPECT_EQ(e.noteRng.state, 0x9E3779B9u);
        EXPECT_EQ(e.slotRng.state, 0x2545F491u);
    }
}
