#include "processor/OutsideFile.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltspire::outside
{
namespace
{
struct FileCloser
{
    int fd;
    ~FileCloser() { ::close(fd); }
};

Contents refused(Status status) { return { status, {} }; }
} // namespace

Contents readFile(const juce::File& file, juce::int64 maxBytes)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return refused(Status::missing);
    struct stat info {};
    // Checked before opening (opening a device can have effects) and again on what was opened, in
    // case the name was given to something else in between.
    if (::stat(path.toRawUTF8(), &info) != 0)
        return refused(errno == ENOENT || errno == ENOTDIR ? Status::missing : Status::failed);
    if (!S_ISREG(info.st_mode))
        return refused(Status::notRegular);
    if ((juce::int64) info.st_size > maxBytes)
        return refused(Status::tooBig);

    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refused(Status::failed);
    FileCloser closer { fd };
    if (::fstat(fd, &info) != 0)
        return refused(Status::failed);
    if (!S_ISREG(info.st_mode))
        return refused(Status::notRegular);
    if ((juce::int64) info.st_size > maxBytes)
        return refused(Status::tooBig);

    // One byte more than the size, so that a file growing while it is read is noticed.
    Contents contents { Status::ok, {} };
    contents.bytes.setSize((size_t) info.st_size + 1);
    auto* into = static_cast<char*>(contents.bytes.getData());
    size_t got = 0;
    while (got < contents.bytes.getSize())
    {
        const ssize_t n = ::read(fd, into + got, contents.bytes.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refused(Status::failed);
        if (n == 0)
            break;
        got += (size_t) n;
    }
    if (got > (size_t) info.st_size)
        return refused(Status::failed);
    contents.bytes.setSize(got);
    return contents;
}

juce::String leadingText(const juce::String& text, int maxCharacters)
{
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto end = start;
    for (int i = 0; i < maxCharacters && !end.isEmpty(); ++i)
        ++end;
    return juce::String(start, end);
}
} // namespace veltspire::outside
