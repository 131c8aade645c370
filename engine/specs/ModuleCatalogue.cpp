/*
 * Builds the knob tables as compile-time constants, one function to a module, each handing out a
 * reference to its own static record. moduleSpec picks a record by family and by the type number
 * that opens it, and knobPhysical and formatKnob then read its knob rows. A row's place in the
 * list is the knob's index, so moving a row changes what an index means. The last number in a row
 * is a default position from 0 to 1 along the curve, not a value in the knob's unit: Width at 0.5
 * on 5 to 95 starts at 50%.
 */
#include "engine/specs/ModuleSpecs.h"

// The eighteen module records: every knob's name, text format, curve, range, default position and tip.

namespace velt
{
namespace F = knobFormat;
namespace C = knobCurve;

// ------------------------------------------------------------------------------------------------
// Sources

// sources 1: Saw Pit
const ModuleSpec& grubwellSpec()
{
    // The record is static because the function returns a reference to it; the address stays the
    // same on each call, and knobShown tells modules apart by that address. The 8 after the
    // tagline matches the number of rows and has to change with them. Detune's squared curve gives
    // small spreads more travel: its default 0.55 means 50 * 0.55 * 0.55 = 15.125, shown as +15
    // ct.
    static constexpr ModuleSpec spec {
        1, "GRUBWELL", "Saw Pit",
        "Saws dug out of the ground by hand. Thick, warm, slightly unwell.",
        8,
        {
            { "Shape", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Morphs the wave: saw at 0, square at 50, triangle at 100." },
            { "Width", F::percent, C::linear, 5.0, 95.0, 0.5, nullptr,
              "Pulse width of the square part of the wave." },
            { "Octave", F::octaves, C::stepped, -3.0, 3.0, 0.5, nullptr,
              "Octave up or down, three each way." },
            { "Fine", F::cents, C::linear, -100.0, 100.0, 0.5, nullptr,
              "Fine tune, a semitone each way." },
            { "Unison", F::count, C::stepped, 1.0, 7.0, 0.0, nullptr,
              "How many copies of the wave play at once, spread across the stereo field." },
            { "Detune", F::cents, C::squared, 0.0, 50.0, 0.55, nullptr,
              "How far the unison copies are spread in pitch." },
            { "Sub", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "A sine one octave below." },
            { "Level", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How loud this source is in the rack." },
        }
    };
    return spec;
}

// sources 2: Glass Table
const ModuleSpec& mothpaneSpec()
{
    // Table and Warp have a maximum equal to the last index of their label arrays, 7 for eight
    // names and 2 for three. formatKnob indexes the array up to that maximum, so a larger one
    // without a new label would read past the end. Growing a list also moves existing positions:
    // 5/7 picks Hollow today, but with a maximum of 8 it would give 5.71, rounded to 6, which is
    // Bell.
    static constexpr ModuleSpec spec {
        2, "MOTHPANE", "Glass Table",
        "Wings pressed under glass. Do not open the case.",
        8,
        {
            { "Table", F::label, C::stepped, 0.0, 7.0, 0.0, mothTableLabels,
              "Which family of waves: glass, throat, pulse, saw, organ, hollow, bell or growl." },
            { "Position", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Morphs through the family's eight waves. Every wave is as loud as the others." },
            { "Warp", F::label, C::stepped, 0.0, 2.0, 0.0, mothWarpLabels,
              "How the wave is bent: Bend squeezes it to the front, Mirror plays it there and back, Sync reads it faster and restarts it." },
            { "Amount", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "How far the warp goes. 0 is the plain wave." },
            { "Octave", F::octaves, C::stepped, -3.0, 3.0, 0.5, nullptr,
              "Octave up or down, three each way." },
            { "Fine", F::cents, C::linear, -100.0, 100.0, 0.5, nullptr,
              "Fine tune, a semitone each way." },
            { "Unison", F::count, C::stepped, 1.0, 7.0, 0.0, nullptr,
              "How many copies play at once, spread a little in pitch and across the stereo field." },
            { "Level", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How loud this source is in the rack." },
        }
    };
    return spec;
}

// sources 3: Two-Cog
const ModuleSpec& sprockleSpec()
{
    // Ratio holds an index and not the ratio itself: its default is 1/15, which knobPhysical turns
    // into 15 * 0.0667 = 1, the entry "1" in sprockleRatioLabels and 1.0 in sprockleRatios.
    // Rounding in the stepped curve absorbs the cut-off decimals. Decay starts at the very top, 10
    // * 1000 = 10000 ms, which is the setting its tip describes as holding, so a new module does
    // not fade to a sine.
    static constexpr ModuleSpec spec {
        3, "SPROCKLE", "Two-Cog",
        "Two gears, one tooth missing.",
        7,
        {
            { "Ratio", F::label, C::stepped, 0.0, 15.0, 0.0666666666666667, sprockleRatioLabels,
              "The modulator's pitch against the note. Whole numbers ring in tune; 1.41 and 2.76 clang like bells." },
            { "Index", F::percent, C::linear, 0.0, 100.0, 0.3, nullptr,
              "How hard the modulator bends the note: from a pure sine to bright and metallic." },
            { "Feedback", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Feeds the modulator back into itself, roughening it toward a saw. It is heard only with some Index." },
            { "Decay", F::milliseconds, C::exponential, 10.0, 10000.0, 1.0, nullptr,
              "How long the Index takes to die away after each note, leaving the plain sine. Fully up, it holds." },
            { "Octave", F::octaves, C::stepped, -3.0, 3.0, 0.5, nullptr,
              "Octave up or down, three each way." },
            { "Fine", F::cents, C::linear, -100.0, 100.0, 0.5, nullptr,
              "Fine tune, a semitone each way." },
            { "Level", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How loud this source is in the rack." },
        }
    };
    return spec;
}

// sources 4: Wire Pit
const ModuleSpec& twangerySpec()
{
    // Decay runs on an exponential curve, so equal turns multiply the time by equal factors. Its
    // default 0.5654 is a two second ring worked backwards: 100 * 200^0.5654 is about 1999.9 ms,
    // which formatKnob prints as 2.00 s. Changing either end of the range moves that default, so
    // the position has to be worked out again. Excite starts at index 0, Pluck.
    static constexpr ModuleSpec spec {
        4, "TWANGERY", "Wire Pit",
        "Strung with whatever was in the shed. Plucked, bowed or blown.",
        7,
        {
            { "Excite", F::label, C::stepped, 0.0, 2.0, 0.0, twangeryExciteLabels,
              "Pluck the string once, bow it while the key is held, or blow across it." },
            { "Damping", F::percent, C::linear, 0.0, 100.0, 0.35, nullptr,
              "How much faster the string's high notes die than its low one. 0 rings like wire, 100 like gut." },
            { "Brightness", F::percent, C::linear, 0.0, 100.0, 0.6, nullptr,
              "How bright the pluck, bow or breath is: a soft thumb at 0, a hard pick at 100." },
            { "Body", F::percent, C::linear, 0.0, 100.0, 0.3, nullptr,
              "A hollow wooden box round the string. 0 is a bare wire." },
            { "Decay", F::milliseconds, C::exponential, 100.0, 20000.0, 0.5654, nullptr,
              "How long the string rings: the time its note takes to fall by 60 dB." },
            { "Octave", F::octaves, C::stepped, -3.0, 3.0, 0.5, nullptr,
              "Octave up or down, three each way." },
            { "Level", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How loud this source is in the rack." },
        }
    };
    return spec;
}

// sources 5: Hiss Box
const ModuleSpec& sootbinSpec()
{
    // Tune is linear and not stepped, so it also lands between semitones, while its text shows
    // whole ones: position 0.51 gives -24 + 48 * 0.51 = 0.48 semitones and still reads +0 st. The
    // middle position 0.5 is exactly the played note. With Resonance and Dust both at 0 by
    // default, the module starts as plain noise at the middle Colour.
    static constexpr ModuleSpec spec {
        5, "SOOTBIN", "Hiss Box",
        "Contents may settle. Breath, wind, vinyl and the yimble snoring.",
        5,
        {
            { "Colour", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "The noise's colour: a brown rumble at 0, white hiss at 50, a bright fizz at 100. It changes the sound, not the level." },
            { "Dust", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Crackle, as off an old record: from a few clicks to a frying pan." },
            { "Tune", F::semitones, C::linear, -24.0, 24.0, 0.5, nullptr,
              "Where the resonance sits, in semitones from the note played." },
            { "Resonance", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Gives the noise the note's pitch: a breathy hint at low settings, a whistle at 100. It changes the sound, not the level." },
            { "Level", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How loud this source is in the rack." },
        }
    };
    return spec;
}

// ------------------------------------------------------------------------------------------------
// Shapers

// shapers 1: Kettle Drive
const ModuleSpec& kettlebaneSpec()
{
    // Type numbers start again at 1 in each family, so this 1 means something only together with
    // the shaper family. Tone must stay the third row: knobShown looks for index 2 of this very
    // record to replace the knob's raw frequency with the one where the output has lost half its
    // power. Drive's default is 36 * 0.25 = 9 dB, and Tone at 1.0 is fully open at 20 kHz.
    static constexpr ModuleSpec spec {
        1, "MALLARDENT", "Kettle Drive",
        "Boils the signal. Do not touch the lid.",
        4,
        {
            { "Drive", F::decibels, C::linear, 0.0, 36.0, 0.25, nullptr,
              "How hard the signal is pushed into the curve. It changes the sound, not the level." },
            { "Bias", F::signedPercent, C::linear, -100.0, 100.0, 0.5, nullptr,
              "Leans the curve to one side for even harmonics." },
            { "Tone", F::frequency, C::exponential, 800.0, 20000.0, 1.0, nullptr,
              "Darkens what comes out of the curve." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "Blend of the boiled signal against the clean one." },
        }
    };
    return spec;
}

// shapers 2: Folder
const ModuleSpec& creasemongerSpec()
{
    // Symmetry runs from -100 to 100, so its neutral point is the middle of the travel: position
    // 0.5 gives -100 + 200 * 0.5 = 0, shown as +0%, and 0.75 gives +50%. A default of 0 here would
    // mean a full lean to one side, not none. Mix starts at 1.0, so only the folded signal is
    // heard at first.
    static constexpr ModuleSpec spec {
        2, "CREASEMONGER", "Folder",
        "Folds anything. Refunds nothing.",
        4,
        {
            { "Fold", F::percent, C::linear, 0.0, 100.0, 0.35, nullptr,
              "How hard the signal is pushed into the folds: each turn adds a new set of harmonics. It changes the sound, not the level. Folding starts at the first turn: about 75% up for a sound peaking at -18 dBFS, 38% at -9, 12% at -3." },
            { "Symmetry", F::signedPercent, C::linear, -100.0, 100.0, 0.5, nullptr,
              "Leans the folds to one side, for even harmonics and a hollower, buzzier fold." },
            { "Smooth", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "Sharp triangle folds at 0, round sine folds at 100." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "Blend of the folded signal against the clean one." },
        }
    };
    return spec;
}

// ------------------------------------------------------------------------------------------------
// Filters

// filters 1: Slop Valve
const ModuleSpec& slurridgeSpec()
{
    // Cutoff's default is 20 * 1000^0.7, about 2518 Hz, shown as 2.52 kHz. Mode is rounded from 3
    // times the position, so the two end choices get half the travel of the inner ones: LP below
    // 1/6, BP from there to 1/2, HP up to 5/6 and Notch above. Its maximum 3 is the last index of
    // filterModeLabels.
    static constexpr ModuleSpec spec {
        1, "SLURRIDGE", "Slop Valve",
        "A twelve-decibel filter that weeps a little when you push it.",
        5,
        {
            { "Cutoff", F::frequency, C::exponential, 20.0, 20000.0, 0.7, nullptr,
              "The filter's corner frequency." },
            { "Resonance", F::percent, C::linear, 0.0, 100.0, 0.15, nullptr,
              "Emphasis at the cutoff. It rings at the top but never screams on its own." },
            { "Mode", F::label, C::stepped, 0.0, 3.0, 0.0, filterModeLabels,
              "Low-pass, band-pass, high-pass or notch." },
            { "Key", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "How far the cutoff follows the note played. 100 follows it exactly." },
            { "Drive", F::decibels, C::linear, 0.0, 24.0, 0.0, nullptr,
              "Pushes the filter's input into a soft curve." },
        }
    };
    return spec;
}

// filters 2: Ladder
const ModuleSpec& sogbottomSpec()
{
    // The rows follow a different order from the Slop Valve's: index 2 is Drive here and Mode
    // there, so a knob index cannot be carried over from one filter to the other. Slope is a
    // two-way switch that turns at the middle, since std::round takes 0.5 up to 1; its default 1.0
    // is the 24 dB choice. Cutoff starts at 20 * 1000^0.6, about 1262 Hz.
    static constexpr ModuleSpec spec {
        2, "SOGBOTTOM", "Ladder",
        "Four rungs, all of them damp. The bass sound people buy synths for.",
        5,
        {
            { "Cutoff", F::frequency, C::exponential, 20.0, 20000.0, 0.6, nullptr,
              "The filter's corner frequency." },
            { "Resonance", F::percent, C::linear, 0.0, 100.0, 0.2, nullptr,
              "Emphasis at the cutoff. Past about 87 it sings on its own, at the cutoff, tuned to it." },
            { "Drive", F::decibels, C::linear, 0.0, 24.0, 0.0, nullptr,
              "How hard the signal hits the ladder's curve. It changes the sound, not the level." },
            { "Key", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "How far the cutoff follows the note played. 100 follows it exactly, so a singing ladder plays in tune." },
            { "Slope", F::label, C::stepped, 0.0, 1.0, 1.0, slopeLabels,
              "12 or 24 decibels an octave. Both resonate at the cutoff." },
        }
    };
    return spec;
}

// filters 3: Vowel Throat
const ModuleSpec& gobmouthSpec()
{
    // Vowel looks like a list but is linear, so it can rest between two letters: position 0.3
    // gives 1.2, which formatVowel writes as E-I 20%. Size is a percentage on an exponential
    // curve, so halving and doubling lie equally far from the middle, and 0.5 gives 50 * 4^0.5 =
    // 100%. That curve needs a minimum above zero, because knobPhysical divides by it.
    static constexpr ModuleSpec spec {
        3, "GOBMOUTH", "Vowel Throat",
        "Speaks five vowels, all badly.",
        4,
        {
            { "Vowel", F::vowel, C::linear, 0.0, 4.0, 0.0, nullptr,
              "Which vowel the throat makes, morphing A, E, I, O, U. It changes the sound, not the level." },
            { "Size", F::percent, C::exponential, 50.0, 200.0, 0.5, nullptr,
              "The size of the throat: every formant moves up as it shrinks and down as it grows." },
            { "Resonance", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "How sharp the formants are: breathy and wide at 0, ringing and nasal at 100." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "The throat against the dry signal." },
        }
    };
    return spec;
}

// filters 4: Comb
const ModuleSpec& combwallopSpec()
{
    // Feedback changes sign at the middle of its travel, so position 0.5 is no feedback and not
    // half: the default 0.8 gives -100 + 200 * 0.8 = +60%, on the side that rings all harmonics.
    // Tune's middle is no shift, and Key at 1.0 follows the keyboard fully, so the comb starts in
    // tune with the note.
    static constexpr ModuleSpec spec {
        4, "COMBWALLOP", "Comb",
        "Teeth by the dozen.",
        5,
        {
            { "Tune", F::semitones, C::linear, -24.0, 24.0, 0.5, nullptr,
              "Where the teeth ring, in semitones from the note played (from C4 when Key is 0)." },
            { "Feedback", F::signedPercent, C::linear, -100.0, 100.0, 0.8, nullptr,
              "How long the teeth ring. Positive rings every harmonic, negative only the odd ones: hollow, like a tube." },
            { "Damping", F::percent, C::linear, 0.0, 100.0, 0.3, nullptr,
              "Darkens each ring, so the high teeth die first." },
            { "Key", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "How far the comb follows the note played. 100 follows it exactly." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "The comb against the dry signal. Half way, with the comb moving, is a flanger." },
        }
    };
    return spec;
}

// ------------------------------------------------------------------------------------------------
// Modulators

// modulators 1: Swing Arm
const ModuleSpec& ticklebackSpec()
{
    // Rate's default 0.606 gives 0.02 * 2000^0.606, about 2.00 Hz. Sync is an index shared by
    // syncLabels and syncBeats, where 0 is Off and, for example, 5 is 1/4 or one beat; that needs
    // position 5/11. Retrig starts at 1, Note. Fade uses the squared curve because its range
    // begins at zero: half way up is 5000 * 0.25 = 1250 ms, leaving finer control over short
    // fades.
    static constexpr ModuleSpec spec {
        1, "TICKLEBACK", "Swing Arm",
        "A low frequency oscillator on a spring. Route it from the patch bay.",
        6,
        {
            { "Shape", F::label, C::stepped, 0.0, 4.0, 0.0, lfoShapeLabels,
              "Sine, triangle, saw, square or random steps." },
            { "Rate", F::lowFrequency, C::exponential, 0.02, 40.0, 0.606, nullptr,
              "Speed in hertz, when Sync is off." },
            { "Sync", F::label, C::stepped, 0.0, 11.0, 0.0, syncLabels,
              "Lock the speed to the host's tempo. Off uses Rate." },
            { "Retrig", F::label, C::stepped, 0.0, 1.0, 1.0, retrigLabels,
              "Note restarts the swing on every note; Free keeps one swing for all voices." },
            { "Fade", F::milliseconds, C::squared, 0.0, 5000.0, 0.0, nullptr,
              "Time for the swing to grow in after a note starts." },
            { "Phase", F::degrees, C::linear, 0.0, 360.0, 0.0, nullptr,
              "Where in its swing a note starts it." },
        }
    };
    return spec;
}

// modulators 2: Sag Envelope
const ModuleSpec& slumpworksSpec()
{
    // The three times start at zero, which an exponential curve cannot do, so they use the squared
    // one, and each default is the square root of the wanted share of 10000 ms. Attack: 0.0316
    // squared is 0.001, or 10 ms. Decay and Release: 0.1732 squared is 0.03, or 300 ms. Curve's
    // 0.75 is +50%, so the stages sag from the outset; 0.5 would be straight lines.
    static constexpr ModuleSpec spec {
        2, "EIDERSAG", "Sag Envelope",
        "Rises slowly. Falls on its face.",
        5,
        {
            { "Attack", F::milliseconds, C::squared, 0.0, 10000.0, 0.0316227766016838, nullptr,
              "Time to rise from where it is to the top after a note starts." },
            { "Decay", F::milliseconds, C::squared, 0.0, 10000.0, 0.173205080756888, nullptr,
              "Time to fall from the top to the Sustain level." },
            { "Sustain", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "The level it holds while the key is down." },
            { "Release", F::milliseconds, C::squared, 0.0, 10000.0, 0.173205080756888, nullptr,
              "Time to fall to nothing after the key is let go." },
            { "Curve", F::signedPercent, C::linear, -100.0, 100.0, 0.75, nullptr,
              "Up, every stage sags: slow to start, then all at once. Down, it snaps. Middle, straight lines." },
        }
    };
    return spec;
}

// modulators 3: Wobble Box
const ModuleSpec& dicemoldSpec()
{
    // Sync reads the same label table as the Swing Arm and the Drip Delay, so a new entry in
    // syncLabels needs the maximum 11 raised in all three records, or the last choice cannot be
    // reached. The row order differs too: Sync is index 2 here and in the Swing Arm but index 1 in
    // the Drip Delay. Rate has the Swing Arm's range and default, about 2 Hz.
    static constexpr ModuleSpec spec {
        3, "DICEMOLD", "Wobble Box",
        "Rattles when shaken. Route it from the patch bay.",
        4,
        {
            { "Rate", F::lowFrequency, C::exponential, 0.02, 40.0, 0.606, nullptr,
              "How often a new random value is thrown, in hertz, when Sync is off." },
            { "Smooth", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "Hard steps at 0 (sample and hold); a smooth wander at 100." },
            { "Sync", F::label, C::stepped, 0.0, 11.0, 0.0, syncLabels,
              "Lock the throws to the host's tempo. Off uses Rate." },
            { "Spread", F::percent, C::linear, 0.0, 100.0, 1.0, nullptr,
              "0 moves every voice the same way; 100 gives each voice its own wobble." },
        }
    };
    return spec;
}

// modulators 4: Four Step
const ModuleSpec& stairpotSpec()
{
    // The step defaults make an uneven pattern at once: positions 1.0, 0.5, 0.75 and 0.25 stand
    // for +100, 0, +50 and -50%. Rate has its own tables with no Off entry, so its indices sit one
    // below those of syncLabels: 0.6 * 10 = 6 is 1/16 here, while 1/16 is 7 there. Mixing up the
    // two tables would shift the choice by one.
    static constexpr ModuleSpec spec {
        4, "STOOPHOP", "Four Step",
        "Four stairs. Mind the third.",
        6,
        {
            { "Step 1", F::signedPercent, C::linear, -100.0, 100.0, 1.0, nullptr,
              "The first step's value. Each note starts here." },
            { "Step 2", F::signedPercent, C::linear, -100.0, 100.0, 0.5, nullptr,
              "The second step's value." },
            { "Step 3", F::signedPercent, C::linear, -100.0, 100.0, 0.75, nullptr,
              "The third step's value. Mind it." },
            { "Step 4", F::signedPercent, C::linear, -100.0, 100.0, 0.25, nullptr,
              "The fourth step's value; then back to the first." },
            { "Rate", F::label, C::stepped, 0.0, 10.0, 0.6, stairRateLabels,
              "How long each step lasts, locked to the host's tempo." },
            { "Glide", F::percent, C::linear, 0.0, 100.0, 0.0, nullptr,
              "Slides into each step over this share of it. 0 is hard steps; 100 a continuous slope." },
        }
    };
    return spec;
}

// ------------------------------------------------------------------------------------------------
// Effects

// effects 1: Tin Chorus
const ModuleSpec& wobblejarSpec()
{
    // Tone must stay at index 3, where knobShown looks for it in this record. Its default is 1000
    // * 20^0.7, about 8142 Hz, but that is the smoothing filter's setting and not what is
    // displayed: at 48 kHz the half-power point comes out near 9053 Hz, which formatKnob prints as
    // 9.05 kHz when given that result. Rate's middle is 0.05 * 100^0.5 = 0.5 Hz.
    static constexpr ModuleSpec spec {
        1, "PADDLEWAKE", "Tin Chorus",
        "Two delay lines in a jam jar, shaken gently.",
        5,
        {
            { "Rate", F::lowFrequency, C::exponential, 0.05, 5.0, 0.5, nullptr,
              "How fast the jar is shaken." },
            { "Depth", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "How far the delay moves." },
            { "Width", F::percent, C::linear, 0.0, 100.0, 0.8, nullptr,
              "How differently the left and right sides move." },
            { "Tone", F::frequency, C::exponential, 1000.0, 20000.0, 0.7, nullptr,
              "Darkens the chorused copy." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 0.35, nullptr,
              "Chorused copy against the dry signal. 50 is the classic blend." },
        }
    };
    return spec;
}

// effects 2: Drip Delay
const ModuleSpec& drippleSpec()
{
    // Time's long default is log(25) / log(100), the position at which 20 * 100^x gives 500 ms; a
    // new minimum or maximum would need a new position for the same time. Sync starts at index 0,
    // Off, so Time is in charge until a note length is picked. Tone is a percentage here, unlike
    // the frequency knobs of that name in the Kettle Drive and the Tin Chorus.
    static constexpr ModuleSpec spec {
        2, "DRIPPLE", "Drip Delay",
        "Leaks a little. Every time.",
        6,
        {
            { "Time", F::milliseconds, C::exponential, 20.0, 2000.0, 0.6989700043360187, nullptr,
              "Time between repeats, when Sync is off. Changing it bends the repeats like tape." },
            { "Sync", F::label, C::stepped, 0.0, 11.0, 0.0, syncLabels,
              "Lock the time to the host's tempo. Off uses Time." },
            { "Feedback", F::percent, C::linear, 0.0, 100.0, 0.4, nullptr,
              "How much of each repeat comes round again. It never runs away." },
            { "Tone", F::percent, C::linear, 0.0, 100.0, 0.6, nullptr,
              "How bright the repeats stay. Lower, each one is darker than the last." },
            { "Wobble", F::percent, C::linear, 0.0, 100.0, 0.25, nullptr,
              "Tape wow and flutter on the repeats, the two sides apart." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 0.3, nullptr,
              "How much of the delay you hear against the dry sound." },
        }
    };
    return spec;
}

// effects 3: Cave
const ModuleSpec& cavepuddingSpec()
{
    // Decay's middle is the geometric mean of its ends: 200 * 100^0.5 = 2000 ms, shown as 2.00 s.
    // The Wire Pit's Decay shares the 20000 ms top but starts from 100, so the same position 0.5
    // would mean about 1414 ms there; positions cannot be copied between the two.
    static constexpr ModuleSpec spec {
        3, "CAVEPUDDING", "Cave",
        "Dug by hand. Echoes for free.",
        4,
        {
            { "Size", F::percent, C::linear, 0.0, 100.0, 0.5, nullptr,
              "From a small damp room to a big cave." },
            { "Decay", F::milliseconds, C::exponential, 200.0, 20000.0, 0.5, nullptr,
              "How long the cave rings: the time it takes to fall 60 decibels." },
            { "Damping", F::percent, C::linear, 0.0, 100.0, 0.4, nullptr,
              "How much darker the echoes get as they die." },
            { "Mix", F::percent, C::linear, 0.0, 100.0, 0.25, nullptr,
              "The cave against the dry signal. The blend holds its loudness." },
        }
    };
    return spec;
}

} // namespace velt
