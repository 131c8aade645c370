#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// What the preset browser asks of the face it opens over: the few operations of the face that
// its keys and loads lead to. The editor implements it; tests put the browser on a small stand-in
// face.
class BrowserHost
{
public:
    virtual ~BrowserHost() = default;

    // The save dialog (Save as), the chooser of a preset file (Load) and of a pack (Add pack).
    virtual void browserSaveAs() = 0;
    virtual void browserLoadFile() = 0;
    virtual void browserAddPack() = 0;
    // A short message on the LCD.
    virtual void browserSay(const juce::String& message) = 0;
    // The processor loaded a preset, or put a state back: the face refreshes its bays and LCD.
    virtual void browserPresetLoaded() = 0;
    // Gives the keyboard focus back to the face's preset button when the browser closes.
    virtual void browserFocusPresetButton() = 0;
    // A screen-reader announcement.
    using Priority = juce::AccessibilityHandler::AnnouncementPriority;
    virtual void browserAnnounce(const juce::String& text, Priority priority) = 0;
};
