/*
 * Runs the processor on the computer's audio and MIDI devices and keeps its settings. The
 * constructor only creates the processor; openDevices() then opens the audio device through init()
 * and, after that, starts the MIDI restore, which probes the saved devices. Audio callbacks pass
 * through the input mute to the player. Device changes, the restore and a waiting settings dialog
 * each feed one note, put together in updateNote(). MIDI listings on the message thread and probes
 * must not overlap, so the list watch skips its turn and the settings dialog waits while a probe
 * is outstanding.
 */
#include "PluginHolder.h"
#include "processor/OutsideFile.h"
#include "processor/PluginProcessor.h"
#include <sys/stat.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace qz::standalone
{
// ---------------------------------------------------------------------------------------------
DeviceListWatch::DeviceListWatch(std::function<void()> callback) : onChange(std::move(callback))
{
    // The first snapshot is taken before the timer starts, so devices already present are not
    // reported as a change.
    last = snapshot();
    startTimer(1000);
}

juce::StringArray DeviceListWatch::snapshot()
{
    // The prefix keeps an input and an output with the same identifier apart, and the name is
    // included so that a renamed device counts as a change: an input "a1" called "Keys" gives
    // "in:a1/Keys".
    juce::StringArray ids;
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        ids.add("in:" + d.identifier + "/" + d.name);
    for (const auto& d : juce::MidiOutput::getAvailableDevices())
        ids.add("out:" + d.identifier + "/" + d.name);
    return ids;
}

// A tick skipped during a probe leaves last untouched, so a change made meanwhile is still found
// at the first tick after it.
void DeviceListWatch::timerCallback()
{
    // A probe thread inside the ALSA client must never meet a listing on this thread.
    if (midi::Restorer::outstanding().load() > 0)
        return;
    auto now = snapshot();
    if (now != last)
    {
        // Stored before the callback runs, so one change is reported once.
        last = std::move(now);
        if (onChange)
            onChange();
    }
}

// ---------------------------------------------------------------------------------------------
class PluginHolder::SettingsComponent : public juce::Component, private juce::ChangeListener
{
public:
    SettingsComponent(PluginHolder& holder, int maxInputs, int maxOutputs)
        : owner(holder),
          deviceSelector(holder.deviceManager, 0, maxInputs, 0, maxOutputs, true,
                         holder.processor != nullptr && holder.processor->producesMidi(), true, false),
          shouldMuteLabel("Feedback Loop:", "Feedback Loop:"), shouldMuteButton("Mute audio input"),
          manager(&holder.deviceManager)
    {
        setOpaque(true);
        shouldMuteButton.setClickingTogglesState(true);
        // The button and the holder's value now share one source: a click reaches
        // PluginHolder::valueChanged(), and a change made elsewhere shows on the button.
        shouldMuteButton.getToggleStateValue().referTo(owner.muteInputValue);
        addAndMakeVisible(deviceSelector);
        if (owner.feedbackLoopPossible)
        {
            addAndMakeVisible(shouldMuteButton);
            addAndMakeVisible(shouldMuteLabel);
            shouldMuteLabel.attachToComponent(&shouldMuteButton, true);
        }
        // A tick in the selector changes the device manager, whose broadcast leads to
        // midiInputsMayHaveChanged(); that is how a choice made by hand is noticed.
        manager->addChangeListener(this);
    }

    ~SettingsComponent() override
    {
        manager->removeChangeListener(this);
        // However the dialog is closed, its content is destroyed, so the hold on the MIDI restore
        // is given back here.
        owner.settingsDialogClosed();
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        // Setting the selector's bounds calls childBoundsChanged(), which would resize this
        // component again from within its own layout; the flag stops that loop.
        const juce::ScopedValueSetter<bool> scope(isResizing, true);
        auto r = getLocalBounds();
        if (owner.feedbackLoopPossible)
        {
            const int itemHeight = deviceSelector.getItemHeight();
            auto extra = r.removeFromTop(itemHeight);
            // The button starts half an item down and reaches into the gap removed below. With
            // items 24 high, it covers 12 to 36, and the selector starts at 24 + 12 = 36. The left
            // 35% of the width is left for the attached label.
            const int separator = itemHeight / 2;
            shouldMuteButton.setBounds(extra.proportionOfWidth(0.35f), separator, extra.proportionOfWidth(0.6f),
                                       itemHeight);
            r.removeFromTop(juce::jmin(separator, r.getHeight()));
        }
        deviceSelector.setBounds(r);
    }

    void childBoundsChanged(juce::Component* child) override
    {
        if (!isResizing && child == &deviceSelector)
            setToRecommendedSize();
    }

    // Keeps the width and takes the height from the selector, which changes its own height with
    // its contents. The extra must match what resized() removes from the top: 24 + 12 = 36 for
    // items 24 high.
    void setToRecommendedSize()
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int extra = owner.feedbackLoopPossible ? itemHeight + itemHeight / 2 : 0;
        setSize(getWidth(), deviceSelector.getHeight() + extra);
    }

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { owner.midiInputsMayHaveChanged(); }

    PluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;
    bool isResizing = false;
    juce::AudioDeviceManager* manager;
};

