#include "TempHome.h"
#include <cstdlib>
#include <cstring>
#include <stdlib.h>

namespace murktest
{
TempHome::TempHome()
{
    if (const char* h = std::getenv("HOME"))
    {
        hadHome = true;
        previousHome = h;
    }
    // mkdtemp makes the folder atomically under a fresh name: test programs run side by side, and
    // two of them must never share (and then delete) one home.
    juce::String pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getChildFile("murk-home-XXXXXX").getFullPathName();
    juce::HeapBlock<char> name(pattern.getNumBytesAsUTF8() + 1, true);
    std::memcpy(name.get(), pattern.toRawUTF8(), pattern.getNumBytesAsUTF8());
    if (::mkdtemp(name.get()) == nullptr)
        std::abort();
    dir = juce::File(juce::String::fromUTF8(name.get()));
    dir.getChildFile(".config").createDirectory();
    setenv("HOME", dir.getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    if (hadHome)
        setenv("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv("HOME");
    dir.deleteRecursively();
}
} // namespace murktest
