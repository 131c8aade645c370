// The X headers come in only here: their macros would clash with the rest of the program's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowPosition.h"

namespace qz::standalone
{
juce::Point<int> screenPosition(const juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windows == nullptr || window.getParentComponent() != nullptr)
        return window.getPosition();
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (handle == 0)
        return window.getPosition();
    const auto physical = windows->getWindowBounds(handle, 0);
    return juce::Desktop::getInstance().getDisplays().physicalToLogical(physical).getPosition();
}
} // namespace qz::standalone
