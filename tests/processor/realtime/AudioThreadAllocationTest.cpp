// processBlock must never allocate: not with any module in any bay, not while notes start, steal
// and end, not with every controller moving, not with the sequencer running, and not in the blocks
// after a factory preset load, when the effect bays fade out, wipe their memories and fade in.
#include "../ProcessorFixture.h"

#include "support/AllocationCounter.h"
#include "engine/specs/ModuleSpecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace proctest;

constexpr int familyModules[5] = { 5, 2, 4, 4, 3 };

// The MIDI of one block, built before the block so that building it is not counted.
struct BlockMidi
{
    juce::MidiBuffer midi;

    BlockMidi& on(int note, int at = 0, int velocity = 100)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity), at);
        return *this;
    }
    BlockMidi& off(int note, int at = 0)
    {
        midi.addEvent(juce::MidiMessage::noteOff(1, note), at);
        return *this;
    }
    BlockMidi& add(const juce::MidiMessage& m, int at = 0)
    {
        midi.addEvent(m, at);
        return *this;
    }
};

// A phrase that exercises the voice paths: a chord past the voice count (stealing), controllers,
// the sustain pedal, releases and all-notes-off, cut across blocks at uneven sample positions.
std::vector<BlockMidi> phrase(int blockSize)
{
    std::vector<BlockMidi> blocks(14);
    for (int n = 0; n < 18; ++n)
        blocks[0].on(28 + n * 3, (n * 7) % blockSize, 40 + n * 4);
    blocks[2].add(juce::MidiMessage::pitchWheel(1, 12000), 3)
        .add(juce::MidiMessage::controllerEvent(1, 1, 90), blockSize / 2)
        .add(juce::MidiMessage::channelPressureChange(1, 70), blockSize - 1);
    blocks[3].add(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    for (int n = 0; n < 18; ++n)
        blocks[4].off(28 + n * 3, (n * 5) % blockSize);
    blocks[5].add(juce::MidiMessage::controllerEvent(1, 64, 0), 1).on(60, 2).on(64, 2).on(67, 2);
    blocks[7].add(juce::MidiMessage::aftertouchChange(1, 60, 30), 5).add(juce::MidiMessage::pitchWheel(1, 2000), 9);
    blocks[8].on(72, blockSize - 1).off(60, 0);
    blocks[10].add(juce::MidiMessage::allNotesOff(1), blockSize / 3);
    blocks[11].on(36, 0).on(48, 0);
    return blocks;
}

struct Played
{
    std::size_t allocations = 0;
    float peak = 0.0f; // so that a silent rack cannot pass for a quiet audio thread
};

// Renders the blocks and counts the allocations processBlock made.
Played play(VeltspireProcessor& p, std::vector<BlockMidi> blocks, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    Played played;
    for (auto& block : blocks)
    {
        {
            murktest::AllocationScope scope;
            p.processBlock(buffer, block.midi);
            played.allocations += scope.count();
        }
        played.peak = std::max(played.peak, buffer.getMagnitude(0, blockSize));
    }
    return played;
}

// Puts a module into a bay and switches the bay on (a fresh rack has only its source bays on).
void putModule(VeltspireProcessor& p, int slot, int type)
{
    p.swapModule(slot, type);
    p.setParam("s" + juce::String(slot + 1) + "_in", 1.0f);
}

// Puts module `type` of `family` into every bay of that family and patches the three modulator
// bays to two knobs of each of those bays, so that routing runs through the module as well.
void fillFamily(VeltspireProcessor& p, int family, int type)
{
    int route = 0;
    for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
    {
        if (velt::slotFamily[s] != family)
            continue;
        putModule(p, s, type);
        const auto* spec = velt::moduleSpec(family, type);
        const int knobs = spec != nullptr ? spec->knobCount : 0;
        for (int k = 0; k < knobs && k < 2 && route < VeltspireProcessor::numRoutes; ++k, ++route)
            p.setRoute(route, 1 + route % 3, s * 8 + k + 1, 0.6f);
    }
}

class AudioThreadAllocation : public ::testing::TestWithParam<int>
{
};

TEST_P(AudioThreadAllocation, NoModuleInAnyBayAllocates)
{
    const int blockSize = GetParam();
    auto p = makeProcessor(rate, blockSize);
    p->setParam("voices", 16.0f);
    // Every modulator bay runs something, so that routes into the other bays always move.
    putModule(*p, 6, 1);
    putModule(*p, 7, 3);
    putModule(*p, 8, 2);
    for (int family = 0; family < 5; ++family)
    {
        for (int type = 1; type <= familyModules[family]; ++type)
        {
            fillFamily(*p, family, type);
            const auto played = play(*p, phrase(blockSize), blockSize);
            EXPECT_EQ(played.allocations, 0u) << "module " << type << " of family " << family;
            EXPECT_GT(played.peak, 0.0f) << "module " << type << " of family " << family;
            for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
            {
                if (velt::slotFamily[s] != family)
                    continue;
                EXPECT_EQ(p->engine.runningType[s], type) << "bay " << s << " did not run module " << type;
            }
        }
        // Leave one module of the family in place for the families that follow.
        fillFamily(*p, family, 1);
    }
    // Parallel filters, glide and the mono modes run their own paths.
    p->setParam("filter_routing", 1.0f);
    p->setParam("glide", 200.0f);
    for (float mode : { 1.0f, 2.0f, 0.0f })
    {
        p->setParam("mode", mode);
        EXPECT_EQ(play(*p, phrase(blockSize), blockSize).allocations, 0u) << "voice mode " << mode;
    }
}

TEST_P(AudioThreadAllocation, SequencerAndArpeggiatorDoNotAllocate)
{
    const int blockSize = GetParam();
    auto p = makeProcessor(rate, blockSize);
    p->setParam("seq_on", 1.0f);
    p->setParam("seq_rate", 8.0f);
    for (float arp : { 0.0f, 1.0f, 4.0f })
    {
        p->setParam("seq_arp", arp);
        std::vector<BlockMidi> blocks(40);
        blocks[0].on(48).on(55).on(60);
        blocks[30].off(48).off(55).off(60);
        const auto played = play(*p, blocks, blockSize);
        EXPECT_EQ(played.allocations, 0u) << "arpeggio " << arp;
        EXPECT_GT(played.peak, 0.0f) << "arpeggio " << arp;
    }
}

TEST_P(AudioThreadAllocation, BlocksAfterAFactoryPresetLoadDoNotAllocate)
{
    const int blockSize = GetParam();
    auto p = makeProcessor(rate, blockSize);
    const int count = VeltspireProcessor::numFactoryPrograms();
    const int stride = count > 40 ? count / 40 : 1;
    std::vector<BlockMidi> held(1);
    held[0].on(40).on(47).on(52).on(59);
    play(*p, held, blockSize);
    for (int i = 0; i < count; i += stride)
    {
        p->loadFactoryProgram(i);
        // Notes keep sounding through the load; the first blocks carry the fades and the wipes.
        std::vector<BlockMidi> blocks(12);
        blocks[0].on(45).on(57);
        blocks[8].off(45).off(57);
        EXPECT_EQ(play(*p, blocks, blockSize).allocations, 0u) << "factory preset " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, AudioThreadAllocation, ::testing::Values(64, 100, 512));
} // namespace
