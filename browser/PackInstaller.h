#pragma once
#include <juce_core/juce_core.h>

namespace vspack
{
// The folder of installed producer packs: the user preset folder's child "Packs". It is not created
// here and need not exist.
juce::File packsFolder();
} // namespace vspack
