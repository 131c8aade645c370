#pragma once
#include <juce_core/juce_core.h>

// The face's words: art names of plates and keys, the family texts, and the LCD's texts, as plain
// functions of the values they describe.
namespace vsface
{

// Words split at blanks and slashes, each capitalised, joined: "GRUBWELL" gives "Grubwell".
juce::String camel(const juce::String& text);
// The art word of a module code name: three modules are drawn under another word.
juce::String makerArt(const juce::String& code);
// The art word of a knob label: "4 bars" gives "Bar4", "1/16" "Sixteenth", "LP" "Lp".
juce::String labelArt(const juce::String& label);

// Per family 0..4 (sources, shapers, filters, modulators, effects).
juce::String familyWord(int family);
juce::String sizeWord(int family);
juce::String inSwitchSentence(int family);

// The art name of the plate of (family, type): a module's plate, the blank or the missing part.
juce::String plateArtName(int family, int type);

// What the LCD shows for a slot holding the type: the module, "PARTS ON ORDER" or "PART MISSING".
juce::String slotLcdText(int family, int type);

// The tags beside the preset name: "MONO" or "LEGATO", then "SEQ".
juce::String presetTagsFor(float mode, float seqOn);
// The preset button's description for a tag text.
juce::String presetButtonDescription(const juce::String& tags);

// A route on the LCD: "MOD 1 TO FILTER 1 CUTOFF +50%".
juce::String routeLcdTextFor(const juce::String& sourceName, const juce::String& destinationName, float depth);
juce::String emptyRouteLcdText(int route);

// The Routes button's text: "ROUTES 3 OF 16".
juce::String routesButtonText(int used);

} // namespace vsface
