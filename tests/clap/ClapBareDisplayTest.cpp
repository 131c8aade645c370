// The editor opened on an X server where no window manager ever ran (so the window manager's atoms
// do not exist) by a host that keeps Xlib's default error handler, which ends the process on any X
// error. The check runs in a child process of this program on an X server of its own, so that no
// other client has made those atoms and no handler set by another test is in place.
#include "ClapTestHost.h"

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

extern char** environ;

using namespace claptest;

namespace
{
const char* const childFlag = "MURK_BARE_DISPLAY_CHILD";

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& output)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& extra : extraEnv)
            replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            envStore.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
    {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `seconds` for the process; its wait status, or -1 (killed) on time-out.
int waitFor(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// An X server of the test's own, without a window manager; stopped when the test ends.
struct OwnXServer
{
    OwnXServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = spawn({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, {},
                    "/dev/null");
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~OwnXServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitFor(pid, 10.0);
        }
    }
    pid_t pid = -1;
    std::string display;
};
} // namespace

TEST(ClapBareDisplay, EditorRaisesNoXErrorWithoutAWindowManager)
{
    OwnXServer server;
    if (server.display.empty())
        GTEST_SKIP() << "no Xvfb to start";
    const std::string log = testing::TempDir() + "clap-bare-display.log";
    const pid_t child = spawn({ "/proc/self/exe", "--gtest_filter=ClapBareDisplay.ChildOpensTheEditor" },
                              { "DISPLAY=" + server.display, std::string(childFlag) + "=1" }, log);
    ASSERT_GT(child, 0);
    const int status = waitFor(child, 120.0);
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
        ASSERT_TRUE(instance.gui->create(p, windowApiX11, false));
        uint32_t w = 0, hgt = 0;
        ASSERT_TRUE(instance.gui->getSize(p, &w, &hgt));
        const ::Window parentWindow = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, hgt, 0, 0, 0);
        XMapWindow(x, parentWindow);
        XSync(x, False);
        murkclap::Window window {};
        window.api = windowApiX11;
        window.x11 = parentWindow;
        ASSERT_TRUE(instance.gui->setParent(p, &window));
        ASSERT_TRUE(instance.gui->show(p));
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
        XDestroyWindow(x, parentWindow);
        XSync(x, False);
    }
    XCloseDisplay(x);
}
