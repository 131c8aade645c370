#pragma once
#include <juce_core/juce_core.h>

namespace qz
{

// The component property in which a control keeps the index of the host parameter it edits.
const juce::Identifier& qzControlParameterIndex();

} // namespace qz
