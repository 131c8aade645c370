// The face inside a real LV2 host: jalv.gtk3 (through suil) runs the built bundle against a JACK
// server on the dummy driver, on an X server and a JACK server of this check's own. The screen is
// compared with the face painted headless, a value the host sets moves the knob, and closing the
// window ends the host cleanly.
#include "JalvSession.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuiSession.h"
#include "support/HostProcess.h"
#include "support/ScreenCompare.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>

using namespace murktest;

namespace
{
void setReal(VeltspireProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

} // namespace

TEST(Lv2InJalv, FaceShowsFollowsTheHostAndClosesCleanly)
{
    MURK_NEED_PROGRAMS("jalv.gtk3", "jackd", "jack_wait", "import", "Xvfb");
    TempHome home;
    // The output level at its bottom, set by the host before the face opens.
    JalvSession session("murk-jalv", { "--no-menu", "--jack-name=murktest", "-c", "veltspire_output=-60" });
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    auto& x = session.x;
    const auto& window = session.window;
    const auto& hostLog = session.hostLog;
    const pid_t jalv = session.host.pid;
    ASSERT_GE(window.width, 400);

    // The face the host shows at its size, painted headless with the same value set.
    VeltspireProcessor processor;
    const int w = window.width, h = juce::jmin(window.height, (window.width * VeltspireEditor::designHeight) / VeltspireEditor::designWidth);
    const auto marks = faceLandmarks(processor, w, h);
    const auto plain = renderFace(processor, w, h);
    setReal(processor, "output", -60.0f);
    const auto reference = renderFace(processor, w, h);
    juce::Rectangle<int> knob;
    {
        VeltspireEditor editor(processor);
        editor.setSize(w, h);
        knob = editor.outputKnob.getBoundsInParent();
    }
    ASSERT_FALSE(knob.isEmpty());
    ASSERT_GT(regionDifference(plain, knob, reference, {}), 2.0f) << "the knob looks the same at both values";

    // The window paints a moment after it maps: take the screen until the landmarks match, for a while.
    const auto shot = screenshotFolder().getChildFile("lv2-jalv.png");
    juce::Image screen;
    LandmarkMatch match;
    for (int attempt = 0; attempt < 30 && (attempt == 0 || match.worst > 12.0f); ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 1000 : 500));
        ASSERT_TRUE(takeScreenshot(x.display, shot.getFullPathName().toStdString()));
        screen = loadPng(shot);
        ASSERT_TRUE(screen.isValid());
        match = matchLandmarks(reference, screen, { window.x, window.y }, marks);
    }
    const auto at = match.offset;
    savePng(reference, screenshotFolder().getChildFile("lv2-jalv-headless.png"));
    // The face alone as the host shows it: the README's picture.
    savePng(screen.getClippedImage(juce::Rectangle<int>(at.x, at.y, w, h).getIntersection(screen.getBounds())),
            screenshotFolder().getChildFile("lv2-jalv-face.png"));
    EXPECT_LE(match.worst, 12.0f) << match.worstName << " differs from the headless face; see " << shot.getFullPathName();
    for (const auto& m : marks)
        EXPECT_GT(regionDetail(screen, m.area + at), 2.0f) << m.name << " is not painted";
    EXPECT_LT(regionDifference(reference, knob, screen, at), 3.0f) << "the output knob does not show the host's value";
    EXPECT_GT(regionDifference(plain, knob, screen, at), regionDifference(reference, knob, screen, at) + 2.0f);

    ASSERT_TRUE(closeWindow(x.display, window.id));
    const int status = waitForProgram(jalv, 30.0);
    session.host.pid = -1;
    const auto text = juce::String(readText(hostLog));
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << text;
    for (const char* bad : { "error", "critical", "assert", "segmentation", "warning", "leaked" })
        EXPECT_FALSE(text.containsIgnoreCase(bad)) << bad << " in the host's output:\n" << text;
}
