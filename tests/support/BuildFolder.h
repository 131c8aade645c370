#pragma once
// Where tests leave files for a person to look at (screenshots, replay records).
#include <juce_core/juce_core.h>

namespace murktest
{
// <build folder>/<name> (created), or that child of the test temporary folder when the build
// folder is not known (MURK_BUILD_DIR unset).
juce::File buildSubfolder(const juce::String& name);
} // namespace murktest
