/*
 * Runs the built program as a child process and watches it from outside through X11. A Program
 * forks on construction and sends the child's output to a log; its later calls go through
 * running(), which collects the exit status once and remembers it. XWindows finds the child's
 * visible windows by process id, and the window ids it returns are used for measuring, moving,
 * closing and reading pixels. Real mouse clicks are left to the xdotool command.
 */
#include "ProgramRunner.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace standalonetest
{
namespace
{
Display* dpy(void* d) { return static_cast<Display*>(d); }
} // namespace

Program::Program(const juce::File& log, bool withDisplay)
{
    // Everything the child needs is made before the fork: the test program has threads running.
    std::vector<std::string> environment;
    // Copies the environment, leaving out DISPLAY if no display is wanted; rfind with position 0
    // matches only at the start of the entry.
    for (char** e = environ; *e != nullptr; ++e)
        if (withDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*e);
    // Without DISPLAY, X clients try display :0, which may well be someone else's session here:
    // a display that is surely absent is what "no display" means to the program.
    if (!withDisplay)
        environment.emplace_back("DISPLAY=:9999");
    // Holds pointers into the strings of environment, which must not change from here on. execve
    // needs the null at the end.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = { const_cast<char*>(MURK_STANDALONE_PATH), nullptr };
    // Close-on-exec applies to this descriptor but not to the copies dup2 makes, so the program
    // inherits the log only as its output and error streams.
    const int fd = ::open(log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    // Only async-signal-safe calls may follow in the child, as another thread could have held a
    // lock at the fork. If the program cannot be started, the child exits with 127. If the fork
    // fails, child is -1 and running() answers false.
    child = ::fork();
    if (child == 0)
    {
        if (fd >= 0)
        {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve(MURK_STANDALONE_PATH, argv, envp.data());
        ::_exit(127);
    }
    if (fd >= 0)
        ::close(fd);
}

Program::~Program()
{
    // SIGKILL cannot be caught, and the wait afterwards collects the child so that no zombie stays
    // behind.
    if (running())
    {
        ::kill(child, SIGKILL);
        waitForExit(5000);
    }
}

bool Program::running()
{
    if (child <= 0 || ended)
        return false;
    int st = 0;
    // A child can be collected only once, so the result is kept in ended and status. An exit with
    // code 3 gives 3, an end by a signal gives -1.
    if (::waitpid(child, &st, WNOHANG) == child)
    {
        ended = true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return false;
    }
    return true;
}

int Program::waitForExit(int timeoutMs)
{
    for (int waited = 0; running() && waited < timeoutMs; waited += 10)
        ::usleep(10000);
    // -1 stands for a timeout as well as for an end by a signal; running() tells them apart.
    return ended ? status : -1;
}

void Program::signal(int sig)
{
    // Once the child is collected, its process id may belong to another process, so nothing is
    // sent then.
    if (running())
        ::kill(child, sig);
}

// ---------------------------------------------------------------------------------------------
namespace
{
// Windows of other programs come and go between listing them and asking about them: the test
// takes such an answer as "no window" rather than letting Xlib's default handler end it.
int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }
} // namespace

XWindows::XWindows()
{
    display = XOpenDisplay(nullptr);
    // This handler holds for the whole process, not just for this connection.
    XSetErrorHandler(ignoreVanishedWindows);
}

XWindows::~XWindows()
{
    if (display != nullptr)
        XCloseDisplay(dpy(display));
}

namespace
{
std::vector<Window> windowsOf(Display* d, pid_t pid)
{
    std::vector<Window> found;
    if (d == nullptr)
        return found;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // Lists only the direct children of the root window, so a window that a window manager has put
    // inside a frame is not found.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0)
        return found;
    for (unsigned int i = 0; i < n; ++i)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                == Success
            && data != nullptr)
        {
            XWindowAttributes attributes {};
            // Xlib returns 32-bit properties as an array of longs, hence the cast to unsigned long
            // even where a long has 64 bits. Hidden windows do not count.
            if (items == 1 && (pid_t) * reinterpret_cast<unsigned long*>(data) == pid
                && XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
                found.push_back(children[i]);
            XFree(data);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

unsigned long XWindows::find(pid_t pid, int timeoutMs)
{
    // Looks at least once, even with a timeout of 0. A result of 0 means that no window appeared.
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        const auto found = windowsOf(dpy(display), pid);
        if (!found.empty())
            return found.front();
        ::usleep(20000);
    }
    return 0;
}

int XWindows::count(pid_t pid) { return (int) windowsOf(dpy(display), pid).size(); }

bool XWindows::waitForTitle(pid_t pid, const juce::String& title, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        for (auto w : windowsOf(dpy(display), pid))
        {
            XTextProperty name {}; // JUCE names its windows in UTF-8
            if (XGetWMName(dpy(display), w, &name) == 0 || name.value == nullptr)
                continue;
            // Compared before the free below, because the title lives in Xlib's buffer.
            const bool match = juce::String::fromUTF8((const char*) name.value, (int) name.nitems) == title;
            XFree(name.value);
            if (match)
                return true;
        }
        ::usleep(20000);
    }
    return false;
}

juce::Rectangle<int> XWindows::bounds(unsigned long window)
{
    XWindowAttributes a {};
    if (display == nullptr || !XGetWindowAttributes(dpy(display), window, &a))
        return {};
    int x = 0, y = 0;
    Window childWindow = 0;
    // The position in the attributes is relative to the parent, so the window's own origin is
    // translated to root coordinates.
    XTranslateCoordinates(dpy(display), window, DefaultRootWindow(dpy(display)), 0, 0, &x, &y, &childWindow);
    return { x, y, a.width, a.height };
}

void XWindows::move(unsigned long window, int x, int y)
{
    XMoveWindow(dpy(display), window, x, y);
    // Waits until the server has handled the move, so that a following bounds() does not overtake
    // it.
    XSync(dpy(display), False);
}

// Sends the message a window manager sends for a click on the close button, so the program can
// react in its own way and is not cut off.
void XWindows::sendDelete(unsigned long window)
{
    auto* d = dpy(display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom(d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
}

juce::Colour XWindows::pixel(unsigned long window, int x, int y)
{
    XImage* image = XGetImage(dpy(display), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Takes red from the high byte, as in a 24-bit RGB visual: 0x336699 gives 0x33, 0x66 and 0x99.
    return juce::Colour((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff));
}

int XWindows::distinctColours(unsigned long window)
{
    const auto b = bounds(window);
    XImage* image = XGetImage(dpy(display), window, 0, 0, (unsigned) b.getWidth(), (unsigned) b.getHeight(), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    // Every third pixel in both directions is enough to tell a painted window from a blank one:
    // 300 by 200 pixels need 6700 samples.
    for (int y = 0; y < b.getHeight(); y += 3)
        for (int x = 0; x < b.getWidth(); x += 3)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return (int) colours.size();
}

bool clickAt(int x, int y)
{
    juce::ChildProcess tool;
    if (!tool.start(juce::StringArray { "xdotool", "mousemove", juce::String(x), juce::String(y), "click", "1" }))
        return false;
    // A click counts only if the tool ended within five seconds and reported success.
    return tool.waitForProcessToFinish(5000) && tool.getExitCode() == 0;
}
} // namespace standalonetest