// ---------------------------------------------------------------------------------------------
PluginHolder::PluginHolder(juce::PropertiesFile* settingsFile) : settings(settingsFile)
{
    muteInputValue.addListener(this);
    restoreNote.addListener(this);
    handleCreatePlugin();
}

PluginHolder::~PluginHolder()
{
    // The order matters: the dialogs go first because they use the device manager, and the player
    // lets go of the processor before it is deleted, since it holds only a plain pointer.
    closeDialogs();
    player.setProcessor(nullptr);
    processor = nullptr;

    // Without opened devices there is no state of this run to save, and the stored setup stays as
    // it was.
    if (devicesOpened)
    {
        if (settings != nullptr)
        {
            auto xml = deviceManager.createStateXml();
            if (midiRestorer != nullptr)
            {
                // The device manager may have no state of its own, yet saved MIDI devices that
                // were not switched on still need an element to be kept in. init() copes with such
                // an element, which names no audio device.
                if (xml == nullptr)
                    xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
                midiRestorer->addUnopenedTo(*xml);
                settings->setValue("qzMidiInputs",
                                   midiRestorer->engine.choice == midi::Choice::chosen ? "chosen" : "auto");
            }
            settings->setValue("audioSetup", xml.get());
            settings->setValue("shouldMuteInput", (bool) muteInputValue.getValue());
        }
        // The player is declared after the device manager and so would be destroyed before it;
        // both callbacks must be gone by then.
        deviceManager.removeMidiInputDeviceCallback({}, &player);
        deviceManager.removeAudioCallback(this);
    }
    deviceManager.removeChangeListener(this);
    midiDeviceListConnection = nullptr;
    // The restorer refers to restoreNote, which is declared after it and would otherwise be
    // destroyed first.
    midiRestorer = nullptr;
    restoreNote.removeListener(this);
    muteInputValue.removeListener(this);
}

void PluginHolder::handleCreatePlugin()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The AudioProcessor constructor picks this type up, so it is set just before the creation and
    // reset straight after, leaving processors created later unmarked.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor = std::move(created);
    if (processor == nullptr)
        return;
    processor->disableNonMainBuses();
    // Provisional values, so that the processor has a valid rate and block size before a device
    // runs; the player passes on the device's own values later.
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    // Sound can only feed back from output to input when the processor has both; this decides
    // whether the settings dialog shows the mute row.
    feedbackLoopPossible = processor->getMainBusNumInputChannels() > 0 && processor->getMainBusNumOutputChannels() > 0;
}

