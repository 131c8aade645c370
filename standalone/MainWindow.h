#pragma once
#include "BorderedConstrainer.h"
#include "DeviceNote.h"
#include "PluginHolder.h"

namespace qz::standalone
{
// The program's one window: the face under up to two notice strips, an Options button in the
// title bar, resizing within the face's own size limits, and the position kept in the settings.
class FilterWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    static constexpr int unsetPosition = -100;

    FilterWindow(const juce::String& title, std::unique_ptr<PluginHolder> holder);
    ~FilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;

    // The Options menu's result (0: dismissed); a null window (it went meanwhile) does nothing.
    static void menuCallback(int result, FilterWindow* window);
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetStateItem
    };

    // Where a window of this size goes: the saved position clamped into the user area of its
    // display, or centred on the primary display when no position is saved.
    static juce::Point<int> placement(int savedX, int savedY, int width, int height);

    class MainContentComponent;
    class DecoratorConstrainer : public BorderedConstrainer
    {
    public:
        juce::ComponentBoundsConstrainer* getWrappedConstrainer() const override;
        juce::BorderSize<int> getAdditionalBorder() const override;
        MainContentComponent* contentComponent = nullptr;
        FilterWindow* window = nullptr;
    };

    std::unique_ptr<PluginHolder> pluginHolder;
    juce::TextButton optionsButton { "Options" };
    DecoratorConstrainer decoratorConstrainer;

    MainContentComponent* content() const;
    void setNewContent();

private:
    void buttonClicked(juce::Button*) override;
    JUCE_DECLARE_NON_COPYABLE(FilterWindow)
};

class FilterWindow::MainContentComponent : public juce::Component,
                                           private juce::Value::Listener,
                                           private juce::Button::Listener,
                                           private juce::ComponentListener
{
public:
    static constexpr int muteNoticeHeight = 30;

    explicit MainContentComponent(FilterWindow&);
    ~MainContentComponent() override;

    void resized() override;
    int noticeHeight() const;
    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }
    bool deviceNoteShown() const { return showDeviceNote; }
    DeviceNote& getDeviceNote() { return deviceNote; }

    class NotificationArea : public juce::Component
    {
    public:
        explicit NotificationArea(juce::Button::Listener*);
        void paint(juce::Graphics&) override;
        void resized() override;
        juce::Label notification { "notification", "Audio input is muted to avoid feedback loop" };
        juce::TextButton settingsButton { "Settings..." };
    };

private:
    void valueChanged(juce::Value&) override;
    void buttonClicked(juce::Button*) override;
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void noticesChanged();
    void handleResized();
    void fitToEditor();

    FilterWindow& owner;
    NotificationArea notification;
    DeviceNote deviceNote;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    juce::Value noteValue;
    juce::String dismissedNote;
    bool showMuteNotice = false;
    bool showDeviceNote = false;
    bool preventResizingEditor = false;
};
} // namespace qz::standalone
