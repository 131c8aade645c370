// The lock a processor's destructor holds against the message thread: granted at once on the
// message thread, granted from another thread while the message thread dispatches (and nothing runs
// there meanwhile), and given up after its wait when the message thread no longer dispatches.
#include "processor/TeardownLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
// Dispatches this (the message) thread's messages until `done` is set.
void dispatchUntil(const std::atomic<bool>& done)
{
    while (!done.load())
    {
        juce::dispatchNextMessageOnSystemQueue(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}
} // namespace

TEST(TeardownLock, KeepsTheMessageThreadOutAndNeverWaitsForever)
{
    const juce::ScopedJuceInitialiser_GUI juceLibrary; // this thread is the message thread
    {
        veltspire::TeardownLock lock;
        EXPECT_TRUE(lock.hold(100));
        EXPECT_TRUE(lock.hold(100)) << "holding again is harmless";
    }

    // Another thread, while this one dispatches.
    std::atomic<bool> done { false }, granted { false }, releasing { false };
    std::atomic<int> ranWhileHeld { 0 }, ran { 0 };
    std::thread other([&] {
        {
            veltspire::TeardownLock lock;
            granted = lock.hold(5000);
            juce::MessageManager::callAsync([&] {
                ++ran;
                if (!releasing.load())
                    ++ranWhileHeld;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            releasing = true;
        }
        done = true;
    });
    dispatchUntil(done);
    other.join();
    EXPECT_TRUE(granted.load());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(ranWhileHeld.load(), 0) << "a message ran while the lock was held";

    // Another thread, while this one does not dispatch: the wait ends.
    const auto start = std::chrono::steady_clock::now();
    bool grantedUndispatched = true;
    std::thread waiting([&] {
        veltspire::TeardownLock lock;
        grantedUndispatched = lock.hold(200);
    });
    waiting.join();
    EXPECT_FALSE(grantedUndispatched);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The request left behind is harmless when it is finally dispatched.
    std::atomic<bool> flushed { true };
    dispatchUntil(flushed);
}
