/*
 * Hosts the processor's editor in a desktop window and keeps the sizes of editor, content and
 * window in step. A drag passes through DecoratorConstrainer, then the content lays out its
 * notices and gives the rest to the editor; an editor that resizes itself sends the change back up
 * through componentMovedOrResized. The notices follow two Values shared with the holder. On
 * teardown and on reset the player lets go of the processor first, then the content and its editor
 * go, and the processor goes after them, since the content's destructor still calls it.
 */
#include "MainWindow.h"
#include "WindowPosition.h"

namespace qz::standalone
{
// ---------------------------------------------------------------------------------------------
FilterWindow::FilterWindow(const juce::String& title, std::unique_ptr<PluginHolder> holder)
    : juce::DocumentWindow(title,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      pluginHolder(std::move(holder))
{
    decoratorConstrainer.window = this;
    setConstrainer(&decoratorConstrainer);
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // The button is a child of the window, not of the content, so a reset that replaces the
    // content leaves it in place.
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.addListener(this);
    optionsButton.setTriggeredOnMouseDown(true);

    // This fits the window to the new content, so the width and height used for the placement
    // below are the real ones.
    setNewContent();

    auto* settings = pluginHolder->settings;
    const int savedX = settings != nullptr ? settings->getIntValue("windowX", unsetPosition) : unsetPosition;
    const int savedY = settings != nullptr ? settings->getIntValue("windowY", unsetPosition) : unsetPosition;
    const auto at = placement(savedX, savedY, getWidth(), getHeight());
    setBoundsConstrained({ at.x, at.y, getWidth(), getHeight() });

    if (auto* processor = pluginHolder->processor.get())
        if (auto* editor = processor->getActiveEditor())
            setResizable(editor->isResizable(), false);
}

FilterWindow::~FilterWindow()
{
    pluginHolder->closeDialogs();
    if (auto* settings = pluginHolder->settings)
    {
        // The position is read while the window still has its content and the holder still exists.
        const auto at = screenPosition(*this);
        settings->setValue("windowX", at.x);
        settings->setValue("windowY", at.y);
    }
    pluginHolder->player.setProcessor(nullptr);
    // The constrainer holds a plain pointer, so it is cleared before the content is deleted. The
    // content's destructor uses pluginHolder, which therefore has to go after it.
    decoratorConstrainer.contentComponent = nullptr;
    clearContentComponent();
    pluginHolder = nullptr;
    // decoratorConstrainer is a member and is destroyed before the base window, which must not
    // keep pointing to it.
    setConstrainer(nullptr);
}

juce::Point<int> FilterWindow::placement(int savedX, int savedY, int width, int height)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // One coordinate at unsetPosition is enough to count as no saved position.
    if (savedX != unsetPosition && savedY != unsetPosition)
    {
        if (const auto* display = displays.getDisplayForRect({ savedX, savedY, width, height }))
        {
            const auto area = display->userArea;
            // On an area from 0 to 1920, a window 800 wide saved at x 1500 moves to 1120. When the
            // window is wider than the area, jmax keeps the upper limit from falling below the
            // lower one, and the window starts at the left edge.
            return { juce::jlimit(area.getX(), juce::jmax(area.getX(), area.getRight() - width), savedX),
                     juce::jlimit(area.getY(), juce::jmax(area.getY(), area.getBottom() - height), savedY) };
        }
    }
    if (const auto* primary = displays.getPrimaryDisplay())
    {
        const auto area = primary->userArea;
        return { area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2 };
    }
    return { 0, 0 };
}

FilterWindow::MainContentComponent* FilterWindow::content() const
{
    return dynamic_cast<MainContentComponent*>(getContentComponent());
}

void FilterWindow::setNewContent()
{
    auto* newContent = new MainContentComponent(*this);
    decoratorConstrainer.contentComponent = newContent;
    setContentOwned(newContent, true);
}

void FilterWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void FilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    pluginHolder->stopMidiRestore();
    // quit() only asks the message loop to end, so the window still exists when this returns and
    // is destroyed later.
    juce::JUCEApplicationBase::quit();
}

void FilterWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(saveStateItem, TRANS("Save current state..."));
    menu.addItem(loadStateItem, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(resetStateItem, TRANS("Reset to default state"));
    // The menu answers later, when the window may be gone; the safe pointer then gives null, which
    // menuCallback accepts.
    juce::Component::SafePointer<FilterWindow> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton),
                       [weak](int result) { menuCallback(result, weak.getComponent()); });
}

void FilterWindow::menuCallback(int result, FilterWindow* window)
{
    if (window == nullptr || result == 0)
        return;
    auto& holder = *window->pluginHolder;
    switch (result)
    {
        case audioSettingsItem: holder.showAudioSettingsDialog(); break;
        case saveStateItem: holder.askUserToSaveState({}); break;
        case loadStateItem: holder.askUserToLoadState({}); break;
        case resetStateItem:
        {
            // The old editor must be deleted while its processor still exists, and the player must
            // have let go of that processor before it is destroyed. The saved state is removed
            // before the new processor is made, so the settings no longer hold it at that point.
            holder.player.setProcessor(nullptr);
            window->decoratorConstrainer.contentComponent = nullptr;
            window->clearContentComponent();
            holder.player.setProcessor(nullptr);
            holder.processor = nullptr;
            if (holder.settings != nullptr)
                holder.settings->removeValue("filterState");
            holder.handleCreatePlugin();
            window->setNewContent();
            // If the devices are not open yet, the player stays without a processor here.
            if (holder.devicesOpened)
                holder.player.setProcessor(holder.processor.get());
            break;
        }
        default: break;
    }
}

juce::ComponentBoundsConstrainer* FilterWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    if (contentComponent != nullptr)
        if (auto* editor = contentComponent->getEditor())
            return editor->getConstrainer();
    // A null result makes BorderedConstrainer fall back to its own limits.
    return nullptr;
}

