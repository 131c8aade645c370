// The X headers come in only here: their macros would clash with the plug-in interface's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/XErrorTrap.h"

namespace murkclap
{
namespace
{
int depth = 0;
XErrorHandler hostHandler = nullptr;

::Display* pluginDisplay()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}

int takeError(::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == pluginDisplay())
        return 0;
    return hostHandler != nullptr ? hostHandler(display, event) : 0;
}
} // namespace

XErrorTrap::XErrorTrap()
{
    if (depth++ == 0)
        hostHandler = XSetErrorHandler(takeError);
}

XErrorTrap::~XErrorTrap()
{
    if (--depth > 0)
        return;
    // Only requests the server has not answered yet can still bring errors: when it has answered
    // them all (a call that asked nothing of it), there is nothing to wait for.
    if (auto* display = pluginDisplay())
        if (NextRequest(display) - 1 != LastKnownRequestProcessed(display))
            XSync(display, False);
    XSetErrorHandler(hostHandler);
    hostHandler = nullptr;
}
} // namespace murkclap
