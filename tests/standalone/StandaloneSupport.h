#pragma once
#include <juce_core/juce_core.h>

// What the standalone tests share: a private ALSA configuration whose default device is real but
// plays into a file, and reading back what was played.
namespace standalonetest
{
// Makes sure the X server knows the atoms that a window manager would have made, which JUCE's
// windows need (a bare virtual server has none of them).
void ensureWindowManagerAtoms();

// Writes `home`/.asoundrc: the default PCM is alsa-lib's file plugin over the null device, fed
// through a pipe into a reader that takes about real time, so the device paces like a sound card;
// what was played lands, as raw interleaved samples, in `output`.
void writePrivateAlsaConfig(const juce::File& home, const juce::File& output);

// The largest magnitude among the 32-bit float samples of `file` from byte `offset` up to byte
// `end` (-1: to the end of the file).
float peakOfRawFloats(const juce::File& file, juce::int64 offset, juce::int64 end = -1);
} // namespace standalonetest