// Sums what lies between the window's outer edge and the editor. With no native frame, a content
// border of 30 at the top and both notices showing (30 and 40), the top border is 100.
juce::BorderSize<int> FilterWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    juce::BorderSize<int> border;
    if (window != nullptr)
    {
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                border = *frame;
        border = border.addedTo(window->getContentComponentBorder());
    }
    const int notices = contentComponent != nullptr ? contentComponent->noticeHeight() : 0;
    return border.addedTo(juce::BorderSize<int>(notices, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
FilterWindow::MainContentComponent::NotificationArea::NotificationArea(juce::Button::Listener* listener)
{
    setOpaque(true);
    notification.setColour(juce::Label::textColourId, juce::Colours::black);
    settingsButton.addListener(listener);
    addAndMakeVisible(notification);
    addAndMakeVisible(settingsButton);
}

void FilterWindow::MainContentComponent::NotificationArea::paint(juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour(juce::Colours::darkgoldenrod);
    g.fillRect(r.removeFromBottom(1));
    g.setColour(juce::Colours::lightgoldenrodyellow);
    g.fillRect(r);
}

void FilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds().reduced(5);
    settingsButton.setBounds(r.removeFromRight(70));
    notification.setBounds(r);
}

FilterWindow::MainContentComponent::MainContentComponent(FilterWindow& window)
    : owner(window), notification(this)
{
    auto& holder = *owner.pluginHolder;
    auto* processor = holder.processor.get();
    // The editor is owned by this component either way; a processor without one of its own gets
    // JUCE's generic editor.
    if (processor != nullptr)
        editor.reset(processor->hasEditor() ? processor->createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor(*processor));
    // referTo makes these Values share the holder's data, so a change made there reaches
    // valueChanged.
    inputMutedValue.referTo(holder.muteInputValue);
    noteValue.referTo(holder.midiNote);

    if (editor != nullptr)
    {
        editor->addComponentListener(this);
        fitToEditor();
        addAndMakeVisible(editor.get());
    }
    addChildComponent(notification);
    addChildComponent(deviceNote);
    deviceNote.onOk = [this] {
        dismissedNote = noteValue.toString();
        noticesChanged();
    };
    if (holder.feedbackLoopPossible)
        inputMutedValue.addListener(this);
    noteValue.addListener(this);
    // Listeners hear only of later changes, so the values already present are applied once here.
    noticesChanged();
}

FilterWindow::MainContentComponent::~MainContentComponent()
{
    noteValue.removeListener(this);
    inputMutedValue.removeListener(this);
    if (editor != nullptr)
    {
        // The listener goes before the editor is deleted, and the processor is told so that it
        // drops its pointer to the active editor.
        editor->removeComponentListener(this);
        if (auto* processor = owner.pluginHolder->processor.get())
            processor->editorBeingDeleted(editor.get());
        editor = nullptr;
    }
}

int FilterWindow::MainContentComponent::noticeHeight() const
{
    return (showMuteNotice ? muteNoticeHeight : 0) + (showDeviceNote ? DeviceNote::height : 0);
}

// Sizes the content from the editor. getLocalArea includes the editor's transform: 600 by 400 at
// scale 1.5 with the device note showing gives 900 by 640. The flag makes handleResized only move
// the editor meanwhile, so the new size is not pushed back into it.
void FilterWindow::MainContentComponent::fitToEditor()
{
    const juce::ScopedValueSetter<bool> scope(preventResizingEditor, true);
    const auto area = getLocalArea(editor.get(), editor->getLocalBounds());
    setSize(area.getWidth(), area.getHeight() + noticeHeight());
}

void FilterWindow::MainContentComponent::noticesChanged()
{
    showMuteNotice = owner.pluginHolder->feedbackLoopPossible && (bool) inputMutedValue.getValue();
    const auto text = noteValue.toString();
    // A dismissal holds only while the text stays the same. After "A" is dismissed, "B" clears the
    // dismissal and shows, and a later "A" shows again too.
    if (text != dismissedNote)
        dismissedNote = {};
    showDeviceNote = text.isNotEmpty() && dismissedNote.isEmpty();
    deviceNote.label.setText(text, juce::dontSendNotification);
    deviceNote.label.setDescription(text);
    notification.setVisible(showMuteNotice);
    deviceNote.setVisible(showDeviceNote);
    if (editor != nullptr)
    {
        const auto area = getLocalArea(editor.get(), editor->getLocalBounds());
        setSize(area.getWidth(), area.getHeight() + noticeHeight());
    }
    // setSize lays out only when the size really changes, and it is skipped without an editor, so
    // the layout is run here in any case.
    handleResized();
}

void FilterWindow::MainContentComponent::resized() { handleResized(); }

void FilterWindow::MainContentComponent::handleResized()
{
    auto r = getLocalBounds();
    if (showMuteNotice)
        notification.setBounds(r.removeFromTop(juce::jmin(muteNoticeHeight, r.getHeight())));
    if (showDeviceNote)
        deviceNote.setBounds(r.removeFromTop(juce::jmin((int) DeviceNote::height, r.getHeight())));
    if (editor != nullptr)
    {
        // The editor's position is set in coordinates before its transform, so the point below the
        // notices is mapped back: at scale 2, a notice of 40 puts the editor at y 20.
        const auto position = r.getTopLeft().toFloat().transformedBy(editor->getTransform().inverted());
        if (preventResizingEditor)
            editor->setTopLeftPosition(position.roundToInt());
        else
            editor->setBoundsConstrained(
                editor->getLocalArea(this, r.toFloat()).withPosition(position).toNearestInt());
    }
}

// Both Values arrive here; noticesChanged rereads the two of them, so it does not matter which one
// changed.
void FilterWindow::MainContentComponent::valueChanged(juce::Value&) { noticesChanged(); }

void FilterWindow::MainContentComponent::buttonClicked(juce::Button*)
{
    owner.pluginHolder->showAudioSettingsDialog();
}

// Also called for moves made by handleResized. fitToEditor then asks for the size the content
// already has, setSize does nothing, and the exchange ends. If the editor settles on another size
// than it was offered, the content follows it.
void FilterWindow::MainContentComponent::componentMovedOrResized(juce::Component&, bool, bool)
{
    if (editor != nullptr)
        fitToEditor();
}
} // namespace qz::standalone
