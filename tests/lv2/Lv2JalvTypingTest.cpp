// Typing into the face's text fields inside jalv.gtk3, on an X server and a JACK server of the
// check's own. The host keeps the input focus on its own window whenever the window manager
// activates that window, and its GTK socket then sends each key on to the face's window. The check
// activates the host's window as a window manager does, types with xdotool into the preset
// drawer's search line and into the save dialog's name field, and finds the search's rows on the
// screen as the face paints them headless with that search, and the preset saved under the name.
#include "JalvSession.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuiSession.h"
#include "support/HostProcess.h"
#include "support/ScreenCompare.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/wait.h>

using namespace murktest;

namespace
{
constexpr float tolerance = 12.0f;

// Takes the screen until the condition holds on it, for a while; the last screen taken.
juce::Image screenUntil(const std::string& display, const juce::String& name,
                        const std::function<bool(const juce::Image&)>& holds, double seconds = 10.0)
{
    const auto file = screenshotFolder().getChildFile(name);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    juce::Image screen;
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (takeScreenshot(display, file.getFullPathName().toStdString()))
            screen = loadPng(file);
    } while (!(screen.isValid() && holds(screen)) && std::chrono::steady_clock::now() < end);
    return screen;
}
} // namespace

TEST(Lv2InJalv, TypedTextReachesTheSearchLineAndTheSaveDialogWhileTheHostKeepsTheInputFocus)
{
    MURK_NEED_PROGRAMS("jalv.gtk3", "jackd", "jack_wait", "import", "Xvfb", "xdotool");
    TempHome home;
    JalvSession session("murk-jalv-typing", { "--no-menu", "--jack-name=murktyping" });
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    const auto& x = session.x;
    const auto& window = session.window;
    ASSERT_GE(window.width, 400);

    VeltspireProcessor processor;
    const int w = window.width, h = juce::jmin(window.height, (window.width * VeltspireEditor::designHeight) / VeltspireEditor::designWidth);
    const auto marks = faceLandmarks(processor, w, h);
    const auto closed = renderFace(processor, w, h);
    const auto everyRow = drawerFace(processor, w, h, {});
    const auto padRows = drawerFace(processor, w, h, "pad");
    ASSERT_GT(regionDifference(everyRow.image, everyRow.list, padRows.image, {}), 2.0f * tolerance)
        << "the search does not change the rows";

    // Where the face lies once it has painted.
    LandmarkMatch match;
    screenUntil(x.display, "lv2-typing-face.png", [&](const juce::Image& screen) {
        match = matchLandmarks(closed, screen, { window.x, window.y }, marks);
        return match.worst <= tolerance;
    });
    ASSERT_LE(match.worst, tolerance) << match.worstName << " differs from the headless face";
    const auto at = match.offset;
    const auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return runProgram(args, { "DISPLAY=" + x.display });
    };
    // A click, and the pointer back in its corner, off the face.
    const auto clickOn = [&](juce::Rectangle<int> r) {
        const auto c = r.getCentre() + at;
        return xdotool({ "mousemove", std::to_string(c.x), std::to_string(c.y), "click", "1" })
               && xdotool({ "mousemove", std::to_string(JalvSession::screenWidth - 1), std::to_string(JalvSession::screenHeight - 1) });
    };
    const auto rowsLike = [&at](const DrawerFace& face) {
        return [&at, f = &face](const juce::Image& screen) {
            return regionDifference(f->image, f->list, screen, at) <= tolerance;
        };
    };

    // The preset button opens the drawer, its search line with the keyboard focus.
    ASSERT_TRUE(clickOn(everyRow.presetButton));
    auto screen = screenUntil(x.display, "lv2-typing-drawer.png", rowsLike(everyRow));
    ASSERT_LE(regionDifference(everyRow.image, everyRow.list, screen, at), tolerance) << "the drawer did not open";

    // The user comes back to the host's window; from now on the host keeps the input focus.
    ASSERT_TRUE(activateWindow(x.display, window.id));
    ASSERT_TRUE(xdotool({ "type", "--delay", "80", "pad" }));
    screen = screenUntil(x.display, "lv2-typing-search.png", rowsLike(padRows));
    EXPECT_LE(regionDifference(padRows.image, padRows.list, screen, at), tolerance)
        << "the rows are not those of the search \"pad\"";
    EXPECT_GT(regionDifference(everyRow.image, everyRow.list, screen, at), tolerance) << "the search did not narrow the list";

    // Save as: the dialog's name field takes the keyboard focus with the loaded preset's name
    // selected. The user goes to another window and comes back, types the name with a slip taken
    // back by Backspace, and Return saves.
    ASSERT_TRUE(clickOn(padRows.saveAs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(activateWindow(x.display, window.id));
    ASSERT_TRUE(xdotool({ "type", "--delay", "80", "Dusk Padx" }));
    ASSERT_TRUE(xdotool({ "key", "--delay", "80", "BackSpace", "Return" }));

    const auto saved = VeltspireProcessor::userPresetFile("Dusk Pad");
    for (int i = 0; i < 50 && !saved.existsAsFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    juce::StringArray names;
    for (const auto& f : VeltspireProcessor::userPresetFiles())
        names.add(f.getFileName());
    EXPECT_TRUE(saved.existsAsFile()) << "user presets: " << names.joinIntoString(", ");
    EXPECT_EQ(names.size(), 1) << names.joinIntoString(", ");

    ASSERT_TRUE(closeWindow(x.display, window.id));
    const int status = waitForProgram(session.host.pid, 30.0);
    session.host.pid = -1;
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                              << readText(session.hostLog);
}
