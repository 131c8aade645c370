#pragma once
#include "MidiRestorer.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include <atomic>
#include <functional>

namespace qz::standalone
{
// A one-shot timer holding a callback; stopped when its owner goes.
struct CallLater : juce::Timer
{
    std::function<void()> call;
    void after(int ms, std::function<void()> fn)
    {
        call = std::move(fn);
        startTimer(ms);
    }
    void timerCallback() override
    {
        stopTimer();
        if (call)
            call();
    }
};

// Reports changes of the MIDI device lists. JUCE 7.0.5 has no device-list connection, so the
// lists are compared once a second on the message thread, and never while a probe thread runs.
class DeviceListWatch : private juce::Timer
{
public:
    explicit DeviceListWatch(std::function<void()> onChange);
    ~DeviceListWatch() override { stopTimer(); }

private:
    void timerCallback() override;
    static juce::StringArray snapshot();
    std::function<void()> onChange;
    juce::StringArray last;
};

// The standalone program's bridge between the processor and the computer's devices: owns the
// processor, the device manager, the player that runs the processor from the device callback,
// the input mute, the MIDI restore and the device note.
class PluginHolder : public juce::AudioIODeviceCallback,
                     private juce::Value::Listener,
                     private juce::ChangeListener
{
public:
    // A state file larger than this is no state block and is not read.
    static constexpr juce::int64 maxStateFileBytes = 8 * 1024 * 1024;

    explicit PluginHolder(juce::PropertiesFile* settingsFile);
    ~PluginHolder() override;

    void handleCreatePlugin();
    void openDevices();
    void init(bool enableAudioInput);
    void savePluginState();
    juce::File getLastFile() const;

    void askUserToSaveState(const juce::String& fileSuffix);
    void askUserToLoadState(const juce::String& fileSuffix);
    // What the choosers do with the chosen file; false when it could not be written or read.
    bool writeStateFile(const juce::File&);
    enum class LoadResult
    {
        loaded,
        notAState, // read, but the processor did not take it; nothing changed
        unreadable // missing, not a plain file, too big or failing to read
    };
    LoadResult readStateFile(const juce::File&);

    // Opens the Audio/MIDI Settings dialog; while a MIDI device is being opened, once it answers,
    // and the device note says so meanwhile.
    void showAudioSettingsDialog();
    bool settingsDialogShowing() const { return settingsDialog != nullptr; }
    void midiInputsMayHaveChanged();
    // The program is quitting: the MIDI restore starts no probe any more (the device manager is
    // about to close its devices) and the device lists are no longer watched.
    void stopMidiRestore();
    // On the way out: stops the MIDI restore, then closes the settings dialog, the chooser and the
    // message box, which refer to the devices.
    void closeDialogs();

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    // The text of the device note while no audio device runs.
    static juce::String noAudioDeviceNote();

    class SettingsComponent;

    juce::PropertiesFile* settings = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    bool feedbackLoopPossible = false;
    std::atomic<bool> muteInput { true };
    juce::Value muteInputValue { true };
    juce::AudioBuffer<float> silentInput;
    std::unique_ptr<juce::FileChooser> stateFileChooser;
    juce::Component::SafePointer<juce::Component> messageBox;
    bool devicesOpened = false;
    juce::Value midiNote;
    std::unique_ptr<MidiRestorer> midiRestorer;
    std::unique_ptr<DeviceListWatch> midiDeviceListConnection;

private:
    void valueChanged(juce::Value&) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void updateNote();
    void showError(const juce::String& title, const juce::String& message);
    void settingsDialogClosed();

    juce::Value restoreNote; // what the MIDI restore writes; part of midiNote
    juce::String audioNote;
    juce::String settingsNote; // while the settings dialog waits for a device; stands for restoreNote
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    CallLater settingsRetry;
    JUCE_DECLARE_NON_COPYABLE(PluginHolder)
};
} // namespace qz::standalone
