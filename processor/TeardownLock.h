#pragma once
#include <juce_events/juce_events.h>

#include <memory>

namespace veltspire
{
// Keeps the message thread out of an object while it is destroyed on whatever thread a host
// deletes it from. Declared before the members that message-thread callbacks reach (timers, tree
// listeners) and held from the first line of the owner's destructor, it is released only once those
// members are gone. On the message thread itself, or with no message manager, holding costs nothing;
// a message thread that no longer dispatches is waited for a bounded time only.
class TeardownLock
{
public:
    TeardownLock() = default;
    ~TeardownLock();

    // Blocks until the message thread sits between two messages (or gives up after `waitMs`).
    // True when the message thread is kept out from now on.
    bool hold(int waitMs = 2000);

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE(TeardownLock)
};
} // namespace veltspire
