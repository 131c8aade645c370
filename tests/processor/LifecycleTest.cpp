/*
 * Checks what surrounds the playing: what the processor tells a host, which bus layouts it takes,
 * how preparation sets up the engine, and how an editor opens and closes. Preparation turns a
 * sample rate into line lengths and memories and takes over the rack at once, so the tests inspect
 * the engine right after it without rendering. Tests that need a given state before or during
 * preparation build the processor themselves; the others use makeProcessor.
 */
#include "ProcessorFixture.h"

#include "editor/PluginEditor.h"

using namespace proctest;

TEST(Lifecycle, IdentityProgramsAndTail)
{
    // Goes through the factory function that JUCE's plugin wrappers call; the caller owns what it
    // returns.
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    ASSERT_NE(dynamic_cast<VeltspireProcessor*>(p.get()), nullptr);
    EXPECT_EQ(p->getName(), "Murkhollow");
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->getProgramName(0), "Murkhollow");
    EXPECT_EQ(p->getTailLengthSeconds(), 2.0);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_FALSE(p->isMidiEffect());
    EXPECT_TRUE(p->hasEditor());
    EXPECT_EQ(p->getTotalNumInputChannels(), 0);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p->getBus(false, 0)->getName(), "Output");
}

TEST(Lifecycle, BusLayouts)
{
    VeltspireProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout));
    // checkBusesLayoutSupported also refuses a layout whose number of buses differs from the
    // processor's, so isBusesLayoutSupported is asked as well to test the processor's own rule.
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
    // An input bus that is present but disabled carries no channels and is accepted.
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
}

TEST(Lifecycle, PreparationSizesTheMemoriesForTheRate)
{
    struct Sizes
    {
        double rate;
        int chorus, cave, drip, wire;
        int diffusers[4];
    };
    // The lengths follow the rate. The wire figures equal 50 ms plus 8 samples: 48000 / 20 + 8 =
    // 2408 and 44100 / 20 + 8 = 2213. The chorus figures equal 40 ms plus 4: 1920 + 4 = 1924.
    const Sizes cases[] = {
        { 48000.0, 1924, 4519, 96232, 2408, { 229, 172, 255, 150 } },
        { 44100.0, 1768, 4152, 88414, 2213, { 210, 158, 234, 138 } },
        { 96000.0, 3844, 9033, 192460, 4808, { 458, 345, 510, 300 } },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor(c.rate);
        EXPECT_EQ(p->engine.sampleRate, c.rate);
        EXPECT_EQ(p->sequencer.sampleRate, c.rate);
        EXPECT_EQ(p->engine.wireLength, c.wire);
        EXPECT_EQ(p->engine.combLength, c.wire);
        // One allocation holds all the lines end to end, 16 × 3 of them here and 16 × 2 × 2 in the
        // comb memory. At 48 kHz that makes 48 × 2408 = 115584 and 64 × 2408 = 154112 entries.
        EXPECT_EQ(p->engine.wireMemory.size(), (size_t) 16 * 3 * (size_t) c.wire);
        EXPECT_EQ(p->engine.combMemory.size(), (size_t) 16 * 2 * 2 * (size_t) c.wire);
        for (int e = 0; e < 3; ++e)
        {
            EXPECT_EQ(p->engine.chorus[e].length, c.chorus) << c.rate;
            EXPECT_EQ(p->engine.chorus[e].lineL.size(), (size_t) c.chorus);
            EXPECT_EQ(p->engine.cave[e].lineLength, c.cave) << c.rate;
            EXPECT_EQ(p->engine.cave[e].lines[7].size(), (size_t) c.cave);
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(p->engine.cave[e].diffuserLength[d], c.diffusers[d]) << c.rate << " diffuser " << d;
            EXPECT_EQ(p->engine.dripple[e].length, c.drip) << c.rate;
            EXPECT_EQ(p->engine.dripple[e].memR.size(), (size_t) c.drip);
        }
        EXPECT_EQ(p->engine.posInStep, 32);
        EXPECT_FALSE(p->engine.snapPending); // the snapshot hand-over took the rack at once
        EXPECT_EQ(p->engine.runningType[0], 1);
        EXPECT_EQ(p->engine.fade[0], 1.0);
    }
}

// The key is never released. The mode change alone has to let go of the voice, and it takes effect
// in the next block rendered.
TEST(Lifecycle, AVoiceModeChangeReleasesEveryVoice)
{
    auto p = makeProcessor();
    render(*p, 512, noteOn(60));
    render(*p, 512);
    ASSERT_EQ(p->voicesActive.load(), 1);
    setValue(*p, "mode", 1.0f);
    render(*p, 512);
    for (const auto& voice : p->engine.voices)
        EXPECT_FALSE(voice.held);
    // 150 blocks of 512 are 76800 samples, or 1.6 s at 48 kHz, well past the 250 ms release.
    for (int b = 0; b < 150; ++b)
        render(*p, 512);
    EXPECT_EQ(p->voicesActive.load(), 0);
}

TEST(Lifecycle, AWildRateFallsBackToTheEnginesOwn)
{
    VeltspireProcessor p;
    p.prepareToPlay(0.0, 512);
    EXPECT_EQ(p.engine.sampleRate, 48000.0);
    // NaN is tried as well as 0 because it fails every comparison, so a check such as "rate <= 0"
    // would let it through into the memory sizes.
    p.prepareToPlay(std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_EQ(p.engine.sampleRate, 48000.0);
}

TEST(Lifecycle, TwoProcessorsHaveTheirOwnMemories)
{
    auto a = makeProcessor(48000.0);
    auto b = makeProcessor(44100.0);
    EXPECT_NE(a->engine.wireMemory.data(), b->engine.wireMemory.data());
    // Still the 48 kHz length after the other processor was prepared at 44.1 kHz, so the lengths
    // are not shared either.
    EXPECT_EQ(a->engine.wireLength, 2408);
    EXPECT_EQ(b->engine.wireLength, 2213);
}

TEST(Lifecycle, EditorOnTheDesignSizeBoundToTheProcessor)
{
    auto p = makeProcessor();
    // Runs twice on one processor, since hosts close and reopen editors while the processor lives
    // on.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
        auto* face = dynamic_cast<VeltspireEditor*>(editor.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(&face->processor, p.get());
        // Opened at a scale of the design size that fits the screen, resizable within its limits.
        EXPECT_EQ(face->getDesignArea().getWidth() * 840, face->getDesignArea().getHeight() * 1280);
        // 768 is 60% of the design width of 1280.
        EXPECT_GE(editor->getWidth(), 768);
        EXPECT_TRUE(editor->isResizable());
        editor->setSize(1280, 840);
        EXPECT_EQ(face->getDesignArea(), juce::Rectangle<int>(0, 0, 1280, 840));
        EXPECT_FLOAT_EQ(face->getUiScale(), 1.0f);
        EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr);
        // Painting into an image runs the drawing code without a window on screen.
        juce::Image image(juce::Image::RGB, 1280, 840, true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
        // The processor is told first, because the unique_ptr destroys the editor at the end of
        // this pass.
        p->editorBeingDeleted(editor.get());
    }
}
