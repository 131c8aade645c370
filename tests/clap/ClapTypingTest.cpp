// Typed text in the editor that the test host embeds in an X11 window of its own: a click on the
// preset button opens the drawer and letters typed with xdotool narrow its search; in the save
// dialog a typed name with Return saves the preset under that name. The body runs in a child process
// on an X server of its own; the parent compares the child's screenshot of the drawer with the face
// painted headless with that search, and finds the saved preset.
#include "ClapTestHost.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/HostProcess.h"
#include "support/ScreenCompare.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <sys/wait.h>

using namespace claptest;

namespace
{
const char* const childFlag = "MURK_CLAP_TYPING_CHILD";
const char* const pointsFlag = "MURK_CLAP_TYPING_POINTS";

// Runs a program while the plug-in's timers are called, as a host's main loop would, and a little
// after it ended.
void runWhilePumping(TestHost& h, Instance& instance, const std::vector<std::string>& args)
{
    const pid_t program = murktest::spawnProgram(args);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (program > 0 && waitpid(program, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
        pumpTimers(h, instance, 10);
    pumpTimers(h, instance, 1000);
}
} // namespace

TEST(ClapTyping, TheEmbeddedEditorTakesTypedText)
{
    MURK_NEED_PROGRAMS("import", "Xvfb", "xdotool");
    murktest::TempHome home;
    murktest::OwnXServer server("1920x1200x24", true);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    server.parkPointer();

    // The places to click at the design size; the child scales them to the editor's size.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    const int designW = VeltspireEditor::designWidth, designH = VeltspireEditor::designHeight;
    {
        VeltspireProcessor processor;
        const auto face = murktest::drawerFace(processor, designW, designH, {});
        std::ostringstream points;
        points << face.presetButton.getCentreX() << " " << face.presetButton.getCentreY() << " "
               << face.saveAs.getCentreX() << " " << face.saveAs.getCentreY();
        ::setenv(pointsFlag, points.str().c_str(), 1);
    }
    // The child keeps its screenshot in the same folder.
    const std::string log = testing::TempDir() + "clap-typing-" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(murktest::runChildTest("ClapTyping.ChildTypesIntoTheEditor",
                                       { "DISPLAY=" + server.display, std::string(childFlag) + "=1" }, log, 120.0))
        << murktest::readText(log);
    const auto shots = murktest::screenshotFolder();

    int w = 0, h = 0;
    std::ifstream(shots.getChildFile("clap-typing-size.txt").getFullPathName().toStdString()) >> w >> h;
    ASSERT_GT(w, 0);
    const auto screen = murktest::loadPng(shots.getChildFile("clap-typing-search.png"));
    ASSERT_TRUE(screen.isValid());
    VeltspireProcessor processor;
    const auto everyRow = murktest::drawerFace(processor, w, h, {});
    const auto padRows = murktest::drawerFace(processor, w, h, "pad");
    EXPECT_LE(murktest::regionDifference(padRows.image, padRows.list, screen, {}), 12.0f)
        << "the rows are not those of the search \"pad\"";
    EXPECT_GT(murktest::regionDifference(everyRow.image, everyRow.list, screen, {}), 12.0f)
        << "the search did not narrow the list";
    EXPECT_TRUE(VeltspireProcessor::userPresetFile("Clap Pad").existsAsFile());
    EXPECT_EQ(VeltspireProcessor::userPresetFiles().size(), 1);
}

TEST(ClapTyping, ChildTypesIntoTheEditor)
{
    if (std::getenv(childFlag) == nullptr)
        GTEST_SKIP() << "runs in the child process of TheEmbeddedEditorTakesTypedText";
    const std::string shots = murktest::screenshotFolder().getFullPathName().toStdString();
    float points[4] {};
    std::istringstream(std::getenv(pointsFlag) != nullptr ? std::getenv(pointsFlag) : "") >> points[0] >> points[1]
        >> points[2] >> points[3];
    ASSERT_GT(points[0], 0.0f);
    GuiSetup setup;
    ASSERT_TRUE(setup.failure.empty()) << setup.failure;
    auto gui = std::make_unique<HostWindowGui>(setup.display, setup.instance);
    ASSERT_TRUE(gui->shown);
    pumpTimers(setup.host, setup.instance, 2000);

    const float scale = (float) gui->width / (float) VeltspireEditor::designWidth;
    const auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        runWhilePumping(setup.host, setup.instance, args);
    };
    const auto clickAt = [&](float designX, float designY) {
        xdotool({ "mousemove", std::to_string(juce::roundToInt(designX * scale)),
                  std::to_string(juce::roundToInt(designY * scale)), "click", "1" });
        xdotool({ "mousemove", "1919", "1199" });
    };
    clickAt(points[0], points[1]);
    xdotool({ "type", "--delay", "60", "pad" });
    ASSERT_TRUE(murktest::takeScreenshot(DisplayString(static_cast<Display*>(setup.display)),
                                         shots + "/clap-typing-search.png"));
    std::ofstream(shots + "/clap-typing-size.txt") << gui->width << " " << gui->height << "\n";
    clickAt(points[2], points[3]);
    xdotool({ "type", "--delay", "60", "Clap Padx" });
    xdotool({ "key", "BackSpace", "Return" });

    const auto* p = setup.instance.plugin;
    EXPECT_TRUE(setup.instance.gui->hide(p));
    setup.instance.gui->destroy(p);
    pumpTimers(setup.host, setup.instance, 20);
    gui = nullptr;
}
