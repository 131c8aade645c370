#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace qz::standalone
{
// Where a desktop window stands on the screen now, asked of the window system: the component's own
// bounds follow a move only once its event has been read, which a quit right after the move can
// beat. A window without a peer answers with its component position.
juce::Point<int> screenPosition(const juce::Component& window);
} // namespace qz::standalone
