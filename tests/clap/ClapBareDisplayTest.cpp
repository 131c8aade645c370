// The editor opened on an X server where no window manager ever ran (so the window manager's atoms
// do not exist) by a host that keeps Xlib's default error handler, which ends the process on any X
// error. The check runs in a child process of this program on an X server of its own, so that no
// other client has made those atoms and no handler set by another test is in place.
#include "ClapTestHost.h"
#include "support/HostProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace claptest;
using murktest::OwnXServer;

namespace
{
const char* const childFlag = "MURK_BARE_DISPLAY_CHILD";
} // namespace

TEST(ClapBareDisplay, EditorRaisesNoXErrorWithoutAWindowManager)
{
    OwnXServer server;
    if (server.display.empty())
        GTEST_SKIP() << "no Xvfb to start";
    const std::string log = testing::TempDir() + "clap-bare-display.log";
    const pid_t child = murktest::spawnProgram({ "/proc/self/exe", "--gtest_filter=ClapBareDisplay.ChildOpensTheEditor" },
                              { "DISPLAY=" + server.display, std::string(childFlag) + "=1" }, log);
    ASSERT_GT(child, 0);
    const int status = murktest::waitForProgram(child, 120.0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("X Error"), std::string::npos) << text.str();
}

// The child's part: a host with Xlib's default error handler opens, embeds, resizes, hides, shows
// and closes the editor of each build.
TEST(ClapBareDisplay, ChildOpensTheEditor)
{
    if (std::getenv(childFlag) == nullptr)
        GTEST_SKIP() << "runs in the child process of EditorRaisesNoXErrorWithoutAWindowManager";
    XSetErrorHandler(nullptr);
    Display* const x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    for (Build build : { Build::real, Build::fixture })
    {
        const auto& library = Library::get(build);
        ASSERT_NE(library.factory, nullptr) << library.error;
        TestHost h;
        Instance instance(h, library);
        ASSERT_NE(instance.gui, nullptr);
        const auto* p = instance.plugin;
        const HostWindowGui gui(x, instance);
        ASSERT_TRUE(gui.shown);
        const uint32_t w = gui.width, hgt = gui.height;
        auto pump = [&] {
            for (int i = 0; i < 10; ++i)
            {
                for (const auto& [id, period] : h.timers)
                    instance.timerSupport->onTimer(p, id);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        pump();
        instance.gui->setSize(p, w, hgt);
        EXPECT_TRUE(instance.gui->hide(p));
        pump();
        EXPECT_TRUE(instance.gui->show(p));
        pump();
        instance.gui->destroy(p);
        instance.destroy();
    }
    XCloseDisplay(x);
}