void PluginHolder::openDevices()
{
    if (devicesOpened)
        return;
    // Set before init() is called, because init() hands the processor to the player only when this
    // is true. It also turns a second call into a no-op.
    devicesOpened = true;

    // The saved MIDI devices are read here for the restorer, since init() strips them from its own
    // copy of the setup.
    std::vector<midi::Device> savedInputs;
    midi::Device savedOutput;
    juce::String modeText;
    if (settings != nullptr)
    {
        if (auto xml = settings->getXmlValue("audioSetup"))
        {
            for (auto* e : xml->getChildWithTagNameIterator("MIDIINPUT"))
                savedInputs.push_back({ e->getStringAttribute("name").toStdString(),
                                        e->getStringAttribute("identifier").toStdString() });
            savedOutput = { xml->getStringAttribute("defaultMidiOutput").toStdString(),
                            xml->getStringAttribute("defaultMidiOutputDevice").toStdString() };
        }
        modeText = settings->getValue("qzMidiInputs");
    }
    // An explicit mode wins. Without one, saved inputs count as a choice made by hand: a setup
    // with two MIDIINPUT elements and no mode gives chosen, and one with none gives automatic.
    const auto mode = modeText == "chosen" ? midi::Choice::chosen
                      : modeText == "auto" ? midi::Choice::automatic
                      : !savedInputs.empty() ? midi::Choice::chosen
                                             : midi::Choice::automatic;

    // The audio device first: opening it lists the MIDI devices on this thread, which must be done
    // before any probe thread uses the ALSA client.
    deviceManager.addChangeListener(this);
    const int inputs = processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
    init(inputs > 0);

    // The watch lists the devices as it is constructed, so it is made before start() can send out
    // a probe. Its callback checks for the restorer, which does not exist yet at this point.
    midiDeviceListConnection = std::make_unique<DeviceListWatch>([this] {
        if (midiRestorer != nullptr)
        {
            midiRestorer->engine.deviceListChanged();
            midiRestorer->followProbe();
        }
    });
    midiRestorer = std::make_unique<MidiRestorer>(deviceManager, restoreNote);
    // init() ran before the restorer existed and could not set this, so it is set here, ahead of
    // start().
    midiRestorer->engine.audioDeviceOpen = true;
    midiRestorer->engine.start(mode, savedInputs, savedOutput);
    midiRestorer->followProbe();
    // Nothing else may have triggered an update yet, and a missing audio device has to be shown
    // from the start.
    updateNote();
}

void PluginHolder::init(bool enableAudioInput)
{
    deviceManager.addAudioCallback(this);
    deviceManager.addMidiInputDeviceCallback({}, &player);

    std::unique_ptr<juce::XmlElement> xml;
    if (settings != nullptr)
    {
        xml = settings->getXmlValue("audioSetup");
        // With nothing saved the input starts muted, in line with the initial value of muteInput.
        muteInputValue = settings->getBoolValue("shouldMuteInput", true);
    }
    if (xml != nullptr)
    {
        // The device manager opens no MIDI device by itself: the restore probes each one first.
        xml->deleteAllChildElementsWithTagName("MIDIINPUT");
        xml->removeAttribute("defaultMidiOutput");
        xml->removeAttribute("defaultMidiOutputDevice");
        // A setup that names no audio device (saved when the device manager had nothing of its
        // own to say) would open none: the defaults apply instead.
        if (xml->getStringAttribute("audioOutputDeviceName").isEmpty()
            && xml->getStringAttribute("audioInputDeviceName").isEmpty())
            xml = nullptr;
    }

    const int inputs = processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
    int outputs = processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
    // A MIDI effect without audio channels still asks for one output, so that a device can run and
    // its callback can drive the processor.
    if (inputs == 0 && outputs == 0 && processor != nullptr && processor->isMidiEffect())
        outputs = 1;
    // With input disabled, no input channels are requested, whatever the processor has. The true
    // lets the device manager fall back to a default device when the saved one fails.
    deviceManager.initialise(enableAudioInput ? inputs : 0, outputs, xml.get(), true, {}, nullptr);

    if (devicesOpened)
        player.setProcessor(processor.get());
    // Null during the first opening, where openDevices() sets the flag itself; this serves a later
    // call.
    if (midiRestorer != nullptr)
        midiRestorer->engine.audioDeviceOpen = true;
}

void PluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation(data);
    // The settings file holds text, so the binary state is stored as Base64. Writing the file to
    // disk is left to the settings object.
    settings->setValue("filterState", data.toBase64Encoding());
}

juce::File PluginHolder::getLastFile() const
{
    juce::File file;
    if (settings != nullptr)
    {
        const auto path = settings->getValue("lastStateFile");
        // juce::File expects an absolute path, so an empty or relative entry is passed over and
        // the documents folder is used.
        if (juce::File::isAbsolutePath(path))
            file = juce::File(path);
    }
    if (file == juce::File())
        file = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return file;
}

namespace
{
// Accepts a suffix with or without its dot: ".abc" and "abc" both give "*.abc". An empty suffix
// gives no pattern.
juce::String patternsFor(const juce::String& suffix)
{
    if (suffix.isEmpty())
        return {};
    return suffix.startsWithChar('.') ? "*" + suffix : "*." + suffix;
}
} // namespace

void PluginHolder::askUserToSaveState(const juce::String& fileSuffix)
{
    // launchAsync() returns at once, so the chooser is kept in a member until its callback has
    // run. Assigning a new one destroys the previous chooser.
    stateFileChooser = std::make_unique<juce::FileChooser>(TRANS("Save current state"), getLastFile(),
                                                           patternsFor(fileSuffix), true, false, nullptr);
    stateFileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [this](const juce::FileChooser& chooser) {
                                      const auto file = chooser.getResult();
                                      // An empty file means that the user cancelled: neither the
                                      // remembered path nor the disk is touched.
                                      if (file == juce::File())
                                          return;
                                      if (settings != nullptr)
                                          settings->setValue("lastStateFile", file.getFullPathName());
                                      if (!writeStateFile(file))
                                          showError(TRANS("Error whilst saving"),
                                                    TRANS("Couldn't write to the specified file!"));
                                  });
}

void PluginHolder::askUserToLoadState(const juce::String& fileSuffix)
{
    // Shares its member with the save chooser, so at most one of the two exists at a time.
    stateFileChooser = std::make_unique<juce::FileChooser>(TRANS("Load a saved state"), getLastFile(),
                                                           patternsFor(fileSuffix), true, false, nullptr);
    stateFileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this](const juce::FileChooser& chooser) {
                                      const auto file = chooser.getResult();
                                      if (file == juce::File())
                                          return;
                                      if (settings != nullptr)
                                          settings->setValue("lastStateFile", file.getFullPathName());
                                      if (readStateFile(file) == LoadResult::unreadable)
                                          showError(TRANS("Error whilst loading"),
                                                    TRANS("Couldn't read from the specified file!"));
                                  });
}

bool PluginHolder::writeStateFile(const juce::File& file)
{
    if (processor == nullptr)
        return false;
    struct stat st {};
    // For a new file stat() fails and the write goes ahead; only an existing target of another
    // kind is refused.
    if (::stat(file.getFullPathName().toRawUTF8(), &st) == 0 && !S_ISREG(st.st_mode))
        return false; // a folder, a FIFO or a device is never replaced
    juce::MemoryBlock data;
    processor->getStateInformation(data);
    // The state is written to a temporary file beside the target and moved over it only once
    // complete, so a failed write leaves the old file whole. The inner block closes the stream
    // before the move.
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(data.getData(), data.getSize()))
            return false;
        out.flush();
        // Buffered data may fail only when it reaches the disk, so the status is checked again
        // after the flush.
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

PluginHolder::LoadResult PluginHolder::readStateFile(const juce::File& file)
{
    if (processor == nullptr)
        return LoadResult::unreadable;
    // Only a regular file is opened (a FIFO would wait for a writer, a device may act on being
    // opened), and only up to the cap.
    const auto contents = veltspire::outside::readFile(file, maxStateFileBytes);
    if (!contents.ok())
        return LoadResult::unreadable;
    const juce::MemoryBlock& data = contents.bytes;
    // The synth's own restore reports whether it took the data. setStateInformation() returns
    // nothing, so for another processor a file that could be read counts as loaded. The cap of
    // 8,388,608 bytes keeps the size within an int.
    if (auto* synth = dynamic_cast<VeltspireProcessor*>(processor.get()))
        return synth->restoreState(data.getData(), (int) data.getSize()) ? LoadResult::loaded : LoadResult::notAState;
    processor->setStateInformation(data.getData(), (int) data.getSize());
    return LoadResult::loaded;
}

