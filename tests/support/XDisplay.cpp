// Xlib's macros clash with JUCE's names, so this file includes nothing of JUCE.
#include <X11/Xlib.h>
#include <initializer_list>

namespace murktest
{
void prepareDisplay()
{
    // The connection stays open for the life of the program: the server forgets its atoms when its
    // last client leaves.
    static auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(display, name, False);
    XSync(display, False);
}
} // namespace murktest
