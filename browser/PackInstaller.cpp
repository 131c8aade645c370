#include "browser/PackInstaller.h"
#include "processor/PluginProcessor.h"

namespace vspack
{
juce::File packsFolder() { return VeltspireProcessor::userPresetFolder().getChildFile("Packs"); }
} // namespace vspack
