/*
 * Runs whole blocks through the processor and checks how its step sequencer keeps time, with a
 * faked host transport or with none. HostedProcessor feeds the host position forward block by
 * block, while tests that need a frozen or odd position call render directly. After the blocks the
 * tests read the sequencer's fields and the values published for display, such as seqStepShown and
 * voicesActive. The cases cover following, jumping and stopping the host, latched and held keys, a
 * second prepare and unusable tempo values.
 */
#include "ProcessorFixture.h"

using namespace proctest;

namespace
{
struct HostedProcessor
{
    HostedProcessor()
    {
        p = makeProcessor();
        p->setPlayHead(&head);
        setValue(*p, "seq_on", 1.0f);
    }
    // The head member is destroyed before p, so the processor must drop its pointer to it first.
    ~HostedProcessor() { p->setPlayHead(nullptr); }

    // Renders one block at the host position `ppq`, advancing it by the block's beats.
    void block(int samples, const juce::MidiBuffer& midi = {})
    {
        // ppq is the position at the start of the block; it moves on only after the render, so
        // after block() it names the start of the next one. 500 samples at 120 BPM and 48 kHz add
        // 500 * 2 / 48000, about 0.021 beat.
        head.ppq = ppq;
        render(*p, samples, midi);
        if (head.bpm.hasValue())
            ppq += samples * *head.bpm / 60.0 / rate;
    }

    std::unique_ptr<VeltspireProcessor> p;
    FakePlayHead head;
    double ppq = 0.0;
};
} // namespace

TEST(Transport, StepsFollowTheHostTempo)
{
    for (double tempo : { 120.0, 90.0 })
    {
        HostedProcessor host;
        host.head.bpm = tempo;
        host.head.playing = true;
        const int samplesPerStep = (int) std::lround(rate * 60.0 / tempo / 4.0); // 1/16 steps
        host.block(500, noteOn(60));
        EXPECT_EQ(host.p->engine.params.bpm, tempo);
        for (int k = 1; k < 40; ++k)
        {
            host.block(500);
            // A step that starts right after the block is already set up at its end.
            const int end = (k + 1) * 500;
            // At 120 BPM and 48 kHz a step lasts 6000 samples: block 11 ends at 6000, so step 1
            // shows although its first sample belongs to block 12.
            EXPECT_EQ(host.p->seqStepShown.load(), (end / samplesPerStep) % 16) << tempo << " block " << k;
        }
        EXPECT_GT(host.p->voicesActive.load(), 0);
    }
}

TEST(Transport, NoTempoOrATinyOneRunsAt120)
{
    // Variant 0 gives no position, 1 a tempo of 0.5 and 2 no play head at all.
    for (int variant = 0; variant < 3; ++variant)
    {
        HostedProcessor host;
        if (variant == 0)
            host.head.hasPosition = false;
        if (variant == 1)
            host.head.bpm = 0.5;
        host.p->setPlayHead(variant == 2 ? nullptr : &host.head);
        render(*host.p, 500, noteOn(60)); // the sequencer starts on its own clock
        for (int k = 1; k < 30; ++k)
        {
            render(*host.p, 500);
            EXPECT_EQ(host.p->seqStepShown.load(), (((k + 1) * 500) / 6000) % 16) << variant << " " << k;
        }
        EXPECT_EQ(host.p->engine.params.bpm, 120.0);
    }
}

TEST(Transport, AJumpResyncsAndADriftOnlyMovesThePosition)
{
    HostedProcessor host;
    host.head.bpm = 120.0;
    host.head.playing = true;
    host.block(512, noteOn(60));
    for (int k = 0; k < 10; ++k)
        host.block(512);
    EXPECT_NEAR(host.p->sequencer.beatPos, host.ppq, 1e-6);

    // Drift by under 0.01 beat: followed without a resync.
    host.ppq += 0.005;
    // Eleven blocks end near beat 0.235, so the nudge and 16 more samples stay short of the step
    // at 0.25, and nextStep can change only through a resync.
    const auto next = host.p->sequencer.nextStep;
    host.block(16);
    EXPECT_EQ(host.p->sequencer.nextStep, next);

    // Jump by four beats: resync to the step at or after the new position.
    host.ppq = 16.0;
    host.block(16);
    // Beat 16 is step 16 * 4 = 64, which starts on the block's first sample, so 65 is next and 64
    // % 16 shows as 0.
    EXPECT_EQ(host.p->sequencer.nextStep, 65);
    EXPECT_EQ(host.p->seqStepShown.load(), 0);
}

