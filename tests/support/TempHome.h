#pragma once
#include <juce_core/juce_core.h>

// Points HOME (and so JUCE's user application data folder, ~/.config) at a fresh temporary
// folder for the life of the object, and removes it afterwards. Tests never touch the real home.
namespace murktest
{
class TempHome
{
public:
    TempHome();
    ~TempHome();
    juce::File folder() const { return dir; }
    juce::File configFolder() const { return dir.getChildFile(".config"); }

private:
    juce::File dir;
    juce::String previousHome;
    bool hadHome = false;
    JUCE_DECLARE_NON_COPYABLE(TempHome)
};
} // namespace murktest
