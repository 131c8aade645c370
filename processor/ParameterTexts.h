#pragma once
#include <juce_core/juce_core.h>

// The value-to-text and text-to-value conversions the parameter layout attaches to its parameters.
// Text functions take the value and the host's maximum text length (which they ignore); parsers
// return the value in the parameter's own units.
namespace veltspire::texts
{
// The real number at the start of a text (blanks skipped, a sign allowed; 0 when none or "nan").
double numberIn(const juce::String& text);
// The integer at the start of a text, with an optional "+" or "-".
int integerIn(const juce::String& text);

juce::String percentText(float value, int maxLength);      // 0.8 -> 80%
float percentFromText(const juce::String& text);           // 80% -> 0.8, 0.8 -> 0.008
juce::String depthText(float value, int maxLength);        // 0.5 -> +50%, 0 -> 0%
juce::String msText(float value, int maxLength);           // 1.50 s, 5.0 ms, 300 ms
float msFromText(const juce::String& text);                // 1.5 s -> 1500
juce::String dbText(float value, int maxLength);           // +3.5 dB, 0.0 dB
juce::String outputText(float value, int maxLength);       // -inf dB at -60
float outputFromText(const juce::String& text);            // "-inf" -> -60
float plainNumberFromText(const juce::String& text);
juce::String bendText(int value, int maxLength);           // 2 st
juce::String pitchText(int value, int maxLength);          // +12, 0, -5
juce::String sourceText(int value, int maxLength);         // Mod 1
int sourceFromText(const juce::String& text);              // Mod 1 -> 1
int typeFromText(int slot, const juce::String& text);      // GRUBWELL Saw Pit -> 1
} // namespace veltspire::texts
