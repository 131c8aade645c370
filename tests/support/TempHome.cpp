#include "TempHome.h"
#include <cstdlib>

namespace murktest
{
TempHome::TempHome()
{
    if (const char* h = std::getenv("HOME"))
    {
        hadHome = true;
        previousHome = h;
    }
    dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
              .getNonexistentChildFile("murk-home", "", false);
    dir.createDirectory();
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
