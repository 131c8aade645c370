/*
 * Drives JUCE's message loop by hand: each pass empties the queue, tests the condition, then the
 * deadline, and sleeps 2 ms, so the condition is tested at least once even with a timeout of 0.
 */
#include "MessagePump.h"
#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace murktest
{
bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        if (done && done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep(2);
    }
}

// An empty function is never called, so this runs for the full time.
void pumpMessages(int milliseconds) { pumpUntil({}, milliseconds); }
} // namespace murktest
