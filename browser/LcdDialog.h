#pragma once
#include "browser/LcdChip.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace qz
{
class EditorBase;
}

namespace vsbrowse
{
// The one modal dialog: a small LCD panel over the editor with a title, a message, an optional name
// field and the OK and CANCEL keys. It hands its result to the callback once, when it closes:
// 1 confirmed (OK or Return), 0 cancelled (CANCEL or Escape), with the name (empty without a field).
// The editor owns it as a child; when the editor is deleted first, the dialog goes with it and its
// callback is never called.
class Dialog : public juce::Component, private juce::ComponentListener
{
public:
    using Callback = std::function<void(int result, const juce::String& text)>;

    // The name field: a live, focusable text editor that the dialog paints in its own look.
    class Field : public juce::TextEditor
    {
    public:
        bool keyPressed(const juce::KeyPress& key) override;
        void focusGained(FocusChangeType cause) override;
        void focusLost(FocusChangeType cause) override;

        std::function<void()> onKeyOrFocus;
    };

    // Builds, places and shows a dialog over the editor, modal, with the keyboard focus (in the name
    // field when there is one). The editor owns it; the caller keeps the returned pointer only
    // while the dialog is open.
    static Dialog* open(qz::EditorBase& editor, const juce::String& title, const juce::String& message,
                        bool withName, const juce::String& initialText, const juce::String& okLabel,
                        Callback callback);
    // The dialog that is open, or null.
    static Dialog* current();
    // Places every dialog over the editor again, for the editor's size now; the editor's layout
    // calls it with its other overlays.
    static void placeAll(qz::EditorBase& editor);

    // The message in capitals, words too long for a line cut, wrapped into lines.
    static juce::StringArray messageLines(const juce::String& message);
    // The dialog's height in design units for that many message lines.
    static float designHeight(int lines, bool withName);
    // How many leading characters of the name to hide so that its tail, the caret and two dots of
    // space fit the width.
    static int nameSkip(const juce::String& text, float dot, float width);

    Dialog(qz::EditorBase& editor, const juce::String& title, const juce::String& message, bool withName,
           const juce::String& okLabel, Callback callback);
    ~Dialog() override;

    // Closes the dialog with the result and calls the callback; a second call does nothing. A
    // confirmation that `accepts` turns down leaves the dialog open.
    void finish(int result);
    // Centred on the left of the editor's design area, as high as its lines need.
    void place();

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    qz::EditorBase& editor;
    juce::String title, message;
    bool withName;
    Callback callback;
    // When set, asked before a confirmation closes the dialog, with the field's text; false keeps
    // the dialog open (it then says why itself) with the whole name selected for retyping.
    std::function<bool(const juce::String& text)> accepts;
    Field field;
    Chip okKey, cancelKey;
    juce::StringArray lines;
    float u = 1.0f;

private:
    void componentBeingDeleted(juce::Component& component) override;
    void paintName(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Dialog)
};
} // namespace vsbrowse
