/*
 * Binds the MIDI restore engine to JUCE. makeHost() fills a set of functions through which the
 * engine lists devices, opens one on trial, switches it on in the device manager, writes the note
 * and reads the clock. While the engine is probing, a timer polls it; followProbe() starts or
 * stops that timer, so it has to follow any call that may begin or end a probe. On saving,
 * addUnopenedTo() puts back the devices the engine reports as unopened.
 */
#include "MidiRestorer.h"

namespace qz::standalone
{
std::vector<midi::Device> toDevices(const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<midi::Device> devices;
    for (const auto& info : infos)
        devices.push_back({ info.name.toStdString(), info.identifier.toStdString() });
    return devices;
}

namespace
{
MidiRestorer::NullCallback& nullCallback()
{
    static MidiRestorer::NullCallback callback; // lives for the whole process
    return callback;
}

// The engine's strings hold UTF-8, as toStdString() made them, so they are decoded as such to keep
// accented device names intact.
juce::String str(const std::string& s) { return juce::String::fromUTF8(s.c_str()); }
} // namespace

MidiRestorer::MidiRestorer(juce::AudioDeviceManager& manager, juce::Value& noteValue)
    : engine(midi::Host {}), deviceManager(manager), note(noteValue)
{
    // The host's functions capture this and use deviceManager and note, which are declared after
    // engine; so engine starts with an empty host and gets the real one here, once both references
    // are bound.
    engine.host = makeHost();
}

MidiRestorer::~MidiRestorer() { stopTimer(); }

midi::Host MidiRestorer::makeHost()
{
    midi::Host host;
    host.listInputs = [] { return toDevices(juce::MidiInput::getAvailableDevices()); };
    host.listOutputs = [] { return toDevices(juce::MidiOutput::getAvailableDevices()); };
    host.openForProbe = [](const midi::Item& item) -> midi::Handle {
        if (item.isOutput)
            return std::shared_ptr<juce::MidiOutput>(juce::MidiOutput::openDevice(str(item.currentId)));
        return std::shared_ptr<juce::MidiInput>(juce::MidiInput::openDevice(str(item.currentId), &nullCallback()));
    };
    // The handle is the trial opening, still held on entry and released on both paths. Success is
    // read back from the device manager, since the switching calls themselves report nothing here.
    host.enableDevice = [this](const midi::Item& item, midi::Handle& handle) {
        const auto id = str(item.currentId);
        if (item.isOutput)
        {
            deviceManager.setDefaultMidiOutputDevice(id);
            if (deviceManager.getDefaultMidiOutputIdentifier() != id)
            {
                handle.reset(); // some devices open only once: close the trial opening, then try again
                deviceManager.setDefaultMidiOutputDevice(id);
            }
            handle.reset();
            return deviceManager.getDefaultMidiOutputIdentifier() == id;
        }
        deviceManager.setMidiInputDeviceEnabled(id, true);
        if (!deviceManager.isMidiInputDeviceEnabled(id))
        {
            handle.reset();
            deviceManager.setMidiInputDeviceEnabled(id, true);
        }
        handle.reset();
        return deviceManager.isMidiInputDeviceEnabled(id);
    };
    host.setNote = [this](const std::string& text) { note = str(text); };
    host.clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return host;
}

void MidiRestorer::timerCallback()
{
    engine.poll();
    followProbe();
}

void MidiRestorer::followProbe()
{
    if (engine.probing())
        startTimer(pollMs);
    else
        stopTimer();
}

void MidiRestorer::addUnopenedTo(juce::XmlElement& deviceSetup) const
{
    for (const auto& device : engine.unopenedInputs())
    {
        // Matching by identifier keeps an input that the element already holds from being written
        // twice.
        bool listed = false;
        for (auto* e : deviceSetup.getChildWithTagNameIterator("MIDIINPUT"))
            listed = listed || e->getStringAttribute("identifier") == str(device.identifier);
        if (!listed)
        {
            auto* e = deviceSetup.createNewChildElement("MIDIINPUT");
            e->setAttribute("name", str(device.name));
            e->setAttribute("identifier", str(device.identifier));
        }
    }
    const auto& output = engine.unopenedOutput();
    // An output already named in the element wins over the unopened one.
    if (!output.empty() && !deviceSetup.hasAttribute("defaultMidiOutputDevice"))
    {
        deviceSetup.setAttribute("defaultMidiOutput", str(output.name));
        deviceSetup.setAttribute("defaultMidiOutputDevice", str(output.identifier));
    }
}
} // namespace qz::standalone
