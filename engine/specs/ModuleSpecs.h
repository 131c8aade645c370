#pragma once
#include <cstddef>
#include <cstdint>

// The static description of every module of the rack and of each of its knobs: names, value curves,
// text formats, defaults and help tips, plus the slot, modulation-source, sequencer, tempo-sync and
// knob-label tables. Everything here is constant data and pure functions: nothing holds state or
// allocates, and any thread may call it at any time.

namespace velt
{
// The five module families, in slot order.
enum Family : int
{
    familySources = 0,
    familyShapers = 1,
    familyFilters = 2,
    familyModulators = 3,
    familyEffects = 4,
};
constexpr int familyCount = 5;

// Text format codes of KnobSpec::format.
namespace knobFormat
{
constexpr int32_t percent = 0;        // 35%
constexpr int32_t signedPercent = 1;  // +50%
constexpr int32_t frequency = 2;      // 440 Hz, 1.26 kHz
constexpr int32_t lowFrequency = 3;   // 2.00 Hz, 12.0 Hz
constexpr int32_t milliseconds = 4;   // 9.5 ms, 500 ms, 1.00 s
constexpr int32_t octaves = 5;        // +1 oct
constexpr int32_t cents = 6;          // -12 ct
constexpr int32_t count = 7;          // 3
constexpr int32_t decibels = 8;       // +9.0 dB
constexpr int32_t degrees = 9;        // 90 deg
constexpr int32_t label = 10;         // the entry of the knob's label table
constexpr int32_t semitones = 11;     // +7 st
constexpr int32_t vowel = 12;         // A, A-E 50%
} // namespace knobFormat

// Value curve codes of KnobSpec::curve.
namespace knobCurve
{
constexpr int32_t linear = 0;      // min + (max - min) x
constexpr int32_t exponential = 1; // min (max / min)^x
constexpr int32_t squared = 2;     // min + (max - min) x^2
constexpr int32_t stepped = 3;     // round(min + (max - min) x), halves away from zero
} // namespace knobCurve

constexpr int maxKnobs = 8;

// One knob. The member initialisers are the spare knob (an index at or above the module's knob count).
struct KnobSpec
{
    const char* name = "";             // shown on the plate and in parameter texts; "" for a spare knob
    int32_t format = 0;                // knobFormat code 0..12
    int32_t curve = 0;                 // knobCurve code 0..3
    double min = 0.0;                  // physical value at normalised 0
    double max = 1.0;                  // physical value at normalised 1
    double def = 0.0;                  // default position, normalised 0..1
    const char* const* labels = nullptr; // one text per integer 0..max for a label knob, else null
    const char* tip = "";              // help text; "" for a spare knob
};

// One module: knobs 0..knobCount-1 are in use, the rest are spare.
struct ModuleSpec
{
    int32_t id;          // module type number within its family, from 1
    const char* code;    // code name in capitals
    const char* name;    // display name
    const char* blurb;   // one-line description
    int32_t knobCount;   // 0..8
    KnobSpec knobs[maxKnobs];
};

// The eighteen module records. Each accessor returns the same record every time, so a record's
// address identifies its module.
const ModuleSpec& grubwellSpec();     // sources 1: Saw Pit
const ModuleSpec& mothpaneSpec();     // sources 2: Glass Table
const ModuleSpec& sprockleSpec();     // sources 3: Two-Cog
const ModuleSpec& twangerySpec();     // sources 4: Wire Pit
const ModuleSpec& sootbinSpec();      // sources 5: Hiss Box
const ModuleSpec& kettlebaneSpec();   // shapers 1: Kettle Drive
const ModuleSpec& creasemongerSpec(); // shapers 2: Folder
const ModuleSpec& slurridgeSpec();    // filters 1: Slop Valve
const ModuleSpec& sogbottomSpec();    // filters 2: Ladder
const ModuleSpec& gobmouthSpec();     // filters 3: Vowel Throat
const ModuleSpec& combwallopSpec();   // filters 4: Comb
const ModuleSpec& ticklebackSpec();   // modulators 1: Swing Arm
const ModuleSpec& slumpworksSpec();   // modulators 2: Sag Envelope
const ModuleSpec& dicemoldSpec();     // modulators 3: Wobble Box
const ModuleSpec& stairpotSpec();     // modulators 4: Four Step
const ModuleSpec& wobblejarSpec();    // effects 1: Tin Chorus
const ModuleSpec& drippleSpec();      // effects 2: Drip Delay
const ModuleSpec& cavepuddingSpec();  // effects 3: Cave

// Number of module types of a family (5, 2, 4, 4, 3); 0 outside 0..4.
int moduleCount(int family);

// The record of module `type` of `family`, or null for type <= 0, a family outside 0..4 or a type
// past the family's count (type 0 is the blank plate).
const ModuleSpec* moduleSpec(Family family, int type);
const ModuleSpec* moduleSpec(int family, int type);

// The physical value of a knob position (clamped to 0..1 first).
double knobPhysical(const KnobSpec& knob, double normalised);

// The normalised position (0..1) of a physical value: the inverse curve, clamped.
double knobNormalised(const KnobSpec& knob, double physical);

// The physical value the texts show for knob `knob` (0..7) of `module`. The same as knobPhysical,
// except for the Kettle Drive's Tone (knob 2) and the Tin Chorus's Tone (knob 3), which show the
// one-pole filter's real half-power frequency at `sampleRate` (48000 when not positive).
double knobShown(const ModuleSpec& module, int knob, double normalised, double sampleRate);

// Writes the knob's display text into `text` (at most `size` bytes with the terminating zero; longer
// texts are cut). `shown` >= 0 is the physical value to print; a negative `shown` prints
// knobPhysical(knob, normalised). Callers use a 64-byte buffer.
void formatKnob(const KnobSpec& knob, double normalised, char* text, size_t size, double shown);

// Slots, in rack order.
constexpr int slotCount = 12;
extern const char* const slotNames[slotCount];
extern const int slotFamily[slotCount];

// Modulation sources by id.
constexpr int modSourceCount = 10;
extern const char* const modSourceNames[modSourceCount];

// Sequencer step lengths and arpeggiator modes.
constexpr int seqRateCount = 6;
extern const char* const seqRateLabels[seqRateCount];
extern const double seqRateBeats[seqRateCount]; // step length in beats (quarter notes)
constexpr int seqArpCount = 6;
extern const char* const seqArpLabels[seqArpCount];

// Tempo sync of the Swing Arm, Wobble Box and Drip Delay Sync knobs (0 beats: off).
constexpr int syncCount = 12;
extern const char* const syncLabels[syncCount];
extern const double syncBeats[syncCount];

// The Four Step's Rate knob: the sync values without "Off".
constexpr int stairRateCount = 11;
extern const char* const stairRateLabels[stairRateCount];
extern const double stairRateBeats[stairRateCount];

// Knob label tables.
extern const char* const lfoShapeLabels[5];
extern const char* const retrigLabels[2];
extern const char* const filterModeLabels[4];
extern const char* const slopeLabels[2];
extern const char* const mothTableLabels[8];
extern const char* const mothWarpLabels[3];
extern const char* const twangeryExciteLabels[3];
constexpr int sprockleRatioCount = 16;
extern const char* const sprockleRatioLabels[sprockleRatioCount];
extern const double sprockleRatios[sprockleRatioCount];
} // namespace velt
