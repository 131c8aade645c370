#pragma once
#include <juce_graphics/juce_graphics.h>
#include <sys/types.h>

// Starting the built program as a user would, and looking at and handling its windows on the
// test run's X server.
namespace standalonetest
{
class Program
{
public:
    // Starts the program with the current environment (HOME from the test's TempHome), with a
    // display that cannot be opened when `withDisplay` is false. Its output goes to `log`.
    Program(const juce::File& log, bool withDisplay = true);
    ~Program(); // kills it when still running

    pid_t pid() const { return child; }
    bool running();
    // Waits for the exit; the exit status, or -1 when it did not end in time or died by a signal.
    int waitForExit(int timeoutMs);
    void signal(int sig);

private:
    pid_t child = -1;
    int status = -1;
    bool ended = false;
};

// The program's windows, by the process id JUCE puts on each of them.
struct XWindows
{
    XWindows();
    ~XWindows();
    unsigned long find(pid_t pid, int timeoutMs);    // its main window (the first found), 0 if none
    int count(pid_t pid);                            // how many top-level windows it shows
    bool waitForTitle(pid_t pid, const juce::String& title, int timeoutMs);
    juce::Rectangle<int> bounds(unsigned long window);
    void move(unsigned long window, int x, int y);
    void sendDelete(unsigned long window);           // what a window manager sends for its close
    int distinctColours(unsigned long window);       // of the window's pixels, sampled
    juce::Colour pixel(unsigned long window, int x, int y);
    void* display = nullptr;
};

// Runs xdotool to click at a point on the screen; false when it failed.
bool clickAt(int x, int y);
} // namespace standalonetest
