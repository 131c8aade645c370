/*
 * Picks a base folder from the environment or the test temporary folder, creates the named child
 * there and returns it.
 */
#include "BuildFolder.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace murktest
{
juce::File buildSubfolder(const juce::String& name)
{
    const char* build = std::getenv("MURK_BUILD_DIR");
    const auto folder = build != nullptr ? juce::File(juce::String::fromUTF8(build)).getChildFile(name)
                                         : juce::File(juce::String(testing::TempDir())).getChildFile(name);
    folder.createDirectory();
    return folder;
}
} // namespace murktest
