// The editor embedded by a host again and again: fifty times in one process the test host creates
// the GUI in an X11 window of its own, sets its parent, shows it, sizes it within the limits the
// plug-in reports, hides and destroys it, while another thread keeps processing notes. The body
// runs in a child process on an X server of its own with Xlib's default error handler (any X error
// ends it); the parent compares its screenshots with the face painted headless.
#include "ClapTestHost.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/HostProcess.h"
#include "support/ScreenCompare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <X11/Xlib.h>

using namespace claptest;

namespace
{
const char* const childFlag = "MURK_CLAP_GUI_CHILD";
const char* const shotsFlag = "MURK_CLAP_GUI_SHOTS";
constexpr int rounds = 50;

} // namespace

TEST(ClapGuiRepeat, EmbeddedFiftyTimesWhilePlaying)
{
    MURK_NEED_PROGRAMS("import", "Xvfb");
    murktest::OwnXServer server("1920x1200x24", true);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    server.parkPointer();
    const auto shots = murktest::screenshotFolder();
    const std::string log = testing::TempDir() + "clap-gui-repeat-" + std::to_string(getpid()) + ".log";
    const bool passed = murktest::runChildTest("ClapGuiRepeat.ChildEmbedsTheEditor",
                                               { "DISPLAY=" + server.display, std::string(childFlag) + "=1",
                                                 std::string(shotsFlag) + "=" + shots.getFullPathName().toStdString() },
                                               log, 240.0);
    const auto text = murktest::readText(log);
    EXPECT_TRUE(passed) << text;
    EXPECT_EQ(text.find("X Error"), std::string::npos) << text;
    // Under the sanitizers (a build with MURK_SANITIZE) their reports end up here too.
    for (const char* report : { "Leaked objects", "AddressSanitizer", "LeakSanitizer", "runtime error:" })
        EXPECT_EQ(text.find(report), std::string::npos) << text;

    // Each screenshot holds the editor at the child's window origin, at the size noted beside it.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::ifstream sizes(shots.getChildFile("clap-gui-sizes.txt").getFullPathName().toStdString());
    std::string name;
    int w = 0, h = 0, seen = 0;
    while (sizes >> name >> w >> h)
    {
        ++seen;
        const auto screen = murktest::loadPng(shots.getChildFile(name));
        ASSERT_TRUE(screen.isValid()) << name;
        VeltspireProcessor processor;
        const auto reference = murktest::renderFace(processor, w, h);
        const auto marks = murktest::faceLandmarks(processor, w, h);
        const auto match = murktest::matchLandmarks(reference, screen, {}, marks);
        EXPECT_LE(match.worst, 12.0f) << name << " at " << w << " x " << h << ": " << match.worstName
                                      << " differs from the headless face";
        for (const auto& m : marks)
            EXPECT_GT(murktest::regionDetail(screen, m.area + match.offset), 2.0f) << name << ": " << m.name;
    }
    EXPECT_EQ(seen, 2) << "the child noted no screenshots";
}

TEST(ClapGuiRepeat, ChildEmbedsTheEditor)
{
    if (std::getenv(childFlag) == nullptr)
        GTEST_SKIP() << "runs in the child process of EmbeddedFiftyTimesWhilePlaying";
    const std::string shots = std::getenv(shotsFlag) != nullptr ? std::getenv(shotsFlag) : testing::TempDir();
    std::ofstream sizes(shots + "/clap-gui-sizes.txt");
    XSetErrorHandler(nullptr);
    GuiSetup setup;
    ASSERT_TRUE(setup.failure.empty()) << setup.failure;
    auto* const x = static_cast<Display*>(setup.display);
    auto& h = setup.host;
    auto& instance = setup.instance;
    const auto* p = instance.plugin;
    ASSERT_TRUE(instance.activate(48000.0, 512));

    // The audio thread: chords coming and going for as long as the editor comes and goes.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> silentOrBad { false };
    std::thread audio([&] {
        EventList events;
        for (long b = 0; !stop.load(); ++b)
        {
            events.clear();
            if (b % 40 == 0)
                for (int k = 0; k < 4; ++k)
                    events.noteOn((uint32_t) (k * 16), 48 + (int) ((b / 40) % 12) + k * 4);
            if (b % 40 == 30)
                for (int k = 0; k < 4; ++k)
                    events.noteOff(0, 48 + (int) ((b / 40) % 12) + k * 4);
            if (instance.process(512, &events) != processContinue && instance.process(512) == processError)
                silentOrBad.store(true);
            for (float v : instance.left)
                if (!std::isfinite(v))
                    silentOrBad.store(true);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    ASSERT_TRUE(instance.gui->isApiSupported(p, windowApiX11, false));
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const long blocksBefore = blocks.load();
        const HostWindowGui gui(x, instance, 1920, 1200);
        ASSERT_TRUE(gui.shown);
        const uint32_t w = gui.width, hgt = gui.height;
        pumpTimers(h, instance, round == 0 ? 1500 : 40);
        if (round == 0)
        {
            ASSERT_TRUE(murktest::takeScreenshot(DisplayString(x), shots + "/clap-gui-first.png"));
            sizes << "clap-gui-first.png " << w << " " << hgt << "\n";
        }

        // A size the plug-in accepts, from 60 % to 140 % of the opening size by turns.
        ASSERT_TRUE(instance.gui->canResize(p));
        GuiResizeHints hints {};
        ASSERT_TRUE(instance.gui->getResizeHints(p, &hints));
        const double factor = 0.6 + 0.8 * (double) ((round * 7) % 11) / 10.0;
        uint32_t tw = (uint32_t) std::lround(w * factor), th = (uint32_t) std::lround(hgt * factor);
        if (round == rounds - 1)
        {
            tw = (uint32_t) std::lround(w * 0.8);
            th = (uint32_t) std::lround(hgt * 0.8);
        }
        ASSERT_TRUE(instance.gui->adjustSize(p, &tw, &th));
        if (hints.preserveAspectRatio && hints.aspectRatioHeight > 0)
        {
            EXPECT_NEAR((double) tw / th, (double) hints.aspectRatioWidth / hints.aspectRatioHeight, 0.01);
        }
        ASSERT_TRUE(instance.gui->setSize(p, tw, th));
        pumpTimers(h, instance, round == rounds - 1 ? 1500 : 30);
        uint32_t gw = 0, gh = 0;
        ASSERT_TRUE(instance.gui->getSize(p, &gw, &gh));
        EXPECT_EQ(gw, tw);
        EXPECT_EQ(gh, th);
        if (round == rounds - 1)
        {
            ASSERT_TRUE(murktest::takeScreenshot(DisplayString(x), shots + "/clap-gui-last.png"));
            sizes << "clap-gui-last.png " << gw << " " << gh << "\n";
        }

        EXPECT_TRUE(instance.gui->hide(p));
        pumpTimers(h, instance, 20);
        instance.gui->destroy(p);
        pumpTimers(h, instance, 10);
        // Processing went on while the editor came and went.
        const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (blocks.load() == blocksBefore && std::chrono::steady_clock::now() < wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(blocks.load(), blocksBefore);
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(silentOrBad.load());
    EXPECT_TRUE(h.timers.empty()) << "timers left registered after the last destroy";
    instance.deactivate();
}
