/*
 * Runs the outside programs that tests need and acts on X windows from outside their programs.
 * Processes start in spawnProgram() and are reaped by waitForProgram() or stopProgram(); the
 * server classes keep the process id and stop the process in their destructors. The free window
 * functions open a connection to the named display for one call, while OwnXServer and HostWindow
 * hold theirs until destruction.
 */
#include "HostProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace murktest
{
// Returns the process id, which the caller must reap, or -1 when the spawn fails. Input comes from
// /dev/null; an empty `output` leaves stdout and stderr as inherited.
pid_t spawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::string& output)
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
        // Compares names up to and including '=', so "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHS=/y" alone. Each extra entry must therefore contain '='.
        for (const auto& extra : extraEnv)
            replaced = replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            envStore.push_back(entry);
    }
    // Pointers are taken only once envStore is complete, since growing it could move the strings.
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!output.empty())
    {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Duplicated after the open, so both streams share one file offset and don't overwrite
        // each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the raw wait status, to be read with the WIFEXITED family, or -1 for an invalid id or a
// timeout. It polls every 20 ms; at the deadline the child is killed and then waited for, so it
// doesn't stay behind as a zombie.
int waitForProgram(pid_t pid, double seconds)
{
    if (pid <= 0)
        return -1;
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

void stopProgram(pid_t pid, double grace)
{
    if (pid <= 0)
        return;
    int status = 0;
    // Reaps a child that has already ended. Its id may then be reused, so no signal must follow.
    if (waitpid(pid, &status, WNOHANG) == pid)
        return;
    kill(pid, SIGTERM);
    waitForProgram(pid, grace);
}

bool runProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                const std::string& output, double seconds)
{
    // An empty name means silence here, whereas spawnProgram() would let the child write to this
    // program's own output.
    const int status = waitForProgram(spawnProgram(args, extraEnv, output.empty() ? "/dev/null" : output), seconds);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runChildTest(const std::string& testName, const std::vector<std::string>& extraEnv, const std::string& output,
                  double seconds)
{
    // Runs this same test binary again with a filter. A clean exit isn't enough, because a filter
    // that matches nothing or a skipped test also exits with zero; the summary line must report
    // one pass. That makes a readable `output` file necessary.
    return runProgram({ "/proc/self/exe", "--gtest_filter=" + testName }, extraEnv, output, seconds)
           && readText(output).find("[  PASSED  ] 1 test") != std::string::npos;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string missingPrograms(const std::vector<std::string>& programs)
{
    // Each missing name is added with a leading space, so two absent programs give " Xvfb jackd"
    // and an empty result means that all were found.
    std::string missing;
    for (const auto& p : programs)
        if (!onPath(p))
            missing += " " + p;
    return missing;
}

// A file that can't be opened reads as empty text, which callers treat as "no answer yet" or "not
// passed".
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

OwnXServer::OwnXServer(const std::string& screen, bool withWindowManagerAtoms)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // The server inherits the write end of the pipe, picks a free display itself and writes its
    // number there once it accepts connections.
    pid = spawnProgram({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp" }, {},
                       "/dev/null");
    // This copy must be closed before reading; otherwise a server that dies early would never
    // cause an end of file and the read would hang.
    close(fds[1]);
    std::string number;
    char c = 0;
    // Blocks until the line is complete: "99" and a newline give the display ":99".
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        display = ":" + number;
    if (withWindowManagerAtoms && !display.empty())
    {
        // Kept open because an X server by default resets when its last client leaves, which would
        // drop the atoms. parkPointer() uses this connection too.
        keeper = XOpenDisplay(display.c_str());
        internWindowManagerAtoms(keeper);
    }
}

OwnXServer::~OwnXServer()
{
    // Closed while the server still runs, since Xlib ends the program when it finds its connection
    // broken.
    if (keeper != nullptr)
        XCloseDisplay(static_cast<Display*>(keeper));
    stopProgram(pid, 10.0);
}

OwnJackServer::OwnJackServer(const std::string& logFile)
{
    // Process id and random number keep servers of test programs running side by side apart.
    name = "murktest-" + std::to_string(getpid()) + "-" + std::to_string(std::rand() % 100000);
    pid = spawnProgram({ "jackd", "--no-realtime", "--name", name, "-d", "dummy", "-r", "48000", "-p", "512" }, {},
                       logFile);
    if (pid <= 0)
        return;
    // jack_wait --check says "running" once the server answers (its exit status says nothing).
    const std::string answer = logFile + ".check";
    // Gives up after 50 tries with a 200 ms pause before each, so about 10 seconds plus the time
    // the checks take. The environment entry stops the client library from starting a server of
    // its own.
    for (int attempt = 0; attempt < 50 && !ready; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        runProgram({ "jack_wait", "--server", name, "--check" }, { "JACK_NO_START_SERVER=1" }, answer, 5.0);
        ready = readText(answer).rfind("running", 0) == 0;
    }
    unlink(answer.c_str());
}

OwnJackServer::~OwnJackServer() { stopProgram(pid, 10.0); }

bool takeScreenshot(const std::string& display, const std::string& file)
{
    return runProgram({ "import", "-display", display, "-window", "root", file }, {}, {}, 30.0);
}

namespace
{
Display* openDisplay(const std::string& display)
{
    // A program may keep a handler that ends it on any X error; windows that vanish are expected here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return XOpenDisplay(display.c_str());
}

// The window's name as WM_NAME (STRING or UTF8_STRING) or _NET_WM_NAME gives it.
bool windowNamed(Display* x, ::Window w, const std::string& name)
{
    for (const char* property : { "WM_NAME", "_NET_WM_NAME" })
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool same = false;
        if (XGetWindowProperty(x, w, XInternAtom(x, property, False), 0, 1024, False, AnyPropertyType, &type, &format,
                               &count, &after, &data)
                == Success
            && data != nullptr)
        {
            // Format 8 means byte text. The length comes from the reply, so the match is exact and
            // a longer title with the same start is refused.
            same = format == 8 && name == std::string(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        if (same)
            return true;
    }
    return false;
}
} // namespace

// Looks only at direct children of the root window, so the returned position is in screen
// coordinates. A zero id means that nothing was found in time, the display didn't open, or the
// owner went away.
WindowSpot waitForWindow(const std::string& display, const std::string& name, double seconds, pid_t owner)
{
    WindowSpot spot;
    Display* x = openDisplay(display);
    if (x == nullptr)
        return spot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Signal 0 delivers nothing and only tests that the owner exists; a child that ended but
    // wasn't reaped still counts as existing.
    while (spot.id == 0 && std::chrono::steady_clock::now() < end && (owner <= 0 || kill(owner, 0) == 0))
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && spot.id == 0; ++i)
            {
                XWindowAttributes a {};
                // A window may vanish after the tree was read; its attribute query then fails and
                // it is passed over.
                if (XGetWindowAttributes(x, children[i], &a) != 0 && a.map_state == IsViewable
                    && windowNamed(x, children[i], name))
                    spot = { children[i], a.x, a.y, a.width, a.height };
            }
            if (children != nullptr)
                XFree(children);
        }
        if (spot.id == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(x);
    return spot;
}

void OwnXServer::parkPointer()
{
    auto* x = static_cast<Display*>(keeper);
    if (x == nullptr)
        return;
    const int screen = DefaultScreen(x);
    // Moves to the bottom right pixel, for example (1279, 799) on a 1280 by 800 screen.
    XWarpPointer(x, None, RootWindow(x, screen), 0, 0, 0, 0, DisplayWidth(x, screen) - 1, DisplayHeight(x, screen) - 1);
    XSync(x, False);
}

bool closeWindow(const std::string& display, unsigned long window)
{
    Display* x = openDisplay(display);
    if (x == nullptr)
        return false;
    // Asks the window's program to close it, as a window manager would, instead of destroying it.
    // The result tells whether the request was sent, not whether the window closed.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom(x, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &e) != 0;
    // Waits until the server has handled the request before the connection goes.
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

HostWindow::HostWindow(const std::string& display, int width, int height)
{
    Display* x = openDisplay(display);
    connection = x;
    if (x == nullptr)
        return;
    id = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow(x, id);
    XSync(x, False);
}

void HostWindow::movePointer(int x, int y)
{
    if (auto* d = static_cast<Display*>(connection); d != nullptr && id != 0)
    {
        // With the window as destination, x and y count from its own top left corner.
        XWarpPointer(d, None, id, 0, 0, 0, 0, x, y);
        XSync(d, False);
    }
}

HostWindow::~HostWindow()
{
    auto* x = static_cast<Display*>(connection);
    if (x == nullptr)
        return;
    if (id != 0)
        XDestroyWindow(x, id);
    XCloseDisplay(x);
}

bool activateWindow(const std::string& display, unsigned long window)
{
    Display* x = openDisplay(display);
    if (x == nullptr)
        return false;
    XWindowAttributes attributes {};
    // X refuses the input focus to a window that isn't viewable, so that is checked first.
    bool done = XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
    if (done)
    {
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
        Atom* protocols = nullptr;
        int count = 0;
        const Atom takeFocus = XInternAtom(x, "WM_TAKE_FOCUS", False);
        bool takesFocus = false;
        if (XGetWMProtocols(x, window, &protocols, &count) != 0)
        {
            for (int i = 0; i < count; ++i)
                takesFocus = takesFocus || protocols[i] == takeFocus;
            XFree(protocols);
        }
        // A program that lists this protocol expects to be told, so it can pass the focus to the
        // right window of its own.
        if (takesFocus)
        {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long) takeFocus;
            e.xclient.data.l[1] = CurrentTime;
            done = XSendEvent(x, window, False, NoEventMask, &e) != 0;
        }
    }
    XSync(x, False);
    XCloseDisplay(x);
    return done;
}
} // namespace murktest
