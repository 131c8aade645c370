/*
 * Makes files that can block a reader or never end, and bounds the wait for a read of them.
 * answersWithin runs the read on one thread while a FifoWatch counts the time on another; whether
 * the watch had to step in decides the answer.
 */
#include "support/OddFiles.h"
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace murktest
{
bool makeFifo(const juce::File& file) { return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; }

bool linkToDevZero(const juce::File& link) { return juce::File("/dev/zero").createSymbolicLink(link, true); }

FifoWatch::FifoWatch(double seconds, const juce::Array<juce::File>& fifos)
{
    // The thread uses this object's flags, so stop() must join it before they are destroyed.
    watcher = std::thread([this, seconds, fifos] {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        while (!stopping && juce::Time::getMillisecondCounterHiRes() - started < seconds * 1000.0)
            juce::Thread::sleep(5);
        if (stopping)
            return;
        released = true;
        for (const auto& fifo : fifos)
        {
            // Opening for writing without waiting works only while a reader waits: that reader
            // then sees the end of the FIFO.
            const int fd = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
}

FifoWatch::~FifoWatch() { stop(); }

bool FifoWatch::stop()
{
    stopping = true;
    if (watcher.joinable())
        watcher.join();
    return released;
}

bool answersWithin(double seconds, const std::function<void()>& read, const juce::Array<juce::File>& fifos)
{
    // Shared with the reader, which may be detached and outlive this call; whatever `read` refers
    // to must then outlive it too.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread reader([read, done] {
        read();
        *done = true;
    });
    bool released = false;
    {
        FifoWatch watch(seconds, fifos);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Two seconds more than the watch allows, so a reader just let go can finish and be
        // joined.
        while (!*done && juce::Time::getMillisecondCounterHiRes() - started < seconds * 1000.0 + 2000.0)
            juce::Thread::sleep(5);
        released = watch.stop();
    }
    if (*done)
        reader.join();
    else
        reader.detach();
    // Not `done`: a read the watch had to free also finishes, but too late.
    return !released;
}
} // namespace murktest
