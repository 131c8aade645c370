#pragma once
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace proctest
{
constexpr double rate = 48000.0;

// A processor prepared the way a host prepares it.
std::unique_ptr<VeltspireProcessor> makeProcessor(double sampleRate = rate, int blockSize = 512);

juce::RangedAudioParameter& param(VeltspireProcessor& p, const juce::String& id);

// Sets a parameter to a value in its own units, as a host would.
void setValue(VeltspireProcessor& p, const juce::String& id, float value);
float rawValue(VeltspireProcessor& p, const juce::String& id);

// Renders one block with the given events.
juce::AudioBuffer<float> render(VeltspireProcessor& p, int samples, const juce::MidiBuffer& midi = {},
                                int channels = 2);
// Renders `blocks` blocks of `blockSize` and returns the left channel.
std::vector<float> renderLeft(VeltspireProcessor& p, int blocks, int blockSize = 512);

juce::MidiBuffer noteOn(int note, int at = 0, int velocity = 100, int channel = 1);
juce::MidiBuffer noteOff(int note, int at = 0, int channel = 1);

// A play head whose position the test sets.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool playing = false;
};

// Counts change gestures and records the order of value changes of every parameter.
class ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder(VeltspireProcessor& p);
    ~ParameterRecorder() override;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // IDs in the order their values changed.
    std::vector<juce::String> changed;
    int gestureBegins = 0;
    int gestureEnds = 0;
    // A value change seen outside a gesture.
    int changesOutsideGesture = 0;

private:
    VeltspireProcessor& processor;
    int openGestures = 0;
};
} // namespace proctest
