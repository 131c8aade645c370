/*
 * Follows notes through voice allocation: which voice is stolen, how the waiting note takes over
 * after a short fade, and how mono, legato and sustain change what a key-up does. Tests send keys
 * through the harness and then read the voices directly, often with no rendering in between, to
 * see a decision before audio moves the state on. Notes are usually spaced by whole control steps
 * so that their ages differ. Stage 1 of the envelope is the attack, 2 the held part after it and 3
 * the release.
 */
#include "support/EngineHarness.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

using murktest::EngineHarness;

namespace
{
std::size_t at(const EngineHarness& h, double seconds) { return (std::size_t) h.samples(seconds); }

double hzOf(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Renders whole control steps until at least `seconds` have passed.
void renderSteps(EngineHarness& h, double seconds)
{
    // Rounding up to whole steps keeps the engine on a step boundary: 20 ms at 44.1 kHz is 27.6
    // steps, so 28 are rendered.
    const int steps = (int) std::ceil(seconds * h.rate() / 32.0);
    h.render(steps * 32);
}

class PolyRates : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P(PolyRates, FifthNoteStealsTheOldestAfterAThreeMillisecondFade)
{
    EngineHarness h(GetParam());
    murktest::useSawRack(h);
    h.params.voices = 4;
    h.snap();
    // The 20 ms between the notes gives each voice its own age, with key 48 in voice 0 as the
    // oldest.
    const int notes[4] = { 48, 52, 55, 59 };
    for (int n : notes)
    {
        h.noteOn(n, 1.0f);
        renderSteps(h, 0.02);
    }
    velt::Engine& e = h.engine();
    h.noteOn(64, 1.0f);
    // Stealing happens in two stages. The voice keeps its old note and fades, while the new key
    // waits in pendingNote until the fade is over.
    EXPECT_TRUE(e.voices[0].stealPending);
    EXPECT_EQ(e.voices[0].note, 48);
    EXPECT_EQ(e.voices[0].pendingNote, 64);
    for (int v = 1; v < 16; ++v)
        EXPECT_FALSE(e.voices[v].stealPending) << v;

    // Keeps sounding the old note while the fade runs.
    const int fadeSamples = (int) std::ceil(0.003 * h.rate());
    // Stops two samples before the end of the fade, after 142 of 144 samples at 48 kHz, so the old
    // note must still be there, though much quieter at the end.
    const auto during = h.render(fadeSamples - 2, 1);
    EXPECT_EQ(e.voices[0].note, 48);
    EXPECT_TRUE(e.voices[0].stealPending);
    EXPECT_GT(e.voices[0].stealFade, 0.0);
    EXPECT_GT(murktest::rms(during.left), 0.01);

    // The fade ends, and the new note starts in the stolen voice at the next control step.
    renderSteps(h, 0.003);
    h.render(32);
    EXPECT_EQ(e.voices[0].note, 64);
    EXPECT_FALSE(e.voices[0].stealPending);
    EXPECT_TRUE(e.voices[0].active);
    // With the limit at four, the fifth note must not open another voice.
    for (int v = 4; v < 16; ++v)
        EXPECT_FALSE(e.voices[v].active) << v;

    // The new note is heard (its fundamental is present), the stolen one is gone.
    const auto after = h.render(h.samples(0.2));
    EXPECT_GT(murktest::toneMagnitude(after.left, h.rate(), hzOf(64), at(h, 0.05)), 0.005);
    // Key 48 has its fundamental at 130.8 Hz, below the 329.6 Hz of key 64, so no overtone of the
    // new note can be mistaken for the old one.
    EXPECT_LT(murktest::toneMagnitude(after.left, h.rate(), hzOf(48), at(h, 0.05)),
              0.1 * murktest::toneMagnitude(after.left, h.rate(), hzOf(64), at(h, 0.05)));
}

INSTANTIATE_TEST_SUITE_P(Rates, PolyRates, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(VoiceAllocation, ReleasedVoicesAreStolenBeforeOlderHeldOnes)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.voices = 3;
    // A release of two seconds keeps the released voices sounding, so no voice has become free
    // when key 67 arrives and one must be stolen.
    h.params.ampR = 2000.0f;
    h.snap();
    h.noteOn(60); // voice 0, oldest, held
    renderSteps(h, 0.01);
    h.noteOn(62); // voice 1
    renderSteps(h, 0.01);
    h.noteOn(64); // voice 2, released below
    renderSteps(h, 0.01);
    h.noteOff(62);
    h.noteOff(64);
    renderSteps(h, 0.01);
    // Voice 0 is the oldest but its key is still down. Going by age alone would cut off a note the
    // player is holding.
    h.noteOn(67);
    const velt::Engine& e = h.engine();
    EXPECT_FALSE(e.voices[0].stealPending);
    EXPECT_TRUE(e.voices[1].stealPending); // the older of the two released voices
    EXPECT_FALSE(e.voices[2].stealPending);
}

TEST(VoiceAllocation, StealsOnlyAmongTheVoicesInUse)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.voices = 4;
    h.params.ampR = 3000.0f;
    h.snap();
    // Eight voices sound, then the count drops to two: the notes above keep sounding.
    h.params.voices = 8;
    h.apply();
    for (int i = 0; i < 8; ++i)
        h.noteOn(60 + i);
    renderSteps(h, 0.01);
    for (int i = 0; i < 8; ++i)
        h.noteOff(60 + i);
    // Lowering the count does not stop voices 2 to 7. They ring out in their long release but can
    // no longer be chosen for new notes.
    h.params.voices = 2;
    renderSteps(h, 0.01);
    h.noteOn(80);
    const velt::Engine& e = h.engine();
    int pending = -1;
    // The loop keeps the highest pending index, so a result of 0 also proves that no other voice
    // is being stolen.
    for (int v = 0; v < 16; ++v)
        if (e.voices[v].stealPending)
            pending = v;
    EXPECT_EQ(pending, 0);
    for (int v = 2; v < 8; ++v)
        EXPECT_TRUE(e.voices[v].active) << v;
}

TEST(VoiceAllocation, AllVoicesStealingReplacesVoiceZerosPendingNote)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.voices = 2;
    h.snap();
    h.noteOn(60);
    h.noteOn(62);
    h.render(32);
    h.noteOn(64); // steals voice 0
    h.noteOn(65); // steals voice 1
    // Key 67 overwrites the 64 waiting in voice 0, so 64 will never be heard. Voice 1 keeps its
    // waiting 65.
    h.noteOn(67); // every voice steals: voice 0 takes it
    const velt::Engine& e = h.engine();
    EXPECT_EQ(e.voices[0].pendingNote, 67);
    EXPECT_EQ(e.voices[1].pendingNote, 65);
}

