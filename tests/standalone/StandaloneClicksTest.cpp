// The standalone program as a user meets it, on an X server of the check's own: the window shows
// the face where the headless rendering puts it, a click on a plate's zoom control zooms the plate
// and a second one puts it back, a click on an empty bay opens the parts drawer for that bay, typed
// letters narrow the preset drawer's search and name the preset saved from it, and the window
// closes as a window manager closes it, with the program ending cleanly. The clicks are
// synthetic pointer events (xdotool); the screenshots stay in <build folder>/screens.
#include "editor/PartsDrawer.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include "support/GuiSession.h"
#include "support/HostProcess.h"
#include "support/ScreenCompare.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/wait.h>

using namespace murktest;

namespace
{
constexpr float tolerance = 12.0f;

// The face painted headless at the program's size, in a state reached through the editor's API.
struct Expected
{
    Expected(int w, int h, const std::function<void(VeltspireEditor&)>& change = {})
    {
        VeltspireEditor editor(processor);
        editor.setSize(w, h);
        if (change)
            change(editor);
        image = juce::Image(juce::Image::RGB, w, h, true);
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
        auto& plate = *editor.slotViews[0];
        zoomButton = editor.getLocalArea(&plate.zoomButton, plate.zoomButton.getLocalBounds());
        zoomedPlate = plate.getBoundsInParent();
        drawer = editor.partsDrawer.isVisible() ? editor.partsDrawer.getBounds() : juce::Rectangle<int>();
        drawerOpen = editor.partsDrawer.isOpen();
    }
    VeltspireProcessor processor;
    juce::Image image;
    juce::Rectangle<int> zoomButton, zoomedPlate, drawer; // the first plate's zoom control and bounds, the drawer
    bool drawerOpen = false;
};

struct Screen
{
    std::string display;
    juce::Image take(const juce::String& name)
    {
        const auto file = screenshotFolder().getChildFile(name);
        EXPECT_TRUE(takeScreenshot(display, file.getFullPathName().toStdString()));
        return loadPng(file);
    }
    bool xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return runProgram(args, { "DISPLAY=" + display });
    }
    bool click(juce::Point<int> at)
    {
        return xdotool({ "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1" });
    }
};

// The program started on an X server of its own, its face found on the screen.
class StandaloneClicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MURK_NEED_PROGRAMS("xdotool", "import", "Xvfb");
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        x.parkPointer();
        program = spawnProgram({ MURK_STANDALONE_PATH }, { "DISPLAY=" + x.display }, log);
        ASSERT_GT(program, 0);
        reaper.pid = program;

        const auto window = waitForWindow(x.display, "Murkhollow", 30.0, program);
        ASSERT_NE(window.id, 0u) << readText(log);
        // The face opens at the size the display leaves it (100 % here).
        ASSERT_GE(window.width, w);
        juce::Image shot;
        LandmarkMatch face;
        WindowSpot now = window;
        for (int attempt = 0; attempt < 20 && (attempt == 0 || face.worst > tolerance); ++attempt)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 1200 : 500));
            // The window grows when the program adds its notice strip: its bounds are read each time.
            now = waitForWindow(x.display, "Murkhollow", 5.0, program);
            shot = screen.take("standalone-face.png");
            ASSERT_TRUE(shot.isValid());
            face = findFace(plain.image, shot, marks, { now.x, now.y, now.width, now.height });
        }
        savePng(plain.image, screenshotFolder().getChildFile("standalone-headless.png"));
        ASSERT_LE(face.worst, tolerance) << face.worstName << " is not where the headless face has it (face at "
                                         << face.offset.x << ", " << face.offset.y << ")";
        at = face.offset;
    }

    // Closing the window as a window manager does ends the program cleanly.
    void closeCleanly()
    {
        ASSERT_TRUE(closeWindow(x.display, waitForWindow(x.display, "Murkhollow", 5.0, program).id));
        const int status = waitForProgram(program, 30.0);
        reaper.pid = -1;
        const auto text = juce::String(readText(log));
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << text;
        for (const char* bad : { "assert", "segmentation", "leaked", "x error" })
            EXPECT_FALSE(text.containsIgnoreCase(bad)) << bad << " in the program's output:\n" << text;
    }

    TempHome home;
    OwnXServer x { "1600x1000x24", true };
    const std::string log = testing::TempDir() + "standalone-clicks-" + std::to_string(getpid()) + ".log";
    pid_t program = -1;
    ProgramGuard reaper;
    Screen screen { x.display };
    const int w = VeltspireEditor::designWidth, h = VeltspireEditor::designHeight;
    const Expected plain { w, h };
    VeltspireProcessor marksProcessor;
    const std::vector<Landmark> marks = faceLandmarks(marksProcessor, w, h);
    juce::Point<int> at;
};
} // namespace