void PluginHolder::showError(const juce::String& title, const juce::String& message)
{
    // A new box replaces the previous one.
    delete messageBox.getComponent();
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::WarningIcon);
    box->addButton(TRANS("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    // The last argument makes the box delete itself when dismissed. messageBox is a safe pointer
    // that then turns null, so the delete above does nothing for a box already gone.
    box->enterModalState(true, nullptr, true);
    messageBox = box;
}

void PluginHolder::showAudioSettingsDialog()
{
    // At most one dialog exists; asking again brings it to the front.
    if (settingsDialog != nullptr)
    {
        settingsDialog->toFront(true);
        return;
    }
    if (processor == nullptr)
        return;
    // The dialog lists the MIDI devices on this thread, through the one sequencer client that a
    // probe thread opens its device on, and the device manager opens the inputs ticked in it here
    // too: with a probe out, either could wait as long as that device does not answer. So the
    // dialog opens once the probe has returned, no other probe starts before, and the device note
    // says what it waits for. No probe starts while the dialog is open.
    if (midi::Restorer::outstanding().load() > 0)
    {
        std::string device;
        if (midiRestorer != nullptr)
        {
            midiRestorer->engine.hold();
            // A probe can be outstanding while this engine is not probing; the name then stays
            // empty, and settingsWaitText() gets no device.
            if (midiRestorer->engine.probing())
                device = midiRestorer->engine.probed().name;
        }
        settingsNote = juce::String::fromUTF8(midi::settingsWaitText(device).c_str());
        updateNote();
        settingsRetry.after(MidiRestorer::pollMs, [this] { showAudioSettingsDialog(); });
        return;
    }
    // The wait is over, so the restore's own note shows again in place of the waiting text.
    settingsNote = {};
    updateNote();
    // Holds the restore for as long as the dialog is open; the content's destructor gives it back
    // through settingsDialogClosed().
    if (midiRestorer != nullptr)
        midiRestorer->engine.hold();

    // Counts the channels of the default layout, not of the one now in use, so the number offered
    // does not shrink with the current device. A missing bus counts as 0.
    auto channels = [](const juce::AudioProcessor::Bus* bus) {
        return bus != nullptr ? bus->getDefaultLayout().size() : 0;
    };
    const int maxInputs = channels(processor->getBus(true, 0));
    const int maxOutputs = channels(processor->getBus(false, 0));

    auto content = std::make_unique<SettingsComponent>(*this, maxInputs, maxOutputs);
    // The width has to be set first, because setToRecommendedSize() keeps it. The height of 550
    // only serves a first layout, from which the selector's real height follows.
    content->setSize(500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("Audio/MIDI Settings");
    options.dialogBackgroundColour = content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // The window takes over the content here, and content is null afterwards; its colour is read
    // above for that reason.
    options.content.setOwned(content.release());
    settingsDialog = options.launchAsync();
}

void PluginHolder::settingsDialogClosed()
{
    if (midiRestorer != nullptr)
    {
        midiRestorer->engine.release();
        // Releasing the engine may let a waiting probe start, so the timer has to be brought into
        // step.
        midiRestorer->followProbe();
    }
}

void PluginHolder::stopMidiRestore()
{
    // The watch goes first, so no list change can reach the engine once it is stopped.
    midiDeviceListConnection = nullptr;
    if (midiRestorer != nullptr)
    {
        midiRestorer->engine.stop();
        midiRestorer->followProbe();
    }
}

void PluginHolder::closeDialogs()
{
    // Closing the settings dialog releases the restore it holds: stopped first, it starts nothing.
    stopMidiRestore();
    // A pending retry would otherwise open the settings dialog again during the shutdown.
    settingsRetry.stopTimer();
    settingsNote = {};
    delete settingsDialog.getComponent();
    delete messageBox.getComponent();
    stateFileChooser = nullptr;
}

// Tells a choice made by hand from the restore's own work. The device manager broadcasts other
// changes too, such as a new audio device, so each listed input is compared with enabledIds. If
// the engine switched on A and B and the user unticks B, B is off in the manager but still in the
// set, and the mode becomes chosen. One mismatch is enough.
void PluginHolder::midiInputsMayHaveChanged()
{
    if (midiRestorer == nullptr || midiRestorer->engine.choice != midi::Choice::automatic)
        return;
    auto& engine = midiRestorer->engine;
    const auto inputs = engine.host.listInputs ? engine.host.listInputs() : std::vector<midi::Device> {};
    for (const auto& input : inputs)
    {
        const bool enabled = deviceManager.isMidiInputDeviceEnabled(juce::String::fromUTF8(input.identifier.c_str()));
        const bool mine = engine.enabledIds.count(input.identifier) > 0;
        if (enabled != mine)
        {
            engine.switchToChosen();
            // Saved at once, not only in the destructor.
            if (settings != nullptr)
                settings->setValue("qzMidiInputs", "chosen");
            return;
        }
    }
}

juce::String PluginHolder::noAudioDeviceNote()
{
    return "No audio device could be opened, so the synth is silent. Pick one under Options, "
           "Audio/MIDI Settings.";
}

void PluginHolder::updateNote()
{
    // Before openDevices() has run, a missing device is no news, so no audio note is shown.
    audioNote = devicesOpened && deviceManager.getCurrentAudioDevice() == nullptr ? noAudioDeviceNote()
                                                                                  : juce::String();
    const auto restore = settingsNote.isNotEmpty() ? settingsNote : restoreNote.toString();
    // Either part may be empty; trim() removes the joining space that is then left over at one
    // end.
    const auto text = (audioNote + " " + restore).trim();
    // Written only when the text differs, so listeners are not woken for nothing.
    if (midiNote.toString() != text)
        midiNote = text;
}

void PluginHolder::valueChanged(juce::Value& value)
{
    // Two values are listened to, the mute and restoreNote. The mute is copied into an atomic
    // because the audio thread must not read a juce::Value.
    if (value.refersToSameSourceAs(muteInputValue))
        muteInput.exchange((bool) muteInputValue.getValue());
    else
        updateNote();
}

void PluginHolder::changeListenerCallback(juce::ChangeBroadcaster*) { updateNote(); }

// ---------------------------------------------------------------------------------------------
void PluginHolder::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext& context)
{
    // The flag stands alone and no other data is published with it, so relaxed order is enough.
    if (muteInput.load(std::memory_order_relaxed))
    {
        // The silent buffer has the size the device announced. For a larger block, say 1024
        // samples against 512, it is too short, and growing it would allocate on the audio thread;
        // the player then gets no inputs at all.
        if (numSamples <= silentInput.getNumSamples())
        {
            silentInput.clear(); // does nothing while the buffer is still clear
            inputs = silentInput.getArrayOfReadPointers();
            // Keeps the count within the read pointers the silent buffer really has.
            numInputs = juce::jmin(numInputs, silentInput.getNumChannels());
        }
        else
        {
            inputs = nullptr;
            numInputs = 0;
        }
    }
    player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void PluginHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // Allocated here, before the callbacks begin, so that muting needs no memory on the audio
    // thread.
    silentInput.setSize(device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples());
    silentInput.clear();
    player.audioDeviceAboutToStart(device);
    player.setMidiOutput(deviceManager.getDefaultMidiOutput());
}

void PluginHolder::audioDeviceStopped()
{
    // The output belongs to the device manager, so the player drops its pointer before it stops.
    player.setMidiOutput(nullptr);
    player.audioDeviceStopped();
    silentInput.setSize(0, 0);
}
} // namespace qz::standalone