TEST(VoiceAllocation, ReleasingTheWaitingNoteLeavesTheStolenVoiceSilent)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.voices = 1;
    h.snap();
    h.noteOn(60);
    renderSteps(h, 0.05);
    h.noteOn(67);
    EXPECT_TRUE(h.engine().voices[0].stealPending);
    // The key-up finds its note waiting and not sounding, so it empties pendingNote. The fade
    // still has to finish, after which the voice stops with nothing to start.
    h.noteOff(67);
    EXPECT_EQ(h.engine().voices[0].pendingNote, -1);
    const auto out = h.render(h.samples(0.05));
    EXPECT_FALSE(h.engine().voices[0].active);
    EXPECT_FALSE(h.engine().voices[0].stealPending);
    EXPECT_LT(murktest::peak(out.left, at(h, 0.01)), 2e-3); // only the DC blocker's slow settling
}

TEST(VoiceAllocation, SameKeyAgainRestartsTheEnvelopeButKeepsTheOscillator)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.snap();
    h.noteOn(60);
    renderSteps(h, 0.1);
    h.noteOff(60);
    renderSteps(h, 0.05);
    velt::Voice& v = h.engine().voices[0];
    // The voice must still be releasing, otherwise the key would simply start a fresh note and the
    // checks below would show nothing.
    ASSERT_EQ(v.envStage, 3);
    const double phaseBefore = v.sawPit[0].phase[0];
    const double levelBefore = v.envLevel;
    h.noteOn(60);
    EXPECT_EQ(v.envStage, 1);
    EXPECT_EQ(v.envLevel, levelBefore); // the attack rises from where the release was
    // Nothing has been rendered since the phase was saved, so exact equality shows that the
    // key-down left it alone. A reset to a new phase in a sounding voice would click.
    EXPECT_EQ(v.sawPit[0].phase[0], phaseBefore);
    // The repeated key goes back to its own releasing voice and does not take a free one.
    EXPECT_FALSE(h.engine().voices[1].active);
    h.render(32);
    EXPECT_GT(v.envLevel, levelBefore);
}

TEST(MonoMode, ReturnsToTheHeldKeyWithoutANewAttack)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.mode = 1;
    h.snap();
    h.noteOn(48);
    renderSteps(h, 0.1);
    h.noteOn(55);
    velt::Voice& v = h.engine().voices[0];
    EXPECT_EQ(v.envStage, 1); // Mono retriggers
    renderSteps(h, 0.1);
    ASSERT_EQ(v.envStage, 2);
    // Key 48 is still down, so this key-up changes the pitch and not the envelope. The release
    // begins only when the last key goes up.
    h.noteOff(55);
    EXPECT_EQ(v.note, 48);
    EXPECT_EQ(v.envStage, 2);
    const auto back = h.render(h.samples(0.2));
    EXPECT_NEAR(murktest::estimateFrequency(back.left, h.rate(), 50.0, 1000.0, at(h, 0.05)), hzOf(48), 1.0);
    for (int i = 1; i < 16; ++i)
        EXPECT_FALSE(h.engine().voices[i].active);
    h.noteOff(48);
    EXPECT_EQ(v.envStage, 3);
    EXPECT_FALSE(v.held);
}