TEST_F(StandaloneClicks, ZoomControlZoomsAndAnEmptyBayOpensItsPartsDrawer)
{
    juce::Image shot;
    // The zoom control of the first plate zooms it; the control of the zoomed plate puts it back.
    const Expected zoomed(w, h, [](VeltspireEditor& e) { e.zoomSlot(0); });
    ASSERT_GT(zoomed.zoomedPlate.getWidth(), plain.zoomedPlate.getWidth()) << "the zoom does not grow the plate";
    ASSERT_GT(regionDifference(plain.image, zoomed.zoomedPlate, zoomed.image, {}), 2.0f * tolerance / 3.0f);
    ASSERT_TRUE(screen.click(at + plain.zoomButton.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    shot = screen.take("standalone-zoom.png");
    EXPECT_LT(regionDifference(zoomed.image, zoomed.zoomedPlate, shot, at), tolerance) << "the plate is not zoomed";
    ASSERT_TRUE(screen.click(at + zoomed.zoomButton.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    shot = screen.take("standalone-unzoomed.png");
    // (The LCD names the touched bay for a while.)
    std::vector<Landmark> bays(marks.begin(), marks.begin() + 12);
    const auto back = matchLandmarks(plain.image, shot, at, bays);
    EXPECT_LE(back.worst, tolerance) << "the zoom did not close: " << back.worstName;

    // A click in the middle of the empty second bay opens the parts drawer for it.
    const Expected drawer(w, h, [](VeltspireEditor& e) { e.openDrawer(1); });
    ASSERT_TRUE(drawer.drawerOpen);
    ASSERT_FALSE(drawer.drawer.isEmpty());
    ASSERT_GT(regionDifference(plain.image, drawer.drawer, drawer.image, {}), 2.0f * tolerance / 3.0f);
    const auto bay2 = marks[1].area;
    ASSERT_TRUE(screen.click(at + bay2.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    shot = screen.take("standalone-drawer.png");
    EXPECT_LT(regionDifference(drawer.image, drawer.drawer, shot, at), tolerance) << "the parts drawer is not open";

    closeCleanly();
}

TEST_F(StandaloneClicks, TypedLettersNarrowTheSearchAndNameTheSavedPreset)
{
    VeltspireProcessor processor;
    const auto everyRow = drawerFace(processor, w, h, {});
    const auto padRows = drawerFace(processor, w, h, "pad");
    ASSERT_GT(regionDifference(everyRow.image, everyRow.list, padRows.image, {}), 2.0f * tolerance);

    // The preset button opens the drawer, its search line with the keyboard focus.
    ASSERT_TRUE(screen.click(at + everyRow.presetButton.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "60", "pad" }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto shot = screen.take("standalone-search.png");
    EXPECT_LT(regionDifference(padRows.image, padRows.list, shot, at), tolerance) << "the rows are not those of \"pad\"";
    EXPECT_GT(regionDifference(everyRow.image, everyRow.list, shot, at), tolerance) << "the search did not narrow the list";

    // Save as: the name typed, a slip taken back, Return.
    ASSERT_TRUE(screen.click(at + padRows.saveAs.getCentre()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "60", "Own Padx" }));
    ASSERT_TRUE(screen.xdotool({ "key", "--delay", "60", "BackSpace", "Return" }));
    const auto saved = VeltspireProcessor::userPresetFile("Own Pad");
    for (int i = 0; i < 25 && !saved.existsAsFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(saved.existsAsFile());
    EXPECT_EQ(VeltspireProcessor::userPresetFiles().size(), 1);

    closeCleanly();
}
