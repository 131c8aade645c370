#include "processor/TeardownLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltspire
{
bool TeardownLock::hold(int waitMs)
{
    if (locked)
        return true;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
        return true; // no message loop at all, or this is the message thread (or holds it already)

    lock = std::make_unique<juce::MessageManager::Lock>();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // The lock is granted by the message thread; should it never dispatch again, stop waiting.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(mutex);
        if (! finished.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return done; }))
            lock->abort();
    });
    locked = lock->tryEnter();
    {
        const std::lock_guard<std::mutex> guard(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return locked;
}

TeardownLock::~TeardownLock()
{
    if (locked)
        lock->exit();
}
} // namespace veltspire
