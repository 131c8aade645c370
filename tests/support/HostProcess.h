#pragma once
// What the real-host checks share: programs started as child processes with their output in a
// file, an X server and a JACK server of the check's own (each stopped by its destructor), the
// screen taken with ImageMagick's import, and X windows found and closed as a window manager would.
// Nothing of JUCE here: Xlib's names clash with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/types.h>

namespace murktest
{
// Starts a program found on PATH (or by its path) with the environment plus `extraEnv` ("NAME=value"
// entries replace same-named ones); stdout and stderr go to `output` unless it is empty. -1 when
// it cannot be started.
pid_t spawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                   const std::string& output = {});

// Waits up to `seconds` for the process; its wait status, or -1 when it had to be killed.
int waitForProgram(pid_t pid, double seconds);

// Ends a process that is still running: SIGTERM, then SIGKILL after `grace` seconds.
void stopProgram(pid_t pid, double grace = 5.0);

// Stops the program when the check ends early; `pid` set to -1 once it has been waited for.
struct ProgramGuard
{
    pid_t pid = -1;
    ~ProgramGuard() { stopProgram(pid); }
};

// Runs a program to its end (killed after `seconds`); whether it exited with status 0.
bool runProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                const std::string& output = {}, double seconds = 30.0);

// Runs one test of this same program in a child process (with `extraEnv`, output into `output`);
// whether it exited with status 0 after passing that test. Checks that need an X server or
// process state of their own run their body this way.
bool runChildTest(const std::string& testName, const std::vector<std::string>& extraEnv, const std::string& output,
                  double seconds);

// Whether a program of that name is on PATH.
bool onPath(const std::string& program);

// The programs of the list that are not on PATH, each after a space ("" when all are there).
std::string missingPrograms(const std::vector<std::string>& programs);

// Skips the check when a program it needs is missing; under CI (where scripts/setup.sh installs
// them all) that is a failure instead.
#define MURK_NEED_PROGRAMS(...)                                                                    \
    if (const auto murkMissing = murktest::missingPrograms({ __VA_ARGS__ }); !murkMissing.empty()) \
    {                                                                                             \
        if (std::getenv("CI") != nullptr)                                                         \
            FAIL() << "missing:" << murkMissing << " (scripts/setup.sh installs them)";           \
        GTEST_SKIP() << "missing:" << murkMissing;                                                \
    }

// The text of a file ("" when it cannot be read).
std::string readText(const std::string& path);

// An Xvfb of the check's own, found through -displayfd (so checks running side by side never meet),
// without a window manager. With `withWindowManagerAtoms` it holds a connection that has made the
// atoms a window manager makes (as on any desktop), which JUCE 7.0.5 reads only if they exist:
// without them a JUCE program never learns of WM_DELETE_WINDOW.
struct OwnXServer
{
    explicit OwnXServer(const std::string& screen = "1280x800x24", bool withWindowManagerAtoms = false);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    // Moves the pointer to the screen's bottom right corner, off any window a check looks at (a
    // new server starts with it in the middle, where the face would show a hover). It stays there
    // while `keeper` holds the server (without it the server resets when its last client leaves).
    void parkPointer();

    pid_t pid = -1;
    std::string display; // ":N", empty when it did not start
    void* keeper = nullptr;
};

// Makes the window manager's atoms on an open display connection (XDisplay.cpp).
void internWindowManagerAtoms(void* connection);

// A JACK server on the dummy driver under a private server name; `ready` once it answers.
struct OwnJackServer
{
    explicit OwnJackServer(const std::string& logFile);
    ~OwnJackServer();
    OwnJackServer(const OwnJackServer&) = delete;
    OwnJackServer& operator=(const OwnJackServer&) = delete;
    pid_t pid = -1;
    std::string name;
    bool ready = false;
};

// The whole screen of the display into a PNG file with ImageMagick's import.
bool takeScreenshot(const std::string& display, const std::string& file);

// Geometry of a top-level window of the display whose name is `name`.
struct WindowSpot
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Waits up to `seconds` for a mapped top-level window of that name; id 0 when none came or the
// process `owner` (when given) ended first.
WindowSpot waitForWindow(const std::string& display, const std::string& name, double seconds, pid_t owner = -1);

// Asks the window to close as a window manager does (WM_DELETE_WINDOW); false when it is gone.
bool closeWindow(const std::string& display, unsigned long window);

// A plain top-level X window of the program's own, mapped, such as a host gives a plug-in's editor
// for its parent; it goes with the object. The connection only makes it: nothing reads its events.
struct HostWindow
{
    HostWindow(const std::string& display, int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    // Moves the pointer to a point of the window (over whatever is embedded there).
    void movePointer(int x, int y);
    void* connection = nullptr;
    unsigned long id = 0; // 0 when it could not be made
};

// Activates a top-level window as a window manager does when the user comes to it (a click on its
// frame, the task bar, Alt-Tab): the input focus on the window, and when the window takes part in
// WM_TAKE_FOCUS that message, so that the program puts the focus where it keeps it (GTK: a focus
// window of its own). False when the window is gone.
bool activateWindow(const std::string& display, unsigned long window);
} // namespace murktest
