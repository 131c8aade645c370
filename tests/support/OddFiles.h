#pragma once
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <thread>

// Things in the file system that are not regular files, as a user or a hostile pack can leave them
// where a file is read, and checks that a read of them answers at once instead of waiting on them.
namespace murktest
{
// A FIFO at `file` (nothing may be there yet); false when it cannot be made.
bool makeFifo(const juce::File& file);

// A symbolic link at `link` to /dev/zero, a file that never ends.
bool linkToDevZero(const juce::File& link);

// Lets a read of one of `fifos` on any thread (the message thread, say, where the face reads) wait
// at most `seconds`: a watcher then opens and closes each of them for writing, which ends a read
// waiting for a writer. stop() ends the watch and tells whether it had to.
class FifoWatch
{
public:
    FifoWatch(double seconds, const juce::Array<juce::File>& fifos);
    ~FifoWatch();
    bool stop();

private:
    std::atomic<bool> stopping { false }, released { false };
    std::thread watcher;
    JUCE_DECLARE_NON_COPYABLE(FifoWatch)
};

// Runs `read` on a thread of its own and waits up to `seconds` for it to return (a read waiting on
// one of `fifos` is then let go); whether it had returned in time. A read that never ends, as of
// /dev/zero, is left running.
bool answersWithin(double seconds, const std::function<void()>& read, const juce::Array<juce::File>& fifos = {});
} // namespace murktest
