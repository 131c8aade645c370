#pragma once
#include "ProcessorFixture.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace proctest
{
// A seeded, deterministic host that plays the processor as a strict automation test does: every
// parameter (module types included) moved at random through the parameter objects, blocks of
// uneven length, notes, controllers, the sustain pedal, chokes (all-notes-off, all-sound-off and
// the wrapper's choke hook) and a host tempo and transport that change. The same seed plays the
// same session, so a failure can be replayed from its seed and block.
class AutomationHost
{
public:
    explicit AutomationHost(uint64_t seed, double sampleRate = rate, int maxBlock = 512);
    ~AutomationHost();

    // Plays the next block: its automation, its events, then processBlock. The block's audio is
    // in block() afterwards, and blockIndex() is its number (the first block is 0).
    void playBlock();

    const juce::AudioBuffer<float>& block() const { return buffer; }
    int blockLength() const { return length; }
    int64_t blockIndex() const { return blocks - 1; }
    int64_t samplesPlayed() const { return samples; }

    // Writes a replay record, pathStem.txt (the seed, the failing block and sample, the modules in
    // the rack, every parameter's value, what the last blocks did) and pathStem.wav (the audio of
    // those blocks, ending with the failing one). Returns the files written.
    std::vector<std::string> writeReplay(const std::string& pathStem, int failingSample, float failingValue) const;

private:
    struct Rng
    {
        uint64_t state;
        uint64_t next();
        double unit();              // 0 <= x < 1
        int below(int n);           // 0 .. n - 1
        bool chance(double p) { return unit() < p; }
    };

    // What one block did, kept for the replay record.
    struct Played
    {
        int64_t index = 0;
        int64_t firstSample = 0;
        int length = 0;
        std::string actions;
        std::vector<float> left, right;
    };

    void automate(std::string& log);
    void setNormalised(int index, float value, std::string& log);
    void addEvents(std::string& log);
    void moveTransport(std::string& log);
    float knobValue(int index);

    uint64_t seedValue;
    double sampleRateValue;
    int maxBlock;
    Rng rng;
    std::unique_ptr<VeltspireProcessor> p;
    FakePlayHead head;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<int> typeModules; // per parameter: the modules its bay can hold, -1 when not a type
    std::vector<std::string> ids;
    std::vector<float> ceiling; // the highest normalised value the automation gives each parameter
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int length = 0;
    int64_t blocks = 0;
    int64_t samples = 0;
    double ppq = 0.0;

    // The present style of automation, changed every few seconds: how likely each parameter is to
    // move in a block, how likely a module swap is, whether values jump or drift, and how soon keys
    // are let go.
    double moveChance = 0.0;
    double swapChance = 0.0;
    double jumpShare = 1.0;
    double releaseChance = 0.01; // per held key and block
    int64_t styleUntil = 0;
    std::vector<int> held; // keys down, oldest first

    std::deque<Played> recent;
};
} // namespace proctest
