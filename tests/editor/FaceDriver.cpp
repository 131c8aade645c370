#include "editor/FaceDriver.h"
#include <X11/Xlib.h>
#include <cstdlib>

namespace facetest
{

// A bare virtual X server has no window manager, so the atoms a manager would create do not
// exist, and JUCE 7 sends window properties under atom 0 when a window appears (an X error that
// ends the program). The atoms are created here before JUCE opens its display; the connection
// stays open so that the server keeps them.
namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv("DISPLAY") == nullptr || (display = XOpenDisplay(nullptr)) == nullptr)
            return;
        for (const char* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_USER_TIME", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" })
            XInternAtom(display, name, False);
        XSync(display, False);
    }
    Display* display = nullptr;
};
const WindowManagerAtoms windowManagerAtoms;
} // namespace

namespace
{
juce::int64 stamp = 0;

void send(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto p = peer->getComponent().getLocalPoint(&c, at);
    stamp = juce::jmax(stamp + 1, juce::Time::currentTimeMillis());
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, stamp);
}
} // namespace

bool show(juce::Component& c)
{
    c.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    c.setVisible(true);
    c.toFront(true);
    return murktest::pumpMessages(2000, [&c] {
        if (auto* peer = c.getPeer(); peer != nullptr && !peer->isFocused())
            peer->grabFocus();
        return c.getPeer() != nullptr && c.getPeer()->isFocused();
    });
}

void press(juce::Component& c, juce::Point<float> at, juce::ModifierKeys extra)
{
    send(c, at, extra);
    send(c, at, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
}

void dragTo(juce::Component& c, juce::Point<float> at)
{
    send(c, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
}

void release(juce::Component& c, juce::Point<float> at)
{
    send(c, at, juce::ModifierKeys());
}

void doubleClick(juce::Component& c, juce::Point<float> at)
{
    press(c, at);
    release(c, at);
    press(c, at);
    release(c, at);
}

void wheel(juce::Component& c, juce::Point<float> at, float deltaY)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    juce::MouseWheelDetails w { 0.0f, deltaY, false, false, false };
    stamp = juce::jmax(stamp + 1, juce::Time::currentTimeMillis());
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, peer->getComponent().getLocalPoint(&c, at),
                           stamp, w);
}

} // namespace facetest
