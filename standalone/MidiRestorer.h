#pragma once
#include "MidiRestore.h"
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace qz::standalone
{
std::vector<midi::Device> toDevices(const juce::Array<juce::MidiDeviceInfo>& infos);

// The MIDI restore bound to the framework's MIDI classes and the holder's device manager, polled
// every 20 ms on the message thread while a probe runs.
class MidiRestorer : public juce::Timer
{
public:
    static constexpr int pollMs = 20;

    // Serves every trial opening of an input; ignores every message.
    struct NullCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override {}
    };

    MidiRestorer(juce::AudioDeviceManager&, juce::Value& note);
    ~MidiRestorer() override;

    void timerCallback() override;
    // Runs the timer exactly while a probe exists.
    void followProbe();
    // Writes what was saved and not switched on back into a device-setup element.
    void addUnopenedTo(juce::XmlElement& deviceSetup) const;

    midi::Restorer engine;

private:
    midi::Host makeHost();

    juce::AudioDeviceManager& deviceManager;
    juce::Value& note;
    JUCE_DECLARE_NON_COPYABLE(MidiRestorer)
};
} // namespace qz::standalone
