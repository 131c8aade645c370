#pragma once
// What a plug-in wrapper may ask of a processor beyond juce::AudioProcessor. A wrapper finds it
// with dynamic_cast once, outside the audio thread, and falls back to the plain processor calls
// when a processor does not offer it.
struct WrapperHooks
{
    virtual ~WrapperHooks() = default;

    // Restores a block written by getStateInformation; false, with nothing changed, for bytes the
    // processor refuses.
    virtual bool restoreState(const void* data, int sizeInBytes) = 0;

    // Silences a key at once with the short fade of a stolen voice (key -1: every key). Called on
    // the audio thread between two pieces of a block; takes no lock and allocates nothing.
    virtual void chokeNote(int key) = 0;

    // True once after what the parameters' texts say has changed (a module swapped in or out, by
    // any thread); lock-free, callable from any thread.
    virtual bool takeParameterTextChange() = 0;
};
