// Xlib's macros clash with JUCE's names, so this file includes nothing of JUCE.
#include "HostProcess.h"
#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murktest
{
void internWindowManagerAtoms(void* connection);

namespace
{
// A virtual X server of this test program's own, so that no window of another test program running
// beside it can cover its windows or take their keyboard focus. It goes with the program (the
// server is told to end when its parent does). Nothing happens when Xvfb is not installed or
// MURK_TEST_SHARED_DISPLAY is set; the tests then use the display they were given.
struct PrivateServer
{
    pid_t pid = -1;

    PrivateServer()
    {
        if (std::getenv("MURK_TEST_SHARED_DISPLAY") != nullptr || ::access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                    "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0)
        {
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
        {
            stop();
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    ~PrivateServer() { stop(); }

    void stop()
    {
        if (pid <= 0)
            return;
        // A server told to end just after it started may miss the word (it clears what it was told
        // as it enters its loop): it is killed if it has not ended within two seconds.
        stopProgram(pid, 2.0);
        pid = -1;
    }
};

// The program's own connection to its display, opened once the server runs. It stays open for the
// life of the program: the server forgets its atoms when its last client leaves.
Display* ownConnection()
{
    static PrivateServer server;
    static auto* display = XOpenDisplay(nullptr);
    return display;
}
} // namespace

void prepareDisplay()
{
    internWindowManagerAtoms(ownConnection());
}

bool sendWholeExposure(unsigned long handle)
{
    auto* display = ownConnection();
    if (display == nullptr || handle == 0)
        return false;
    const auto window = static_cast<Window>(handle);
    // Once the server has mapped the window its own exposure of it has gone out; this one follows.
    XWindowAttributes attributes {};
    bool viewable = false;
    for (int i = 0; i < 200 && !viewable; ++i)
    {
        viewable = XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        if (!viewable)
            ::usleep(10000);
    }
    if (!viewable)
        return false;
    XEvent event {};
    event.xexpose.type = Expose;
    event.xexpose.display = display;
    event.xexpose.window = window;
    event.xexpose.width = attributes.width;
    event.xexpose.height = attributes.height;
    const bool sent = XSendEvent(display, window, False, ExposureMask, &event) != 0;
    XSync(display, False);
    return sent;
}

void internWindowManagerAtoms(void* connection)
{
    auto* display = static_cast<Display*>(connection);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(display, name, False);
    XSync(display, False);
}
} // namespace murktest