TEST(MonoMode, GlidesBackWhenGlideIsSet)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.mode = 1;
    h.params.glideMs = 100.0f;
    h.snap();
    h.noteOn(48);
    renderSteps(h, 0.05);
    h.noteOn(60);
    velt::Voice& v = h.engine().voices[0];
    EXPECT_DOUBLE_EQ(v.pitch, 48.0); // starts at the last note
    h.render(32);
    // In one step of 32 samples the glide covers 1 - exp(-4.6 * 32 / 4800), about 3 percent of the
    // distance, so the pitch moves from 48 to about 48.36. The 4.6 leaves roughly one percent of
    // the way after the full 100 ms.
    const double covered = 1.0 - std::exp(-4.6 * 32.0 / 4800.0);
    EXPECT_NEAR(v.pitch, 48.0 + 12.0 * covered, 1e-9);
    // One second is ten glide times, so the pitch has practically arrived at 60 before the way
    // back is measured.
    renderSteps(h, 1.0);
    h.noteOff(60);
    EXPECT_EQ(v.note, 48);
    h.render(32);
    EXPECT_NEAR(v.pitch, 60.0 - (60.0 - 48.0) * covered, 1e-6);
}

TEST(MonoMode, SeventeenKeysForgetTheFirst)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.mode = 1;
    h.snap();
    // Keys 40 to 56 are pressed but the list holds 16, so key 40 drops out and 41 to 56 remain.
    for (int i = 0; i < 17; ++i)
        h.noteOn(40 + i);
    EXPECT_EQ(h.engine().noteCount, 16);
    h.render(32);
    // Releasing from the newest key down makes the voice fall back one key at a time until 41 is
    // the last. Key 40 is still down, but with the list empty the voice must release.
    for (int i = 16; i >= 1; --i)
        h.noteOff(40 + i);
    velt::Voice& v = h.engine().voices[0];
    EXPECT_EQ(h.engine().noteCount, 0);
    EXPECT_FALSE(v.held); // released, never returned to key 40
    EXPECT_EQ(v.envStage, 3);
    EXPECT_EQ(v.note, 41);
}

TEST(LegatoMode, OverlappingKeysDoNotRetrigger)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.params.mode = 2;
    h.snap();
    h.noteOn(48);
    renderSteps(h, 0.1);
    velt::Voice& v = h.engine().voices[0];
    // The serial changes when a note starts anew, so an unchanged value shows that the second key
    // only moved the pitch of the running note.
    const uint64_t serial = v.serial;
    h.noteOn(52);
    EXPECT_EQ(v.note, 52);
    EXPECT_EQ(v.envStage, 2);
    EXPECT_EQ(v.serial, serial);
    const auto out = h.render(h.samples(0.2));
    EXPECT_NEAR(murktest::estimateFrequency(out.left, h.rate(), 50.0, 1000.0, at(h, 0.05)), hzOf(52), 1.0);

    h.noteOff(52);
    h.noteOff(48);
    renderSteps(h, 0.05);
    // The voice is still fading here, so the new attack below is due to all keys being up and not
    // to the voice having ended.
    ASSERT_TRUE(v.active);
    ASSERT_EQ(v.envStage, 3);
    h.noteOn(55); // every key was up: a new attack
    EXPECT_EQ(v.envStage, 1);
    EXPECT_NE(v.serial, serial);
}

TEST(SustainPedal, KeepsTheVoiceUntilThePedalGoesUp)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.snap();
    h.engine().sustain = true;
    h.noteOn(60);
    renderSteps(h, 0.05);
    h.noteOff(60);
    velt::Voice& v = h.engine().voices[0];
    // With the pedal down a key-up leaves held set and marks the voice as sustained, which is how
    // the pedal later finds the voices it has to release.
    EXPECT_TRUE(v.held);
    EXPECT_TRUE(v.sustained);
    const auto held = h.render(h.samples(1.0));
    EXPECT_GT(murktest::rms(held.left, at(h, 0.9)), 0.02);
    // Clearing the sustain flag by hand would not be the same: this call also releases the voices
    // that were waiting for the pedal.
    h.engine().sustainOff();
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.envStage, 3);
    h.render(h.samples(1.0));
    EXPECT_FALSE(v.active);
}

TEST(VoiceAllocation, ModeChangeReleasesEveryVoice)
{
    EngineHarness h(48000.0);
    murktest::useSawRack(h);
    h.snap();
    h.noteOn(60);
    h.noteOn(64);
    h.render(64);
    h.params.mode = 1;
    // Handing over the new mode is enough to release both voices, with no rendering in between.
    // Their keys are still down, so a voice left held could otherwise sound on in a mode that
    // plays from voice 0 alone.
    h.apply();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(h.engine().voices[i].held);
        EXPECT_EQ(h.engine().voices[i].envStage, 3);
    }
}
