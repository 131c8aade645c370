#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace qz
{

// The editor's keyboard focus while a host that embeds it keeps the input focus on its own window.
//
// JUCE's window keeps a component's keyboard focus only while the window has the input focus; when
// the window system reports the input focus again, JUCE hands the focus to the component that had it
// when the window lost it. A host that embeds the editor with XEmbed (the GTK socket of jalv.gtk3
// and Ardour) takes the input focus for its own window whenever the window manager activates that
// window, and from then on sends each key on to the editor's window. Left to JUCE alone:
// - the keys meet no focused component: typed text and Backspace are lost, while Return and Escape
//   reach the open dialog;
// - a component that takes the focus meanwhile (the save dialog's name field as it opens) loses it
//   again as soon as the input focus comes back, to the one recorded before (the search line behind
//   the dialog), which then gets the keys.
// Here a key that the host sends on gives the focus back to the recorded component, as the input
// focus would, and reaches it; the keys after it come the same way, in the order typed. Until the
// window has the input focus again and JUCE has heard of it, the recorded component cannot take the
// focus from the one that has it (it is held back from taking the keyboard focus; a click on it
// still gives it the focus). A click in the editor takes the input focus for its window, as a click
// that moves the focus does, also when the focus stays where it is, so that a host that keeps some
// keys for itself (Ardour's shortcuts) gives them up once the user clicks in.
class HostKeys : private juce::KeyListener,
                 private juce::MouseListener,
                 private juce::ComponentListener,
                 private juce::Timer
{
public:
    explicit HostKeys(juce::Component& editor);
    ~HostKeys() override;

    // The editor calls this when the keyboard focus comes into it or leaves it.
    void focusChanged();

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown(const juce::MouseEvent&) override;
    void componentParentHierarchyChanged(juce::Component&) override;
    void timerCallback() override;

    void listenToTopLevel();
    // Keeps c from taking the focus when the window system next reports the input focus.
    void holdBack(juce::Component* c);
    void letGo();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel, heldBack;
    int activeTicks = 0;
    bool windowLostFocus = false;

    JUCE_DECLARE_NON_COPYABLE(HostKeys)
};

} // namespace qz
