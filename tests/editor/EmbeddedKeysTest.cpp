// The face embedded in a host's window, as the plug-ins show it: the host takes the input focus
// for its own window (as when the window manager activates it) and sends the typed keys on to the
// face's window. The keys reach the text field that had the keyboard focus, and a field that takes
// the focus meanwhile keeps it when the face's window gets the input focus back.
#include "FaceDriver.h"
#include "browser/LcdDialog.h"
#include "support/HostProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
struct EmbeddedFace : facetest::Face
{
    EmbeddedFace()
    {
        atScale(1.0f);
        if (host.id == 0)
            return;
        editor->addToDesktop(0, reinterpret_cast<void*>(static_cast<juce::pointer_sized_uint>(host.id)));
        editor->setVisible(true);
        shown = murktest::pumpMessages(2000, [this] { return editor->isShowing(); });
    }
    ~EmbeddedFace() { editor = nullptr; }

    // The preset drawer open, its search line with the keyboard focus.
    bool openDrawer()
    {
        editor->openPresets();
        return murktest::pumpMessages(2000, [this] { return editor->presetDrawer.searchBox.hasKeyboardFocus(false); });
    }
    // The test's calls reach the face outside JUCE's handling of window system events, and JUCE
    // may then leave events it read on the way waiting until the next one comes: a pointer moved
    // over the face brings them in.
    void settle()
    {
        host.movePointer(10 + (moves++ % 2), 10);
        murktest::pumpMessages(300);
    }
    // The host activates its window: the input focus goes to it, away from the face's window.
    bool hostTakesTheInputFocus()
    {
        settle();
        return murktest::activateWindow(display, host.id)
               && murktest::pumpMessages(2000, [] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; });
    }
    // Keys as the host sends them on to the face's window.
    void hostSends(const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            hostSends(juce::KeyPress(static_cast<int>(c), {}, c));
        }
    }
    void hostSends(const juce::KeyPress& key)
    {
        if (auto* peer = editor->getPeer())
            peer->handleKeyPress(key);
        murktest::pumpMessages(20);
    }

    const std::string display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toStdString();
    murktest::HostWindow host { display, 1280, 840 };
    bool shown = false;
    int moves = 0;
};

// A fresh home and the face embedded, its preset drawer open.
class EmbeddedKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(face.shown);
        ASSERT_TRUE(face.openDrawer());
    }
    murktest::TempHome home;
    EmbeddedFace face;
    PresetDrawer& drawer = face.editor->presetDrawer;
};
} // namespace

TEST_F(EmbeddedKeys, KeysTheHostSendsOnReachTheSearchLine)
{
    const int everyRow = drawer.getNumRows();

    ASSERT_TRUE(face.hostTakesTheInputFocus());
    face.hostSends("padx");
    face.hostSends(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_TRUE(drawer.searchBox.hasKeyboardFocus(false));
    EXPECT_EQ(drawer.searchBox.getText(), "pad");
    EXPECT_EQ(drawer.model.search, "pad");
    EXPECT_GT(drawer.getNumRows(), 0);
    EXPECT_LT(drawer.getNumRows(), everyRow);
}

TEST_F(EmbeddedKeys, TheSaveDialogKeepsTheFocusItTookAndSavesTheTypedName)
{
    ASSERT_TRUE(face.hostTakesTheInputFocus());

    // Save as, while the host has the input focus: the dialog's field takes the keyboard focus, and
    // the face's window the input focus; the search line behind the dialog does not get it back.
    face.editor->savePresetDialog();
    auto* dialog = vsbrowse::Dialog::current();
    ASSERT_NE(dialog, nullptr);
    face.settle();
    EXPECT_TRUE(dialog->field.hasKeyboardFocus(false));
    EXPECT_FALSE(drawer.searchBox.hasKeyboardFocus(false));

    // The host's window activated again; the typed name goes to the field, Return saves it.
    ASSERT_TRUE(face.hostTakesTheInputFocus());
    face.hostSends("Dusk");
    EXPECT_TRUE(dialog->field.hasKeyboardFocus(false));
    EXPECT_EQ(dialog->field.getText(), "Dusk");
    // A click in the field keeps the keyboard there.
    facetest::press(dialog->field, facetest::middle(dialog->field));
    facetest::release(dialog->field, facetest::middle(dialog->field));
    face.settle();
    EXPECT_TRUE(dialog->field.hasKeyboardFocus(false));
    face.hostSends(juce::KeyPress(juce::KeyPress::endKey));
    face.hostSends(" Pad");
    EXPECT_EQ(dialog->field.getText(), "Dusk Pad");
    face.hostSends(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(vsbrowse::Dialog::current(), nullptr);
    EXPECT_TRUE(VeltspireProcessor::userPresetFile("Dusk Pad").existsAsFile());
    EXPECT_EQ(VeltspireProcessor::userPresetFiles().size(), 1);
}
