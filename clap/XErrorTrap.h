#pragma once

namespace murkclap
{
// While one lives, X errors on the plug-in's own display connection are taken by the plug-in (a
// bare X server without a window manager lacks atoms the window code asks for), and errors on the
// host's connections still reach the host's handler. When the outermost one ends, the plug-in's
// requests that the server has not answered yet are synced so that their errors arrive inside it,
// and the host's handler comes back.
// Main thread only.
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
};
} // namespace murkclap
