/*
 * Builds prepared processors for the tests, drives them with parameter changes, MIDI and audio
 * blocks, and records what their parameters report. A JUCE environment is registered with the test
 * framework and stays up while the tests run. Playing state lives in the processor passed in, so
 * successive renders continue from one another.
 */
#include "ProcessorFixture.h"

namespace
{
// The parameter tree runs a timer; give the test program a message manager.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

// Registration happens during static initialisation, before the tests run. The framework takes
// ownership and deletes the object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

namespace proctest
{
std::unique_ptr<VeltspireProcessor> makeProcessor(double sampleRate, int blockSize)
{
    auto p = std::make_unique<VeltspireProcessor>();
    // The base class stores the rate and block size here, so getSampleRate() is already right when
    // prepareToPlay runs.
    p->setRateAndBufferSizeDetails(sampleRate, blockSize);
    p->prepareToPlay(sampleRate, blockSize);
    return p;
}

juce::RangedAudioParameter& param(VeltspireProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter(id);
    if (parameter == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    return *parameter;
}

void setValue(VeltspireProcessor& p, const juce::String& id, float value)
{
    auto& parameter = param(p, id);
    // No gesture is opened, so a ParameterRecorder counts this write in changesOutsideGesture.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}

float rawValue(VeltspireProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

juce::AudioBuffer<float> render(VeltspireProcessor& p, int samples, const juce::MidiBuffer& midi, int channels)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // processBlock takes its events by non-const reference, so it gets a copy.
    juce::MidiBuffer events(midi);
    p.processBlock(buffer, events);
    return buffer;
}

std::vector<float> renderLeft(VeltspireProcessor& p, int blocks, int blockSize)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = render(p, blockSize);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
    }
    return out;
}

juce::MidiBuffer noteOn(int note, int at, int velocity, int channel)
{
    juce::MidiBuffer midi;
    // The cast picks JUCE's 0 to 127 overload over the one taking a float from 0 to 1.
    midi.addEvent(juce::MidiMessage::noteOn(channel, note, (juce::uint8) velocity), at);
    return midi;
}

juce::MidiBuffer noteOff(int note, int at, int channel)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOff(channel, note), at);
    return midi;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    if (! hasPosition)
        return {};
    PositionInfo info;
    info.setBpm(bpm);
    info.setPpqPosition(ppq);
    info.setIsPlaying(playing);
    return info;
}

// The destructor walks the parameters again through the stored reference, so the processor must
// outlive the recorder.
ParameterRecorder::ParameterRecorder(VeltspireProcessor& p) : processor(p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);
}

ParameterRecorder::~ParameterRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void ParameterRecorder::parameterValueChanged(int parameterIndex, float)
{
    if (openGestures == 0)
        ++changesOutsideGesture;
    // A parameter without an ID is logged as an empty string, which keeps one entry per change.
    auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[parameterIndex]);
    changed.push_back(parameter != nullptr ? parameter->paramID : juce::String());
}

void ParameterRecorder::parameterGestureChanged(int, bool gestureIsStarting)
{
    if (gestureIsStarting)
    {
        ++gestureBegins;
        // One counter serves all parameters, so a gesture open on one also covers a change to
        // another.
        ++openGestures;
    }
    else
    {
        ++gestureEnds;
        --openGestures;
    }
}
} // namespace proctest
