// The host's main thread under automation: two instances with their faces open at 200 % on an X
// server, each with an audio thread that changes every knob of the rack in every 64-sample block
// and swaps a module several times a second, and a main loop that calls the plug-ins' timers and
// descriptors as a host's event loop does. No call of the plug-in on the main thread may hold it:
// every one (timers, descriptors, gui.show, gui.set_size, on_main_thread) returns within the
// bound. The body runs in a child process on an X server of its own.
#include "ClapTestHost.h"

#include "support/HostProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include <X11/Xlib.h>

using namespace claptest;

namespace
{
const char* const childFlag = "MURK_CLAP_MAIN_THREAD_CHILD";
// A frame is 16 ms; the bound leaves room for a loaded machine (the check runs alone) and still
// fails clearly on a call that keeps delivering messages for as long as there are any (seconds).
constexpr double boundMs = 250.0;

// Every knob of the rack set anew in every block, a module swapped every `swapEvery` blocks.
void automateEverything(PlayingFace& face, unsigned seed, int swapEvery)
{
    face.play([&face, seed, swapEvery](long b, EventList& events) {
        thread_local std::mt19937 rng;
        if (b == 0)
            rng.seed(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int s = 0; s < rack::slots; ++s)
            for (int k = 0; k < rack::knobs; ++k)
                events.param(0, face.ids[rack::knobIndex(s, k)], unit(rng));
        if (b % swapEvery == 0)
        {
            const int s = (int) (rng() % rack::slots);
            events.param(1, face.ids[rack::typeIndex(s)], rack::moduleOf(s, (unsigned) rng()));
        }
        if (b % 400 == 0)
            events.noteOn(2, 48 + (int) (b / 400) % 24);
        if (b % 400 == 300)
            events.noteOff(2, 48 + (int) (b / 400) % 24);
    });
}
} // namespace

TEST(ClapMainThread, NoCallHoldsTheHostUnderAutomation)
{
    MURK_NEED_PROGRAMS("Xvfb");
    murktest::OwnXServer server("2600x1800x24", true);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    server.parkPointer();
    const std::string log = testing::TempDir() + "clap-main-thread-" + std::to_string(getpid()) + ".log";
    const bool passed = murktest::runChildTest("ClapMainThread.ChildAutomatesTwoFaces",
                                               { "DISPLAY=" + server.display, std::string(childFlag) + "=1" }, log,
                                               300.0);
    EXPECT_TRUE(passed) << murktest::readText(log);
}

TEST(ClapMainThread, ChildAutomatesTwoFaces)
{
    if (std::getenv(childFlag) == nullptr)
        GTEST_SKIP() << "runs in the child process of NoCallHoldsTheHostUnderAutomation";
    XSetErrorHandler(nullptr);
    Display* const x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto& library = Library::get(Build::real);
    ASSERT_NE(library.factory, nullptr) << library.error;

    MainLoop loop;
    std::vector<std::unique_ptr<PlayingFace>> faces;
    for (int f = 0; f < 2; ++f)
    {
        faces.push_back(std::make_unique<PlayingFace>(library, x, loop, 2.0));
        auto& face = *faces.back();
        ASSERT_TRUE(face.ok());
        loop.add(face.host, face.instance);
    }
    loop.run(0.5);
    loop.resetFigures();
    for (size_t f = 0; f < faces.size(); ++f)
        automateEverything(*faces[f], 7u + (unsigned) f, 100);

    // The host's loop meanwhile hides and shows a face, sizes it, and answers requested callbacks.
    int round = 0;
    loop.run(6.0, [&] {
        ++round;
        auto& face = *faces[(size_t) (round / 60) % faces.size()];
        const auto* p = face.instance.plugin;
        if (round % 60 == 20)
            loop.call("gui.hide", [&] { face.instance.gui->hide(p); });
        if (round % 60 == 25)
            loop.call("gui.show", [&] { face.instance.gui->show(p); });
        if (round % 60 == 40)
        {
            const bool smaller = round % 120 == 40;
            const auto& e = *face.editor;
            uint32_t w = smaller ? e.width * 9 / 10 : e.width, h = smaller ? e.height * 9 / 10 : e.height;
            face.instance.gui->adjustSize(p, &w, &h);
            loop.call("gui.set_size", [&] { face.instance.gui->setSize(p, w, h); });
        }
        for (auto& other : faces)
            if (std::exchange(other->host.callbackRequests, 0) > 0)
                loop.call("on_main_thread", [&] { other->instance.plugin->onMainThread(other->instance.plugin); });
    });
    for (auto& face : faces)
        face->audio->stop();
    for (auto& face : faces)
    {
        EXPECT_FALSE(face->audio->failed.load());
        EXPECT_GT(face->audio->blocks.load(), 1000);
    }
    EXPECT_LT(loop.longestMs, boundMs) << "the longest call on the host's main thread: " << loop.longestCall;
    std::printf("%ld calls, the longest %.1f ms (%s), %.1f %% of the main thread\n", loop.calls, loop.longestMs,
                loop.longestCall.c_str(), 100.0 * loop.cpuSeconds / loop.runSeconds);
    faces.clear();
    XCloseDisplay(x);
}
