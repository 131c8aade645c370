#include "ProcessorFixture.h"

#include "editor/PluginEditor.h"

using namespace proctest;

TEST(Lifecycle, IdentityProgramsAndTail)
{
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
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
}

TEST(Lifecycle, PreparationSizesTheMemoriesForTheRate)
{
    const std::tuple<double, int, int, int> cases[] = {
        { 48000.0, 2408, 2408, 0 }, { 44100.0, 2213, 2213, 0 }, { 96000.0, 4808, 4808, 0 }
    };
    for (auto [sr, wire, comb, unused] : cases)
    {
        (void) unused;
        auto p = makeProcessor(sr);
        EXPECT_EQ(p->engine.sampleRate, sr);
        EXPECT_EQ(p->sequencer.sampleRate, sr);
        EXPECT_EQ(p->engine.wireLength, wire);
        EXPECT_EQ(p->engine.combLength, comb);
        EXPECT_EQ(p->engine.wireMemory.size(), (size_t) 16 * 3 * (size_t) wire);
        EXPECT_EQ(p->engine.combMemory.size(), (size_t) 16 * 2 * 2 * (size_t) comb);
        EXPECT_EQ(p->engine.posInStep, 32);
        EXPECT_FALSE(p->engine.snapPending); // the snapshot hand-over took the rack at once
        EXPECT_EQ(p->engine.runningType[0], 1);
        EXPECT_EQ(p->engine.fade[0], 1.0);
    }
}

TEST(Lifecycle, AWildRateFallsBackToTheEnginesOwn)
{
    VeltspireProcessor p;
    p.prepareToPlay(0.0, 512);
    EXPECT_EQ(p.engine.sampleRate, 48000.0);
    p.prepareToPlay(std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_EQ(p.engine.sampleRate, 48000.0);
}

TEST(Lifecycle, TwoProcessorsHaveTheirOwnMemories)
{
    auto a = makeProcessor(48000.0);
    auto b = makeProcessor(44100.0);
    EXPECT_NE(a->engine.wireMemory.data(), b->engine.wireMemory.data());
    EXPECT_EQ(a->engine.wireLength, 2408);
    EXPECT_EQ(b->engine.wireLength, 2213);
}

TEST(Lifecycle, EditorOnTheDesignSizeBoundToTheProcessor)
{
    auto p = makeProcessor();
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
        auto* face = dynamic_cast<VeltspireEditor*>(editor.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(&face->processor, p.get());
        EXPECT_EQ(editor->getWidth(), 1280);
        EXPECT_EQ(editor->getHeight(), 840);
        EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr);
        juce::Image image(juce::Image::RGB, 1280, 840, true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
        p->editorBeingDeleted(editor.get());
    }
}