TEST(Transport, HostStopReleasesTheSequencerAndForgetsKeys)
{
    HostedProcessor host;
    host.head.bpm = 120.0;
    host.head.playing = true;
    setValue(*host.p, "seq_latch", 1.0f);
    host.block(512, noteOn(60));
    for (int k = 0; k < 10; ++k)
        host.block(512);
    EXPECT_GT(host.p->voicesActive.load(), 0);

    host.head.playing = false;
    host.block(512);
    // Latch is on, yet a host stop clears the latched chord as well as the held keys.
    EXPECT_EQ(host.p->sequencer.heldCount, 0);
    EXPECT_EQ(host.p->sequencer.latchedCount, 0);
    EXPECT_FALSE(host.p->sequencer.running);
    EXPECT_EQ(host.p->seqStepShown.load(), -1);
    // About two seconds for the releases to fade.
    for (int k = 0; k < 200; ++k)
        host.block(512);
    EXPECT_EQ(host.p->voicesActive.load(), 0);

    // A key with the host stopped starts the sequencer from step 0.
    host.block(512, noteOn(62));
    EXPECT_TRUE(host.p->sequencer.running);
    EXPECT_EQ(host.p->seqStepShown.load(), 0);
}

TEST(Transport, LatchKeepsThePatternAfterTheKeysAreLetGo)
{
    auto p = makeProcessor();
    setValue(*p, "seq_on", 1.0f);
    setValue(*p, "seq_latch", 1.0f);
    render(*p, 512, noteOn(60));
    render(*p, 512, noteOff(60));
    for (int k = 0; k < 40; ++k)
        render(*p, 512);
    EXPECT_TRUE(p->sequencer.running);
    EXPECT_GT(p->voicesActive.load(), 0);

    // A key with none held replaces the latched chord.
    render(*p, 512, noteOn(67));
    EXPECT_EQ(p->sequencer.latchedCount, 1);
    EXPECT_EQ(p->sequencer.latched[0], 67);
}

TEST(Transport, SeventeenthKeyIsStampedButNotHeld)
{
    auto p = makeProcessor();
    setValue(*p, "seq_on", 1.0f);
    juce::MidiBuffer midi;
    for (int n = 0; n < 17; ++n)
        midi.addEvent(juce::MidiMessage::noteOn(1, 40 + n, (juce::uint8) 100), n);
    render(*p, 512, midi);
    // The list of held keys stops at 16, but the 17th key, 40 + 16 = 56, still updates the last
    // key and the event count.
    EXPECT_EQ(p->sequencer.heldCount, 16);
    EXPECT_EQ(p->lastHeldKey.load(), 56);
    EXPECT_EQ(p->keyEventCount.load(), 17);
}

TEST(Transport, PreparingAgainSilencesAndDropsSequencerNotes)
{
    auto p = makeProcessor();
    setValue(*p, "seq_on", 1.0f);
    render(*p, 512, noteOn(60));
    for (int k = 0; k < 10; ++k)
        render(*p, 512);
    EXPECT_GT(p->voicesActive.load(), 0);
    setValue(*p, "voices", 5.0f);
    p->setRateAndBufferSizeDetails(96000.0, 256);
    p->prepareToPlay(96000.0, 256);
    EXPECT_EQ(p->sequencer.heldCount, 0);
    EXPECT_EQ(p->sequencer.soundingCount, 0);
    EXPECT_FALSE(p->sequencer.running);
    EXPECT_EQ(p->sequencer.sampleRate, 96000.0);
    EXPECT_EQ(p->engine.sampleRate, 96000.0);
    // Preparing resets the playing state, not the parameters.
    EXPECT_EQ(rawValue(*p, "voices"), 5.0f);
    auto buffer = render(*p, 256);
    EXPECT_EQ(buffer.getMagnitude(0, 0, 256), 0.0f);
}

TEST(Transport, WildTempoAndPositionKeepTheBlockShortAndFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        { 1.0e9, 0.0 }, { inf, 1.0 }, { nan, 2.0 }, { -120.0, 3.0 }, { 120.0, -8.0 }, { 120.0, nan },
        { 120.0, inf }, { 120.0, 1.0e15 },
    };
    for (auto [tempo, position] : cases)
    {
        HostedProcessor host;
        host.head.bpm = tempo;
        host.head.ppq = position;
        host.head.playing = true;
        // render is called directly because block() would overwrite head.ppq with its own
        // position.
        auto buffer = render(*host.p, 512, noteOn(60));
        for (int b = 0; b < 20; ++b)
        {
            auto more = render(*host.p, 512);
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(more.getSample(0, i))) << tempo << " " << position;
        }
        EXPECT_TRUE(std::isfinite(host.p->engine.params.bpm));
        EXPECT_LE(host.p->engine.params.bpm, 1000.0);
    }

    // A count-in before the song's start leaves the sequencer to its own clock until the host passes 0.
    HostedProcessor host;
    host.head.bpm = 120.0;
    host.head.playing = true;
    // 512 samples cover about 0.02 beat, so the block ends well before beat 0.
    host.ppq = -1.0;
    host.block(512);
    EXPECT_FALSE(host.p->sequencer.hostPlaying);
}
