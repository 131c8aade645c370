// The factory preset generator. Every preset comes from the sound-design rules of its category,
// drawn from a random generator seeded by the preset's place (file and position), so the output
// is the same on every run. Writes the 35 batch files into the folder given as the argument.

#include "engine/Rng.h"
#include "engine/specs/ModuleSpecs.h"
#include "tools/presetgen/Words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// ------------------------------------------------------------------------------------------------
// Random draws.

struct Rand
{
    // Every draw advances this one stream, so adding, removing or moving a draw in a design
    // changes the values drawn after it in the same preset. Other presets keep their sound,
    // because main builds a new Rand for each one.
    velt::Rng rng;

    // The key alone decides the whole stream. Two Rand objects made from the same key give the
    // same values, so main builds a different key for each preset and another for its wording.
    explicit Rand(uint64_t key) { rng.seedFromKey(key); }

    // Uniform in [0, 1).
    double uni() { return (double) (rng.step() >> 8) / 16777216.0; }
    // Linear spread that takes one draw. The upper bound is left out apart from rounding, and
    // equal bounds give that value back but still use up a draw.
    double range(double a, double b) { return a + (b - a) * uni(); }
    // Exponentially spread between two positive bounds.
    double expRange(double a, double b) { return a * std::pow(b / a, uni()); }
    // Integer in [a, b].
    int irange(int a, int b) { return a + (int) std::min<double>(b - a, std::floor(uni() * (b - a + 1))); }
    // Takes one draw whatever p is. In expressions such as chance(x) ? range(a, b) : 0 the second
    // draw happens on one branch only, so the outcome also shifts the draws that follow.
    bool chance(double p) { return uni() < p; }
    // Returns a reference into the given vector. Several callers pass a temporary list, which is
    // fine because the element is copied or used before the full expression ends; don't bind the
    // result to a longer-lived reference in those places.
    template <typename T> const T& pick(const std::vector<T>& items)
    {
        // The list must not be empty: with size 0 the range would be 0 to -1 and the index would
        // fall outside it. Repeating an entry in the list gives it more weight, as in { 8, 12, 16,
        // 16, 16 }, where 16 comes up three times in five.
        return items[(size_t) irange(0, (int) items.size() - 1)];
    }
};

// ------------------------------------------------------------------------------------------------
// Module identifiers of the preset language.

struct ModuleId
{
    // The word written after "put" in the preset text. Lookups compare it exactly, so it must
    // match the strings used by the helpers and the is() checks.
    const char* id;
    // The kind of slot the module fits: 0 for sources, 1 for shapers, 2 for filters, 3 for
    // modulators and 4 for effects, as the helpers use them. put() compares it with the family of
    // the slot.
    int family;
    // Counts from 1 within the family. Type 0 is left out of the table because it stands for an
    // empty slot, so a type means something only together with its family.
    int type;
};

// Ties the text names to the family and type numbers that the specs are looked up by. Code
// elsewhere compares raw type numbers, for example 1, 3 and 4 in hasMovingRoute, so renumbering an
// entry here means changing those places too.
const ModuleId moduleIds[] = {
    { "grubwell", 0, 1 },   { "mothpane", 0, 2 },    { "sprockle", 0, 3 },     { "twangery", 0, 4 },
    { "sootbin", 0, 5 },    { "kettlebane", 1, 1 },  { "creasemonger", 1, 2 }, { "slurridge", 2, 1 },
    { "sogbottom", 2, 2 },  { "gobmouth", 2, 3 },    { "combwallop", 2, 4 },   { "tickleback", 3, 1 },
    { "slumpworks", 3, 2 }, { "dicemold", 3, 3 },    { "stoophop", 3, 4 },     { "wobblejar", 4, 1 },
    { "dripple", 4, 2 },    { "cavepudding", 4, 3 },
};

// Linear search by exact name. The pointer refers to the static table, so it stays valid and must
// not be freed.
const ModuleId* findModule(const std::string& id)
{
    for (const auto& m : moduleIds)
        if (id == m.id)
            return &m;
    // An unknown name gives null. is() turns that into false, while put() treats it as a fatal
    // error.
    return nullptr;
}

// The reverse of findModule, used when the preset is written out. Both numbers have to match,
// since type 1 exists in each family.
const char* moduleIdOf(int family, int type)
{
    for (const auto& m : moduleIds)
        if (m.family == family && m.type == type)
            return m.id;
    // Type 0 has no table entry and so ends up here, which is the word the preset text uses for an
    // empty slot.
    return "blank";
}

// Source numbers of the route command.
enum Source
{
    // The three modulators are numbered 1 to 3 and sit in slots 6 to 8, so the slot of a modulator
    // source is 6 + source - mod1. enlarge, designWave and hasMovingRoute rely on these values
    // staying consecutive.
    mod1 = 1,
    mod2,
    mod3,
    ampenv,
    velocity,
    keySrc,
    wheel,
    aftertouch,
    randomSrc
};
// Indexed by the Source value, with 0 for no source. The order has to follow the enum exactly,
// because presetText looks the word up by number.
const char* const sourceNames[10] = { "none",     "mod1", "mod2",  "mod3",       "ampenv",
                                      "velocity", "key",  "wheel", "aftertouch", "random" };

// Knob destinations use 1 to 96, which is 12 slots times 8 knobs. Pitch and volume take the next
// two numbers, so one integer can name a knob or a global target without overlap.
constexpr int pitchDest = 97;
constexpr int volumeDest = 98;

// ------------------------------------------------------------------------------------------------
// Number texts: no plus sign, no trailing zeros.

std::string number(double v, int decimals)
{
    // Formats with a fixed number of decimals and then shortens the text. For example 2.5 with two
    // decimals becomes "2.50" and then "2.5", while 3.0 with one decimal ends as "3".
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    std::string s(text);
    // Zeros are stripped only behind a decimal point. Without this test a whole number such as 100
    // would shrink to 1.
    if (s.find('.') != std::string::npos)
    {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.004 with two decimals gives
    // "-0.00", which strips down to "-0". It is written as plain 0.
    if (s == "-0")
        s = "0";
    return s;
}

// Decimals that keep a physical value readable: whole numbers from 10 up, one decimal from 1 and
// two below.
int decimalsFor(double v)
{
    // Works on the magnitude, so a negative value gets the same precision as its positive twin.
    const double a = std::fabs(v);
    // The limit is 9.95 rather than 10 because of the rounding carry: 9.96 at one decimal would
    // print as 10.0. It counts as a two-digit value already and prints as 10, while 9.94 still
    // prints as 9.9.
    if (a >= 9.95)
        return 0;
    // The same carry one step lower: 0.996 at two decimals would print as 1.00, so it gets one
    // decimal and becomes 1.
    if (a >= 0.995)
        return 1;
    return 2;
}

// Rounds a value the way a person sets a knob: tens from 1000 up.
double roundedValue(double v)
{
    // From 1000 up the last digit is dropped to zero, so 1234 becomes 1230. The test uses the
    // magnitude, so large negative values round the same way.
    if (std::fabs(v) >= 1000.0)
        return std::round(v / 10.0) * 10.0;
    // Goes through the printed text and back, so the number kept in the model is the one that the
    // file will show. Thresholds in the tag and level rules then judge the written value and not a
    // hidden, more exact one: 0.4567 is stored as 0.46.
    return std::stod(number(v, decimalsFor(v)));
}

// ------------------------------------------------------------------------------------------------
// The preset model: the rack as the commands leave it.

const int defaultTypes[12] = { 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0 };

// A cable from a source to a destination. The numbers are packed here and turned into words by
// presetText; the route() methods keep the depth within -1 to 1.
struct Route
{
    // A Source value, with 0 meaning none. It also serves as an index into sourceNames, so it has
    // to stay within 0 to 9.
    int source = 0;
    int destination = 0; // slot * 8 + knob + 1, pitchDest or volumeDest
    double depth = 0.0;
};

// The step data written on the "pattern" and "seq" lines. It reaches the file only when the
// preset's sequenced flag is set; otherwise these defaults are ignored.
struct Pattern
{
    double gate = 0.5;
    double swing = 0.0;
    // One letter per step. The generators write 'n' for a plain step, 'a' for an accent, '.' for a
    // rest, 's' for a slide and 'b' for an accent with a slide. Its length is also the sequence
    // length in the file.
    std::string steps;
    // Semitone offsets from the held key, parallel to the steps. A rest still pushes a pitch,
    // because a missing one would move the pitches behind it onto the wrong steps.
    std::vector<int> pitches;
    int rate = 3;
    // 0 leaves the arpeggiator out and makes this a plain sequence. A value above 0 selects the
    // note order, adds the seq_arp line and changes the tag from SEQ to ARP.
    int arp = 0;
};

// A global setting outside the rack, such as an amp envelope time or the output trim. Values are
// kept with their own print precision, since the text is not made until the preset is written.
struct Param
{
    std::string id;
    double value;
    int decimals;
};

// The main loop passes one Preset through design, optional enlarging, finish, tags, name,
// description and level matching, and then writes it. Modules must be placed before their knobs
// are set or cables are run to them, because placing a module resets its knobs and a cable to a
// missing knob is refused.
struct Preset
{
    std::string name;
    std::string category;
    std::string batch;
    std::string about;
    std::string audition;
    // Worked out by makeTags from the finished rack; designs leave it empty.
    std::vector<std::string> tags;
    // Marks a preset whose slots from 3 up start switched off. The modules stay in the rack and in
    // the file, but the level, tag and description rules look at it through playing().
    bool insDefaults = false;
    bool producer = false;
    bool large = false;

    // Module type per slot, 0 for empty. The number has a meaning only with the slot's family, so
    // use is() or spec() when a certain module is meant.
    int type[12]{};
    // True once a slot has been set since construction, even if it was set back to its default
    // type. presetText skips untouched slots, which leaves them as the default rack has them.
    bool touched[12]{};
    // Knob values in physical units, not normalised ones. Blanking a slot may leave old numbers
    // here, so check the module type before trusting a value.
    double knob[12][8]{};
    std::vector<Route> routes;
    std::vector<Param> params;
    bool sequenced = false;
    Pattern pattern;

    // Loads the default rack through setModule so that its knobs get their default values, then
    // clears the touched flags that setModule raised. Without the second loop the untouched
    // default modules would be written to the file as well.
    Preset()
    {
        for (int s = 0; s < 12; ++s)
            setModule(s, defaultTypes[s]);
        for (int s = 0; s < 12; ++s)
            touched[s] = false;
    }

    // The slot decides the family, not the module in it, so this works for empty slots too.
    static int family(int slot) { return velt::slotFamily[slot]; }

    // Gives the spec of the module now in the slot. Callers test for null where the slot may be
    // empty; after a successful put() they use it directly.
    const velt::ModuleSpec* spec(int slot) const { return velt::moduleSpec(family(slot), type[slot]); }

    // True when the slot holds exactly this module. The family has to match as well as the type:
    // "slurridge" and "grubwell" are both type 1, so a check on the type alone would mix them up.
    bool is(int slot, const char* id) const
    {
        const ModuleId* m = findModule(id);
        return m != nullptr && m->family == family(slot) && type[slot] == m->type;
    }

    // Changes the module and resets its knobs to the spec's defaults, turned from normalised into
    // physical values. Knob settings made earlier on that slot are lost, even when the type stays
    // the same, so call this before set().
    void setModule(int slot, int t)
    {
        type[slot] = t;
        touched[slot] = true;
        const velt::ModuleSpec* sp = velt::moduleSpec(family(slot), t);
        if (sp != nullptr)
            for (int k = 0; k < sp->knobCount; ++k)
                knob[slot][k] = velt::knobPhysical(sp->knobs[k], sp->knobs[k].def);
    }

    // The checked way to place a module by name. "blank" empties the slot; a name that is unknown
    // or belongs to another family ends the program, since that is a mistake in a design and not
    // in the user's input.
    void put(int slot, const char* id)
    {
        if (std::string(id) == "blank")
        {
            setModule(slot, 0);
            return;
        }
        const ModuleId* m = findModule(id);
        if (m == nullptr || m->family != family(slot))
        {
            std::fprintf(stderr, "presetgen: %s does not fit slot %d\n", id, slot);
            std::exit(1);
        }
        setModule(slot, m->type);
    }

    // Sets a knob to a physical value, clamped into its range and rounded as the file writes it.
    void set(int slot, int k, double value)
    {
        // The spec is that of the module currently in the slot, so a knob index that is right for
        // one module can be out of range for another. A wrong index stops the run rather than
        // being dropped quietly.
        const velt::ModuleSpec* sp = spec(slot);
        if (sp == nullptr || k >= sp->knobCount)
        {
            std::fprintf(stderr, "presetgen: knob %d of slot %d does not exist (%s)\n", k, slot, name.c_str());
            std::exit(1);
        }
        const velt::KnobSpec& ks = sp->knobs[k];
        // Designs may draw values outside a knob's range; they are pulled to the nearest bound
        // before rounding.
        double v = std::clamp(value, ks.min, ks.max);
        // Stepped knobs hold an index, such as a mode or ratio, and need a whole number. The
        // readable rounding used for the others would keep decimals, for example 2.4 instead of 2.
        if (ks.curve == velt::knobCurve::stepped)
            v = std::round(v);
        else
            v = roundedValue(v);
        // Clamps a second time because rounding can carry a value just past a bound that is not
        // itself a round number.
        knob[slot][k] = std::clamp(v, ks.min, ks.max);
    }

    double get(int slot, int k) const { return knob[slot][k]; }

    // False for an empty slot and for an index past the module's last knob. The slot form of
    // route() uses this to refuse a cable, which lets enlarge offer cables without knowing which
    // modules are there.
    bool hasKnob(int slot, int k) const
    {
        const velt::ModuleSpec* sp = spec(slot);
        return sp != nullptr && k < sp->knobCount;
    }

    // Sets or replaces a global setting. A replaced entry keeps its place in the list, so when
    // finish() shortens amp_r the line stays among the other amp lines and the file does not get
    // it twice.
    void param(const std::string& id, double value, int decimals = 2)
    {
        for (auto& p : params)
            if (p.id == id)
            {
                p.value = value;
                p.decimals = decimals;
                return;
            }
        params.push_back({ id, value, decimals });
    }

    // Returns the fallback when the setting was not made. Callers give the value that fits their
    // rule, for example 0 for "mode", because voiceMode writes nothing for polyphonic presets.
    double paramValue(const std::string& id, double fallback) const
    {
        for (const auto& p : params)
            if (p.id == id)
                return p.value;
        return fallback;
    }

    bool hasRoute(int source, int destination) const
    {
        for (const auto& r : routes)
            if (r.source == source && r.destination == destination)
                return true;
        return false;
    }

    // Adds a cable; a second cable with the same ends or a seventeenth one is dropped.
    bool route(int source, int destination, double depth)
    {
        // Depth is rounded to thousandths, the precision it is written with, and held within -1 to
        // 1. A draw such as 0.0004 becomes 0 and is then refused, so a cable without effect does
        // not take up one of the 16 places.
        depth = std::clamp(std::round(depth * 1000.0) / 1000.0, -1.0, 1.0);
        // The first cable between two ends wins and a later one does not change its depth. The
        // return value tells whether the cable was added; the designs ignore it.
        if (routes.size() >= 16 || depth == 0.0 || hasRoute(source, destination))
            return false;
        routes.push_back({ source, destination, depth });
        return true;
    }
    bool route(int source, int slot, int k, double depth)
    {
        if (!hasKnob(slot, k))
            return false;
        // Packs slot and knob into one number. Slot 4, knob 0 gives 4 * 8 + 0 + 1 = 33, and the
        // added 1 keeps destination 0 free. destinationText undoes this when writing.
        return route(source, slot * 8 + k + 1, depth);
    }

    // Counts the filled slots, sources included. enlarge compares it with its target after each
    // module it adds.
    int moduleCount() const
    {
        int n = 0;
        for (int s = 0; s < 12; ++s)
            n += type[s] != 0 ? 1 : 0;
        return n;
    }
};

// ------------------------------------------------------------------------------------------------
// Module helpers: each puts a module into a slot and sets its knobs (physical values).

// Puts a module into a slot and sets the given knobs (index, physical value).
void fill(Preset& p, int slot, const char* id, std::initializer_list<std::pair<int, double>> knobs)
{
    // Placing comes first because it resets the knobs. Knobs that are not in the list therefore
    // keep the module's default and not a value from an earlier module in the slot.
    p.put(slot, id);
    for (const auto& k : knobs)
        p.set(slot, k.first, k.second);
}

// Knob 1 is not in the list and stays at its default; designs that want another width set it after
// this call, since calling saw() again would reset it. The designs use a shape of 0 for a saw, 50
// for a square and 100 for a triangle.
void saw(Preset& p, int s, int octave, double shape, int unison, double detune, double sub, double level,
         double fine = 0)
{
    fill(p, s, "grubwell",
         { { 0, shape }, { 2, octave }, { 3, fine }, { 4, unison }, { 5, detune }, { 6, sub }, { 7, level } });
}

// Fills eight knobs with the level last. Octave and unison sit at other indices than in saw(), so
// a cable to knob 1 or 3 of a source slot does something different for each module.
void glass(Preset& p, int s, int table, double position, int warp, double amount, int octave, int unison, double level,
           double fine = 0)
{
    fill(p, s, "mothpane",
         { { 0, table },
           { 1, position },
           { 2, warp },
           { 3, amount },
           { 4, octave },
           { 5, fine },
           { 6, unison },
           { 7, level } });
}

// Ratio indices of the Two-Cog: 0 0.5, 1 1, 2 1.41, 3 1.5, 4 2, 5 2.5, 6 2.76, 7 3, 8 3.5, 9 4 ...
void cog(Preset& p, int s, int ratio, double index, double feedback, double decayMs, int octave, double level,
         double fine = 0)
{
    // The level is at index 6 here and at 7 in the two sources above. Code that handles sources in
    // general therefore takes the last knob, knobCount - 1, as the level.
    fill(p, s, "sprockle",
         { { 0, ratio }, { 1, index }, { 2, feedback }, { 3, decayMs }, { 4, octave }, { 5, fine }, { 6, level } });
}

void wire(Preset& p, int s, int excite, double damping, double brightness, double body, double decayMs, int octave,
          double level)
{
    // The designs use excite 0 for a pluck, 1 for a bow and 2 for a blown wire. finish() tests for
    // 2 and adds level for it, so the index matters beyond this call.
    fill(
        p, s, "twangery",
        { { 0, excite }, { 1, damping }, { 2, brightness }, { 3, body }, { 4, decayMs }, { 5, octave }, { 6, level } });
}

void hiss(Preset& p, int s, double colour, double dust, double tune, double resonance, double level)
{
    // Knob 1, the dust, also decides a tag: isDirty counts values from 25 up as dirty.
    fill(p, s, "sootbin", { { 0, colour }, { 1, dust }, { 2, tune }, { 3, resonance }, { 4, level } });
}

// The slot is fixed at 3, which it shares with folder(). A second call to either replaces the
// first, so designs that may already have a shaper test the slot beforehand.
void kettle(Preset& p, double drive, double bias, double tone, double mix)
{
    fill(p, 3, "kettlebane", { { 0, drive }, { 1, bias }, { 2, tone }, { 3, mix } });
}

void folder(Preset& p, double fold, double symmetry, double smooth, double mix)
{
    fill(p, 3, "creasemonger", { { 0, fold }, { 1, symmetry }, { 2, smooth }, { 3, mix } });
}

// Slop Valve modes: 0 LP, 1 BP, 2 HP, 3 notch.
void valve(Preset& p, int s, double cutoff, double resonance, int mode, double key, double drive)
{
    // Knob 2, the mode, steers later rules: 0 lets lowpassCutoff use the cutoff, and 1 gives the
    // preset extra level in finish(). Knob 4 is read by isDirty.
    fill(p, s, "slurridge", { { 0, cutoff }, { 1, resonance }, { 2, mode }, { 3, key }, { 4, drive } });
}

void ladder(Preset& p, int s, double cutoff, double resonance, double drive, double key, int slope = 1)
{
    // Counts as a low-pass in lowpassCutoff whatever the slope is. Its drive sits at knob 2, not
    // at knob 4 as in valve().
    fill(p, s, "sogbottom", { { 0, cutoff }, { 1, resonance }, { 2, drive }, { 3, key }, { 4, slope } });
}

void vowel(Preset& p, int s, double v, double size, double resonance, double mix)
{
    fill(p, s, "gobmouth", { { 0, v }, { 1, size }, { 2, resonance }, { 3, mix } });
}

void comb(Preset& p, int s, double tune, double feedback, double damping, double key, double mix)
{
    fill(p, s, "combwallop", { { 0, tune }, { 1, feedback }, { 2, damping }, { 3, key }, { 4, mix } });
}

// Swing Arm shapes: 0 sine, 1 triangle, 2 saw, 3 square, 4 random steps. Sync 0 is off.
void lfo(Preset& p, int s, int shape, double rate, int sync, int retrig, double fadeMs, double phase = 0)
{
    // The first knob is the shape and the second the rate. A fade time above 0 lets the modulation
    // grow in, which the lead design uses for its late vibrato.
    fill(p, s, "tickleback", { { 0, shape }, { 1, rate }, { 2, sync }, { 3, retrig }, { 4, fadeMs }, { 5, phase } });
}

void sag(Preset& p, int s, double a, double d, double sustain, double r, double curve)
{
    // An envelope in a modulator slot, separate from the amp envelope that is set through amp().
    // It is type 2, the one modulator type that hasMovingRoute does not count as movement.
    fill(p, s, "slumpworks", { { 0, a }, { 1, d }, { 2, sustain }, { 3, r }, { 4, curve } });
}

void wobble(Preset& p, int s, double rate, double smooth, int sync, double spread)
{
    fill(p, s, "dicemold", { { 0, rate }, { 1, smooth }, { 2, sync }, { 3, spread } });
}

// Four Step rate indices: 0 4 bars, 1 2 bars, 2 1 bar, 3 1/2, 4 1/4, 5 1/8, 6 1/16, 7 1/32, 8 1/4T ...
void stairs(Preset& p, int s, double a, double b, double c, double d, int rate, double glide)
{
    // The first four knobs are the step values and the glide is at index 5, so knob 0 is not a
    // speed here. enlarge picks knob 5 for this module when it modulates a modulator.
    fill(p, s, "stoophop", { { 0, a }, { 1, b }, { 2, c }, { 3, d }, { 4, rate }, { 5, glide } });
}

void chorus(Preset& p, int s, double rate, double depth, double width, double tone, double mix)
{
    fill(p, s, "wobblejar", { { 0, rate }, { 1, depth }, { 2, width }, { 3, tone }, { 4, mix } });
}

// Drip Delay sync indices: 0 off, 5 1/4, 6 1/8, 7 1/16, 9 1/4T, 10 1/8T, 11 1/16T.
void delay(Preset& p, int s, double timeMs, int sync, double feedback, double tone, double wobbleAmount, double mix)
{
    // With a sync index above 0, finish() works with a fixed 500 ms per repeat and ignores timeMs;
    // with 0 it uses timeMs itself. The mix is the last knob, as in the other effect helpers.
    fill(p, s, "dripple",
         { { 0, timeMs }, { 1, sync }, { 2, feedback }, { 3, tone }, { 4, wobbleAmount }, { 5, mix } });
}

void cave(Preset& p, int s, double size, double decayMs, double damping, double mix)
{
    fill(p, s, "cavepudding", { { 0, size }, { 1, decayMs }, { 2, damping }, { 3, mix } });
}

// Stores the amp envelope as global settings, the times rounded like knobs. The precision is
// picked from the raw value and still fits, because decimalsFor already allows for rounding
// carries: 9.97 becomes 10 with no decimals.
void amp(Preset& p, double a, double d, double s, double r)
{
    p.param("amp_a", roundedValue(a), decimalsFor(a));
    p.param("amp_d", roundedValue(d), decimalsFor(d));
    p.param("amp_s", s, 2);
    p.param("amp_r", roundedValue(r), decimalsFor(r));
}

// Mode 0, polyphonic, and a glide of 0 are left unwritten. Tags and descriptions read them back
// with a fallback of 0, so a missing setting and a zero mean the same thing.
void voiceMode(Preset& p, int mode, double glideMs = 0)
{
    if (mode != 0)
        p.param("mode", mode, 0);
    if (glideMs > 0)
        p.param("glide", glideMs, 0);
}

// Clears the default rack: the designs place every module they use.
void clearRack(Preset& p)
{
    // Blanks the slots that the default rack fills: 0, 4, 6 and 9. It also marks them as touched,
    // so a slot that the design does not fill again gets its "put ... blank" line; without that
    // the default module would stay in the preset.
    for (int s = 0; s < 12; ++s)
        if (defaultTypes[s] != 0)
            p.put(s, "blank");
}

// ------------------------------------------------------------------------------------------------
// Sequencer patterns.

const std::vector<std::vector<int>> scales = {
    { 0, 3, 5, 7, 10 },       // minor pentatonic
    { 0, 2, 3, 5, 7, 8, 10 }, // natural minor
    { 0, 2, 3, 5, 7, 9, 10 }, // dorian
    { 0, 1, 3, 5, 7, 8, 10 }, // phrygian
    { 0, 2, 4, 7, 9 },        // major pentatonic
    { 0, 2, 4, 5, 7, 9, 11 }, // major
    { 0, 2, 4, 5, 7, 9, 10 }, // mixolydian
};

// Turns a scale degree into semitones, where degrees may be negative or run past one octave. The
// scale must not be empty.
int scaleNote(const std::vector<int>& scale, int degree)
{
    const int n = (int) scale.size();
    // Division in C++ rounds towards zero, so negative degrees need their own rounding down. In a
    // five-note scale degree -1 gives octave -1 and index 4, so the minor pentatonic yields 10 -
    // 12 = -2. Degree -5 gives octave -1 and index 0, which is -12.
    int octave = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
    const int index = degree - octave * n;
    return scale[(size_t) index] + 12 * octave;
}

// A bass line: the root on the strong steps, octave jumps and scale tones between, a few rests.
void bassLine(Rand& r, Pattern& pat, int length, bool slides)
{
    // One scale serves the whole line. It is drawn first, so the notes of all steps belong
    // together.
    const auto& scale = r.pick(scales);
    pat.steps.clear();
    pat.pitches.clear();
    for (int i = 0; i < length; ++i)
    {
        int pitch = 0;
        char c = 'n';
        // The first of every four steps is the root four times in five, and otherwise a scale tone
        // at most two degrees away. The steps between take the octave with a chance of 0.3 or
        // range from three degrees below to five above.
        if (i % 4 == 0)
            pitch = r.chance(0.8) ? 0 : scaleNote(scale, r.irange(-2, 2));
        else if (r.chance(0.3))
            pitch = 12;
        else
            pitch = scaleNote(scale, r.irange(-3, 5));
        // A rest can fall only between the strong steps, and an accent only on them, so the pulse
        // stays audible in a sparse line.
        if (i % 4 != 0 && r.chance(0.18))
            c = '.';
        else if (i % 4 == 0 && r.chance(0.6))
            c = 'a';
        // A slide is folded into the letter: 'a' becomes 'b' and 'n' becomes 's'. Rests are left
        // alone, and the slide draw is skipped when slides are off.
        if (c != '.' && slides && r.chance(0.2))
            c = c == 'a' ? 'b' : 's';
        pat.steps += c;
        pat.pitches.push_back(std::clamp(pitch, -24, 24));
    }
    // The line opens with an accent without a slide, even if the loop gave step 0 another letter.
    // This needs a length of at least 1.
    pat.steps[0] = 'a';
}

// A melodic line: a four-step motif repeated with one note moved each time.
void motifLine(Rand& r, Pattern& pat, int length, bool slides)
{
    const auto& scale = r.pick(scales);
    int motif[4];
    for (int& m : motif)
        m = r.irange(0, 6);
    // The first motif note is set to the root after the draws, and the later changes touch
    // positions 1 to 3 only. Each group of four therefore starts on the root or, later on, an
    // octave above it.
    motif[0] = 0;
    pat.steps.clear();
    pat.pitches.clear();
    for (int i = 0; i < length; ++i)
    {
        // One note is redrawn at the start of each new group of four. Changes stay in the motif,
        // so the fourth group can differ from the first in up to three notes, but from its
        // neighbour in one at most.
        if (i % 4 == 0 && i > 0)
            motif[r.irange(1, 3)] = r.irange(-2, 8);
        // From the ninth step on, a note may jump up an octave. Degree 8 of a pentatonic scale is
        // already 19 semitones, so with the jump it would be 31; the clamp below brings it back to
        // 24.
        const int pitch = scaleNote(scale, motif[i % 4]) + (i >= 8 && r.chance(0.15) ? 12 : 0);
        char c = 'n';
        if (i % 4 == 0)
            c = 'a';
        else if (r.chance(0.12))
            c = '.';
        if (c != '.' && slides && r.chance(0.15))
            c = c == 'a' ? 'b' : 's';
        pat.steps += c;
        pat.pitches.push_back(std::clamp(pitch, -24, 24));
    }
}

// An arpeggio pattern: the arpeggiator picks the notes; the steps add octaves and accents.
void arpSteps(Rand& r, Pattern& pat, int length)
{
    pat.steps.clear();
    pat.pitches.clear();
    // One style holds for the whole pattern. The first three are fixed by the step position and
    // take no draws for the pitch; the last one moves about a quarter of the steps an octave up or
    // down.
    const int style = r.irange(0, 3);
    for (int i = 0; i < length; ++i)
    {
        int pitch = 0;
        switch (style)
        {
            case 0: pitch = 0; break;                         // plain
            case 1: pitch = (i / 4) % 2 == 1 ? 12 : 0; break; // octave every other bar of four
            case 2: pitch = i >= length / 2 ? 12 : 0; break;  // second half up
            default: pitch = r.chance(0.25) ? (r.chance(0.5) ? 12 : -12) : 0; break;
        }
        char c = i % 4 == 0 ? 'a' : 'n';
        // Rests fall only between the accented steps. The pitch is pushed all the same, so both
        // lists keep the same length.
        if (i % 4 != 0 && r.chance(0.1))
            c = '.';
        pat.steps += c;
        pat.pitches.push_back(pitch);
    }
}

// Turns the preset into a self-playing sequence. The arp field keeps its 0, which is how the tags
// and the writer tell it from an arpeggio.
void sequence(Preset& p, Rand& r, int length, int rate, double gate, double swing, bool slides, bool melodic)
{
    p.sequenced = true;
    p.pattern.rate = rate;
    p.pattern.gate = gate;
    p.pattern.swing = swing;
    if (melodic)
        motifLine(r, p.pattern, length, slides);
    else
        bassLine(r, p.pattern, length, slides);
}

void arpeggio(Preset& p, Rand& r, int length, int rate, double gate, int mode)
{
    p.sequenced = true;
    p.pattern.rate = rate;
    p.pattern.gate = gate;
    // Swing is used for about three patterns in ten. It is drawn before the steps, so changing its
    // chance or range can alter the pattern that follows.
    p.pattern.swing = r.chance(0.3) ? r.range(0.1, 0.35) : 0.0;
    // The mode must be above 0. With 0 the writer would leave out the arpeggiator line and the tag
    // would become SEQ.
    p.pattern.arp = mode;
    arpSteps(r, p.pattern, length);
}

// ------------------------------------------------------------------------------------------------
// Sound design per category. Each design fills the rack, the amp envelope and the voice mode; the
// level trim, the tail limits and the tags are worked out afterwards from the result.

struct Design
{
    // May hold several wordings separated by '|'. main splits the text there and picks one, so the
    // character cannot be part of a wording.
    std::string about;
    std::string audition;
};

// A source with a bright, harmonic-rich wave for basses and leads.
void richSource(Preset& p, Rand& r, int s, int octave, double level)
{
    switch (r.irange(0, 3))
    {
        case 0:
            saw(p, s, octave, r.chance(0.6) ? 0 : r.range(30, 60), r.chance(0.3) ? 2 : 1, r.range(5, 15), 0, level);
            break;
        case 1:
            glass(p, s, r.chance(0.5) ? 3 : 7, r.range(0, 70), r.irange(0, 2), r.range(0, 40), octave, 1, level);
            break;
        case 2:
            cog(p, s, r.chance(0.5) ? 1 : 4, r.range(40, 75), r.range(20, 60), r.expRange(200, 2000), octave, level);
            break;
        default:
            saw(p, s, octave, r.range(45, 55), 1, 10, 0, level);
            // Near the square shape the width at knob 1 matters, so it is set here, after saw()
            // has reset it to its default.
            p.set(s, 1, r.range(20, 50));
            break;
    }
}

Design designBass(Preset& p, Rand& r)
{
    clearRack(p);
    const int kind = r.irange(0, 4);
    Design d;
    // The two draws make 55 percent monophonic and split the rest evenly between legato and
    // polyphonic, about 22.5 percent each. Only legato gets a glide time.
    const int mode = r.chance(0.55) ? 1 : (r.chance(0.5) ? 2 : 0);
    voiceMode(p, mode, mode == 2 ? r.range(30, 120) : 0);
    // A cutoff for the dark kinds. The thump and the plucked string draw a higher one in their own
    // branch, because their attack is in the overtones that a low cutoff would remove.
    double cutoff = r.expRange(180, 1400);
    switch (kind)
    {
        case 0: // sub and saw
            saw(p, 0, -2, r.chance(0.5) ? 0 : 50, 1, 10, r.range(40, 80), 65);
            d.about = "a saw with a sine below it, squeezed by the ladder|a saw and a sine sub squeezed through a wet "
                      "ladder|the classic: saw over sine, the ladder closing on every note";
            break;
        case 1: // phase-modulated thump
            cog(p, 0, r.chance(0.6) ? 1 : 0, r.range(45, 85), r.range(0, 40), r.expRange(120, 600), -2, 80);
            d.about = "a two-cog thump whose index dies away as the note sits|a bright two-cog attack that sinks into "
                      "a round sine|a phase-bent punch that softens as it holds";
            cutoff = r.expRange(600, 2500);
            break;
        case 2: // glass growl
            glass(p, 0, 7, r.range(10, 80), r.irange(0, 1), r.range(10, 50), -2, 1, 70);
            saw(p, 1, -2, 0, 1, 10, r.range(30, 60), 25);
            d.about = "the growl table over a quiet saw, pushed through a damp ladder|a growling table with a saw "
                      "underneath, all of it kept low|a snarl from the glass table, tamed by the ladder";
            break;
        case 3: // square and sub
            saw(p, 0, -2, 50, 1, 10, r.range(30, 70), 65);
            // Sets the pulse width after saw(), because the helper leaves that knob at its
            // default.
            p.set(0, 1, r.range(25, 50));
            d.about = "a hollow square with a sub, round and short|a hollow pulse and its sub, tight enough for fast "
                      "lines|a square with a sine under it, wooden and short";
            break;
        default: // plucked bass string
            wire(p, 0, 0, r.range(30, 60), r.range(40, 80), r.range(20, 60), r.expRange(800, 3000), -2, 80);
            d.about = "a thick string plucked low, a wooden body round it|a fat string thumbed low in a wooden box|a "
                      "plucked bass string with a dull, woody thud";
            cutoff = r.expRange(800, 3000);
            break;
    }
    if (r.chance(0.7))
        ladder(p, 4, cutoff, r.range(5, 55), r.chance(0.3) ? r.range(3, 12) : 0, r.range(20, 60));
    else
        valve(p, 4, cutoff, r.range(10, 50), 0, r.range(20, 60), r.chance(0.3) ? r.range(3, 10) : 0);
    // The filter envelope.
    sag(p, 6, 0, r.expRange(80, 500), r.range(0, 30), r.expRange(60, 250), r.range(0, 60));
    // The envelope in slot 6 opens the filter on each note. Knob 0 is the cutoff in both filters
    // that can be in slot 4, so the cable fits either choice, but it has to come after the filter
    // is placed.
    p.route(mod1, 4, 0, r.range(0.15, 0.4));
    if (r.chance(0.35))
        kettle(p, r.range(8, 22), r.range(-20, 20), r.expRange(2500, 12000), r.range(40, 90));
    if (r.chance(0.3))
        p.route(velocity, 4, 0, r.range(0.05, 0.15));
    if (r.chance(0.15))
        chorus(p, 9, r.range(0.2, 0.8), r.range(20, 40), 60, 6000, r.range(15, 30));
    amp(p, r.range(0.5, 3), r.expRange(200, 900), r.range(0.5, 0.9), r.expRange(40, 180));
    d.audition = "low notes, short and detached";
    return d;
}

Design designLead(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    const int mode = r.chance(0.4) ? 1 : (r.chance(0.5) ? 2 : 0);
    // Glide is given to both single-voice modes here, while the bass design keeps it for legato.
    voiceMode(p, mode, mode != 0 ? r.range(20, 150) : 0);
    switch (r.irange(0, 3))
    {
        case 0:
            saw(p, 0, 0, 0, r.irange(2, 4), r.range(8, 22), 0, 60);
            d.about = "stacked saws with a slow vibrato that grows in|a thick unison saw that blooms into vibrato|saws "
                      "in a heap, singing once the vibrato arrives";
            break;
        case 1:
            saw(p, 0, 0, 50, 1, 10, 0, 55);
            p.set(0, 1, r.range(15, 45));
            saw(p, 1, 0, 0, 1, 10, 0, 35, r.range(4, 12));
            d.about = "a narrow square leaning on a detuned saw|a thin pulse and a saw pulling against it|a reedy "
                      "square with a saw a few cents off";
            break;
        case 2:
            glass(p, 0, r.irange(1, 3), r.range(20, 80), 2, r.range(20, 70), 0, 2, 65);
            d.about = "a synced glass wave that sings and bites|a glass wave read fast and restarted, all teeth|a "
                      "synced table that cuts through anything";
            break;
        default:
            // The decay of 10000 ms keeps the index up while a note is held, so the tone does not
            // soften as it does in the keys and plucks.
            cog(p, 0, r.chance(0.5) ? 4 : 7, r.range(40, 70), r.range(30, 70), 10000, 0, 70);
            d.about = "a two-cog whistle roughened by its own feedback|a whistling two-cog with feedback grit|a "
                      "gear-driven whistle with a rough edge";
            break;
    }
    const double cutoff = r.expRange(1500, 7000);
    if (r.chance(0.5))
        valve(p, 4, cutoff, r.range(15, 45), 0, r.range(40, 80), r.chance(0.3) ? r.range(3, 9) : 0);
    else
        ladder(p, 4, cutoff, r.range(10, 50), r.chance(0.3) ? r.range(3, 9) : 0, r.range(40, 80));
    // Starts with each note and fades in over 300 to 1200 ms. Together with the small pitch depth
    // below, the note begins straight and gains its vibrato later.
    lfo(p, 6, 0, r.range(4.5, 6.5), 0, 1, r.expRange(300, 1200));
    p.route(mod1, pitchDest, r.range(0.008, 0.02));
    if (r.chance(0.4))
        kettle(p, r.range(8, 20), r.range(-10, 10), r.expRange(4000, 14000), r.range(40, 80));
    // Echo and chorus share slot 9, so a lead gets one or the other. The echo is synced with index
    // 6 or 10, and the 350 ms then plays no part in the tail estimate.
    if (r.chance(0.6))
        delay(p, 9, 350, r.chance(0.5) ? 6 : 10, r.range(20, 40), r.range(40, 70), r.range(10, 30), r.range(15, 25));
    else
        chorus(p, 9, r.range(0.3, 1), r.range(30, 60), 80, 8000, r.range(20, 35));
    if (r.chance(0.35))
        cave(p, 10, r.range(30, 60), r.expRange(1200, 2500), 50, r.range(12, 22));
    amp(p, r.range(1, 12), r.expRange(300, 1500), r.range(0.6, 0.9), r.expRange(120, 400));
    d.audition = "a single line in the middle of the keyboard";
    return d;
}

Design designKeys(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    // Each branch sets its own amp envelope, unlike the other melodic designs, because an organ
    // holds its level while struck keys die away. The filter code below reads the sustain that was
    // set here.
    switch (r.irange(0, 3))
    {
        case 0: // tine piano
            cog(p, 0, 1, r.range(20, 45), 0, r.expRange(400, 1500), 0, 65);
            cog(p, 1, r.chance(0.5) ? 9 : 12, r.range(10, 30), 0, r.expRange(60, 200), 0, 18);
            amp(p, r.range(0.5, 2), r.expRange(1500, 3500), r.range(0.15, 0.4), r.expRange(250, 600));
            d.about = "a tine piano: a bell-like strike that settles into a round tone|an electric piano of struck "
                      "tines|tines and a hammer, bright at the strike and mellow after";
            break;
        case 1: // organ
            glass(p, 0, 4, r.range(0, 100), 0, 0, 0, 1, 60);
            glass(p, 1, 4, r.range(0, 100), 0, 0, 1, 1, 25);
            amp(p, r.range(2, 8), 300, 1.0, r.expRange(60, 150));
            // The tremolo takes slot 6 and the mod1 cable. That is why the filter envelope further
            // down uses slot 7 and mod2, so the two cannot collide.
            lfo(p, 6, 0, r.range(5, 7), 0, 0, 0);
            p.route(mod1, volumeDest, r.range(0.05, 0.15));
            d.about = "drawbars through a rattling tremolo|an organ of glass drawbars, its tremolo rattling|a chapel "
                      "organ with a wobbling volume";
            break;
        case 2: // clavinet-ish string
            wire(p, 0, 0, r.range(40, 70), r.range(60, 90), r.range(10, 40), r.expRange(1200, 3000), 0, 75);
            amp(p, 0.5, r.expRange(800, 2000), r.range(0.25, 0.45), r.expRange(80, 200));
            d.about = "a stiff plucked string with a snappy body|a clavier of taut strings, snappy and nasal|a funky "
                      "plucked string with a tight box";
            break;
        default: // soft electric keys
            saw(p, 0, 0, 100, 1, 10, r.range(10, 40), 65);
            cog(p, 1, 4, r.range(20, 40), 0, r.expRange(150, 500), 0, 25);
            amp(p, r.range(1, 4), r.expRange(1200, 3000), r.range(0.3, 0.55), r.expRange(200, 500));
            d.about = "a triangle with a little struck overtone on top|a soft triangle key with a bell-like tick|a "
                      "gentle electric key with a glassy overtone";
            break;
    }
    valve(p, 4, r.expRange(2000, 8000), r.range(5, 25), 0, 70, 0);
    // Skips the filter envelope for the organ, whose sustain is 1.0. The other three kinds stay at
    // 0.55 or below and get it. The amp envelope must already be set, otherwise the fallback of
    // 0.8 would let the envelope in.
    if (p.paramValue("amp_s", 0.8) < 0.9)
    {
        sag(p, 7, 0, r.expRange(300, 1200), r.range(0, 30), 300, 30);
        p.route(mod2, 4, 0, r.range(0.1, 0.25));
    }
    p.route(velocity, 4, 0, r.range(0.1, 0.25));
    if (r.chance(0.6))
        chorus(p, 9, r.range(0.3, 1.2), r.range(30, 60), 80, 7000, r.range(20, 40));
    if (r.chance(0.4))
        cave(p, 10, r.range(20, 50), r.expRange(800, 2000), 50, r.range(10, 20));
    d.audition = "chords in the middle, with some velocity";
    return d;
}

Design designPluck(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    switch (r.irange(0, 3))
    {
        case 0:
            wire(p, 0, 0, r.range(20, 60), r.range(40, 90), r.range(10, 60), r.expRange(700, 2200), 0, 80);
            d.about = "a plucked string that rings out and fades|a string plucked and left to ring|a bright pick on a "
                      "wire that fades to nothing";
            break;
        case 1:
            saw(p, 0, 0, r.chance(0.5) ? 0 : 50, r.chance(0.4) ? 2 : 1, r.range(5, 15), 0, 65);
            d.about = "a saw snapped shut by a quick filter envelope|a saw blip, the filter slammed shut at once|a "
                      "short saw pluck with a snapping filter";
            break;
        case 2:
            cog(p, 0, r.irange(1, 4), r.range(40, 80), r.range(0, 30), r.expRange(80, 300), 0, 70);
            d.about = "a two-cog plink, its index gone in a moment|a metallic plink that turns to a sine at once|a "
                      "tiny two-cog pluck, bright for an instant";
            break;
        default:
            glass(p, 0, r.irange(0, 5), r.range(0, 60), 0, 0, 0, 1, 65);
            d.about = "a glass wave tapped once|a glass table struck lightly and left|a short tap on a glass wave";
            break;
    }
    valve(p, 4, r.expRange(500, 2000), r.range(15, 45), 0, 70, 0);
    // Sustain 0 closes the filter again while the key is still down. With the amp sustain of at
    // most 0.1 set below, the note dies away even when it is held.
    sag(p, 6, 0, r.expRange(120, 500), 0, r.expRange(100, 300), r.range(-60, 20));
    p.route(mod1, 4, 0, r.range(0.25, 0.45));
    p.route(velocity, 4, 0, r.range(0.05, 0.15));
    if (r.chance(0.6))
        delay(p, 9, 300, r.chance(0.5) ? 6 : 10, r.range(25, 45), r.range(40, 70), r.range(5, 25), r.range(15, 28));
    if (r.chance(0.4))
        cave(p, 10, r.range(20, 50), r.expRange(800, 2000), 50, r.range(10, 20));
    amp(p, 0.5, r.expRange(450, 1400), r.range(0, 0.1), r.expRange(150, 450));
    d.audition = "short notes and broken chords";
    return d;
}

Design designPad(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    // Raises the voice count, since long releases leave many notes sounding under the next chord.
    p.param("voices", 12, 0);
    switch (r.irange(0, 3))
    {
        case 0:
            saw(p, 0, 0, 0, r.irange(3, 5), r.range(12, 28), 0, 50);
            saw(p, 1, -1, 100, 1, 10, 0, 25);
            d.about = "a wall of detuned saws that swells in slowly|detuned saws rising like a slow tide|a wide saw "
                      "ensemble that takes its time";
            break;
        case 1:
            glass(p, 0, r.irange(0, 5), r.range(10, 60), 1, r.range(0, 40), 0, r.irange(2, 4), 55);
            glass(p, 1, r.irange(0, 5), r.range(20, 90), 0, 0, 1, 1, 20);
            d.about = "two glass tables drifting through their waves|glass waves morphing slowly against each "
                      "other|two tables drifting, never quite the same twice";
            break;
        case 2:
            wire(p, 0, 1, r.range(20, 60), r.range(30, 60), r.range(30, 70), 6000, 0, 70);
            saw(p, 1, -1, 100, 2, 10, 0, 20);
            d.about = "a bowed string with a soft triangle under it|a bowed wire over a soft triangle bed|strings "
                      "bowed slowly, a triangle holding them up";
            break;
        default:
            saw(p, 0, 0, 100, r.irange(2, 3), r.range(10, 20), 0, 45);
            hiss(p, 1, r.range(30, 60), 0, 0, r.range(50, 90), 25);
            d.about = "a breathy choir: a triangle and tuned air|voices of tuned breath over a triangle|an airy choir "
                      "that breathes in and out";
            break;
    }
    valve(p, 4, r.expRange(700, 3500), r.range(10, 35), 0, 50, 0);
    lfo(p, 6, r.chance(0.7) ? 0 : 1, r.expRange(0.08, 0.5), 0, 0, 0);
    p.route(mod1, 4, 0, r.range(0.05, 0.14));
    // Knob 1 is the table position only in this module, so the cable is added only when it is
    // there. In the saw it would move the width, and in the wire the damping.
    if (p.is(0, "mothpane"))
        p.route(mod1, 0, 1, r.range(0.15, 0.35));
    if (r.chance(0.5))
    {
        wobble(p, 7, r.expRange(0.2, 1.5), 90, 0, 100);
        // Knob 3 differs by source: fine tuning in the saw, warp amount in the glass table and
        // body in the wire. The depth is kept small so that it stays a gentle drift in each case.
        p.route(mod2, 0, 3, r.range(0.02, 0.06));
    }
    chorus(p, 9, r.range(0.2, 0.6), r.range(40, 70), 90, 7000, r.range(25, 45));
    cave(p, 10, r.range(50, 85), r.expRange(2000, 4000), r.range(30, 60), r.range(20, 35));
    amp(p, r.expRange(300, 1800), r.expRange(1000, 3000), r.range(0.7, 0.9), r.expRange(900, 2200));
    d.audition = "slow chords held long";
    return d;
}

Design designTexture(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    p.param("voices", 12, 0);
    switch (r.irange(0, 3))
    {
        case 0:
            hiss(p, 0, r.range(20, 70), r.range(0, 40), r.irange(-12, 12), r.range(60, 100), 60);
            // This branch puts a comb in slot 4 where the others use a filter. The cables below
            // test for it, because knobs 1 and 2 mean something else in the comb.
            comb(p, 4, r.irange(-12, 12), r.range(50, 85), r.range(20, 60), 100, r.range(50, 90));
            d.about = "noise ringing in a tuned comb that will not sit still|tuned noise in a restless comb|a comb of "
                      "noise that hums and shifts";
            break;
        case 1:
            glass(p, 0, r.irange(0, 7), 50, r.irange(0, 2), r.range(20, 60), -1, r.irange(2, 5), 60);
            valve(p, 4, r.expRange(600, 3000), r.range(20, 50), r.irange(0, 1), 40, 0);
            d.about = "a glass drone wandering through its table|a low glass drone that wanders on its own|a slowly "
                      "turning drone from the glass table";
            break;
        case 2:
            // Excite 2 is the blown wire, which finish() lifts by 8 dB.
            wire(p, 0, 2, r.range(20, 60), r.range(30, 70), r.range(40, 80), 8000, -1, 70);
            valve(p, 4, r.expRange(800, 4000), r.range(20, 50), r.chance(0.5) ? 1 : 0, 40, 0);
            d.about =
                "wind blown across a slack wire|a breath across a loose wire, hollow and cold|wind in the rigging";
            break;
        default:
            saw(p, 0, -1, r.range(0, 100), r.irange(3, 6), r.range(20, 40), r.range(0, 40), 45);
            hiss(p, 1, r.range(0, 50), r.range(20, 60), 0, 0, 20);
            ladder(p, 4, r.expRange(300, 1500), r.range(30, 70), 0, 30);
            d.about = "a rumbling saw cluster with crackle in the cracks|a dark cluster of saws and crackle|low saws "
                      "grinding with dust in them";
            break;
    }
    wobble(p, 6, r.expRange(0.1, 0.8), r.range(70, 100), 0, 100);
    lfo(p, 7, r.irange(0, 2), r.expRange(0.05, 0.3), 0, 0, 0);
    // In the comb knob 1 is the feedback, so the second modulator goes to the damping at knob 2
    // and leaves the feedback where the design set it. In the filters knob 1 is the resonance,
    // which may move.
    if (p.is(4, "combwallop"))
    {
        p.route(mod1, 4, 0, r.range(0.05, 0.15));
        p.route(mod2, 4, 2, r.range(0.1, 0.3));
    }
    else
    {
        p.route(mod1, 4, 0, r.range(0.08, 0.2));
        p.route(mod2, 4, 1, r.range(0.1, 0.25));
    }
    if (p.is(0, "mothpane"))
        p.route(mod2, 0, 1, r.range(0.2, 0.45));
    // A very shallow cable to the pitch, far below the 0.3 and more used for sirens in the
    // effects, so that the drone drifts without leaving its note.
    p.route(mod1, pitchDest, r.range(0.003, 0.01));
    if (r.chance(0.5))
        delay(p, 9, r.expRange(300, 800), 0, r.range(25, 45), r.range(30, 60), r.range(30, 70), r.range(15, 30));
    else
        chorus(p, 9, r.range(0.1, 0.4), r.range(50, 90), 100, 6000, r.range(30, 50));
    cave(p, 10, r.range(60, 100), r.expRange(2500, 4500), r.range(30, 70), r.range(25, 40));
    amp(p, r.expRange(400, 2000), 2000, r.range(0.85, 1.0), r.expRange(1200, 2500));
    d.audition = "one low note held, then another";
    return d;
}

Design designFx(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    // In each branch the modulator in slot 6 carries the effect: four send it to the pitch and the
    // comb branch sends it to the tuning. The branches also choose the filter; the echo, reverb
    // and amp envelope are shared below.
    switch (r.irange(0, 4))
    {
        case 0: // siren
            saw(p, 0, 0, r.chance(0.5) ? 100 : 0, 1, 10, 0, 55);
            lfo(p, 6, r.irange(0, 2), r.expRange(0.3, 3), 0, 1, 0);
            p.route(mod1, pitchDest, r.range(0.3, 0.8));
            valve(p, 4, r.expRange(1000, 4000), 30, 0, 80, 0);
            d.about = "a siren sweeping up and down an octave or more|a wailing siren, its pitch swinging wide|a "
                      "swooping alarm";
            break;
        case 1: // sample-and-hold computer
            cog(p, 0, r.irange(2, 9), r.range(40, 90), r.range(20, 70), 10000, 0, 65);
            wobble(p, 6, r.expRange(4, 14), 0, 0, 100);
            p.route(mod1, pitchDest, r.range(0.2, 0.6));
            p.route(mod1, 0, 1, r.range(0.2, 0.4));
            valve(p, 4, r.expRange(1500, 5000), 40, 1, 60, 0);
            d.about = "a computer thinking aloud in random steps|random pitches from a busy old computer|a "
                      "sample-and-hold babble";
            break;
        case 2: // stair laser
            glass(p, 0, r.irange(0, 7), r.range(0, 100), 2, r.range(40, 90), 0, 1, 60);
            // The first step is fixed at 100 and the other three are drawn, so the pattern has one
            // known extreme. The rate index is 5 to 7, and the glide blurs the jumps between
            // steps.
            stairs(p, 6, 100, r.range(-100, 100), r.range(-100, 100), r.range(-100, 100), r.irange(5, 7),
                   r.range(0, 60));
            p.route(mod1, pitchDest, r.range(0.3, 0.9));
            p.route(mod1, 0, 3, r.range(0.2, 0.5));
            ladder(p, 4, r.expRange(1200, 5000), r.range(30, 60), 0, 70);
            d.about = "a laser that hops between four wrong notes|a four-step laser, never on the right note|stepping "
                      "laser blips";
            break;
        case 3: // noise wind with comb
            hiss(p, 0, r.range(40, 90), r.range(30, 80), r.irange(-12, 12), r.range(40, 100), 60);
            comb(p, 4, r.irange(-24, 24), r.range(-85, 85), r.range(10, 50), r.range(0, 100), 70);
            lfo(p, 6, r.irange(0, 4), r.expRange(0.5, 6), 0, 1, 0);
            p.route(mod1, 4, 0, r.range(0.2, 0.5));
            d.about = "crackling air rattling through a moving comb|crackle and air through a sweeping comb|noise and "
                      "dust in a flanging comb";
            break;
        default: // falling bomb
            cog(p, 0, r.irange(0, 4), r.range(30, 70), r.range(0, 50), 2000, 1, 65);
            sag(p, 6, 0, r.expRange(1200, 2500), 0, 800, r.range(-50, 50));
            p.route(mod1, pitchDest, r.range(0.5, 1.0));
            // Uses the shaper slot in this branch already; the optional folder after the switch
            // looks for that.
            folder(p, r.range(30, 70), r.range(-40, 40), r.range(20, 80), r.range(50, 100));
            valve(p, 4, r.expRange(2000, 6000), 20, 0, 60, 0);
            d.about = "a shell whistling down from two octaves up|a falling bomb, folded and whistling|a dive from "
                      "high up, folding as it falls";
            break;
    }
    // Adds a folder only if slot 3 is still empty, so the falling sound keeps its own settings.
    // The chance is drawn before the slot is tested, which keeps the later draws in step.
    if (r.chance(0.5) && p.type[3] == 0)
        folder(p, r.range(20, 60), r.range(-50, 50), r.range(20, 80), r.range(40, 80));
    delay(p, 9, r.expRange(150, 600), 0, r.range(30, 55), r.range(20, 60), r.range(40, 100), r.range(20, 35));
    if (r.chance(0.5))
        cave(p, 10, r.range(40, 90), r.expRange(1500, 3500), r.range(20, 60), r.range(15, 30));
    amp(p, r.range(1, 50), r.expRange(800, 3000), r.range(0.6, 1.0), r.expRange(300, 1200));
    d.audition = "one note held for a while";
    return d;
}

Design designPerc(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    switch (r.irange(0, 4))
    {
        case 0: // kick
            cog(p, 0, 1, r.range(10, 35), 0, r.expRange(20, 60), -2, 90);
            // Falls within 40 to 120 ms to a sustain of 0. Sent to the pitch at a depth of at
            // least 0.6, it makes the drop at the start of the kick.
            sag(p, 6, 0, r.expRange(40, 120), 0, 60, -50);
            p.route(mod1, pitchDest, r.range(0.6, 1.0));
            valve(p, 4, r.expRange(800, 3000), 10, 0, 0, 0);
            amp(p, 0.5, r.expRange(250, 500), 0, r.expRange(100, 250));
            d.about = "a kick: a sine dropping fast, with a click|a round kick, its pitch dropping at once|a thumping "
                      "kick with a short click";
            break;
        case 1: // snare
            cog(p, 0, 1, 30, 0, 40, -1, 45);
            hiss(p, 1, r.range(50, 80), 0, 0, 0, 75);
            // Mode 1 is the band-pass, which earns 4 dB in finish(). As there is no low-pass in
            // the rack, makeTags also calls this sound BRIGHT.
            valve(p, 4, r.expRange(1500, 4000), 10, 1, 0, 0);
            sag(p, 6, 0, 60, 0, 60, -50);
            p.route(mod1, pitchDest, r.range(0.15, 0.4));
            amp(p, 0.5, r.expRange(200, 400), 0, r.expRange(100, 250));
            d.about = "a snare: a struck skin and a burst of noise|a snare of skin and hiss|a tight snare with a noisy "
                      "rattle";
            break;
        case 2: // hat
            hiss(p, 0, r.range(70, 100), r.range(0, 30), 0, 0, 90);
            // Mode 2 is the high-pass, which takes the low part out of the noise. It is not
            // counted as a low-pass, so the BRIGHT tag follows from that too.
            valve(p, 4, r.expRange(5000, 9000), r.range(10, 40), 2, 0, 0);
            amp(p, 0.5, r.expRange(150, 450), 0, r.expRange(100, 250));
            d.about = "a hat: bright noise cut short|a closed hat, bright and tiny|a short burst of high noise";
            break;
        case 3: // tom or conga
            wire(p, 0, 0, r.range(50, 80), r.range(20, 50), r.range(50, 90), r.expRange(200, 600), -1, 85);
            sag(p, 6, 0, r.expRange(60, 150), 0, 60, -40);
            p.route(mod1, pitchDest, r.range(0.1, 0.3));
            valve(p, 4, r.expRange(1000, 4000), 20, 0, 50, 0);
            amp(p, 0.5, r.expRange(300, 700), 0, r.expRange(150, 300));
            d.about =
                "a hand drum: a damped skin with a bend|a hand drum that bends as it is struck|a damped skin, slapped";
            break;
        default: // woodblock or metal tick: the band sits on the strike's clang, which follows the key
            cog(p, 0, r.chance(0.5) ? 6 : 2, r.range(50, 85), 0, r.expRange(60, 200), 1, 80);
            valve(p, 4, r.expRange(500, 1200), r.range(30, 50), 1, 100, 0);
            amp(p, 0.5, r.expRange(300, 600), 0, r.expRange(100, 250));
            d.about = "a knock on hollow wood, high and dry|a woodblock knock|a dry, hollow tick";
            break;
    }
    // Harder hits are louder, on top of whatever the branch does. The cable goes to the volume, so
    // it works for all five kinds without knowing the source.
    p.route(velocity, volumeDest, r.range(0.2, 0.4));
    if (r.chance(0.3))
        kettle(p, r.range(6, 18), 0, r.expRange(3000, 12000), r.range(40, 80));
    if (r.chance(0.35))
        cave(p, 9, r.range(10, 40), r.expRange(400, 1200), 50, r.range(10, 20));
    d.audition = "single hits at different velocities";
    return d;
}

Design designBell(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    // Indices into the ratio list above cog(): 1.41, 2.5, 2.76 and 3.5. None of them is a whole
    // number, so the partials fall between the harmonics and sound like metal.
    const std::vector<int> clangs = { 2, 5, 6, 8 };
    switch (r.irange(0, 3))
    {
        case 0:
            cog(p, 0, r.pick(clangs), r.range(35, 70), r.range(0, 20), r.expRange(800, 3000), 0, 60);
            cog(p, 1, 1, r.range(10, 30), 0, 2000, 1, 20);
            d.about = "an inharmonic two-cog strike that mellows as it rings|a clanging two-cog strike that rings out "
                      "pure|an out-of-tune gear rung like a bell";
            break;
        case 1:
            glass(p, 0, 6, r.range(0, 100), 0, 0, 0, 1, 55);
            cog(p, 1, r.pick(clangs), r.range(30, 60), 0, r.expRange(400, 1500), 1, 25);
            d.about = "the bell table with a clanging overtone|the glass bell table and a clang above it|a glassy bell "
                      "with a metallic partial";
            break;
        case 2:
            cog(p, 0, r.pick(clangs), r.range(50, 85), r.range(10, 40), r.expRange(300, 1500), -1, 55);
            // The comb goes into slot 5 because the low-pass after the switch is placed in slot 4
            // and would replace it. Its tuning is drawn from 7, 12 and 19.
            comb(p, 5, r.pick(std::vector<int>{ 7, 12, 19 }), r.range(50, 80), r.range(20, 50), 100, 40);
            d.about = "struck metal ringing through a tuned comb|metal struck and resonating in a tuned comb|a hit on "
                      "a girder, ringing in its teeth";
            break;
        default:
            wire(p, 0, 0, r.range(0, 20), r.range(60, 100), 0, r.expRange(2000, 5000), 1, 60);
            cog(p, 1, r.pick(clangs), r.range(30, 60), 0, r.expRange(500, 2000), 0, 30);
            d.about = "a bare wire with a metallic partial, like a plucked cable|a plucked cable with a clanging "
                      "partial|a taut wire ringing like a bridge";
            break;
    }
    valve(p, 4, r.expRange(3000, 9000), r.range(5, 25), 0, 60, 0);
    // Knob 1 is the index in the two-cog, the position in the glass table and the damping in the
    // wire. Velocity therefore changes the tone in each of the four kinds, though not in the same
    // way.
    p.route(velocity, 0, 1, r.range(0.1, 0.25));
    if (r.chance(0.4))
    {
        lfo(p, 6, 0, r.range(3, 6), 0, 1, r.expRange(200, 800));
        p.route(mod1, volumeDest, r.range(0.05, 0.12));
    }
    cave(p, 9, r.range(40, 80), r.expRange(2000, 4000), r.range(30, 60), r.range(20, 35));
    amp(p, r.range(0.5, 3), r.expRange(2000, 5000), r.range(0, 0.15), r.expRange(1200, 2500));
    d.audition = "single notes high up, left to ring";
    return d;
}

Design designSequence(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    const int mode = r.chance(0.5) ? 1 : 0;
    voiceMode(p, mode);
    // Decides the octave, the description and the kind of line together. The flag is handed to
    // sequence() below, so that the text and the notes agree.
    const bool melodic = r.chance(0.5);
    if (melodic)
    {
        richSource(p, r, 0, 0, 65);
        d.about = "a looping melody that plays itself from one held key|a melody that turns on itself; hold a key|a "
                  "little tune on a loop; hold a key";
    }
    else
    {
        richSource(p, r, 0, -1, 65);
        d.about = "a bass line that runs on its own; hold a key to choose its root|a bass line that walks on its own; "
                  "hold a key|a running bass sequence; the key you hold is its root";
    }
    const double cutoff = r.expRange(400, 2500);
    if (r.chance(0.5))
        ladder(p, 4, cutoff, r.range(20, 65), r.chance(0.3) ? r.range(3, 9) : 0, 50);
    else
        valve(p, 4, cutoff, r.range(20, 55), 0, 50, 0);
    sag(p, 6, 0, r.expRange(80, 300), r.range(0, 20), 80, 20);
    p.route(mod1, 4, 0, r.range(0.2, 0.4));
    if (r.chance(0.5))
    {
        // The sync index is 2 or 3, so this slow filter movement follows the tempo.
        lfo(p, 7, r.irange(0, 1), 0.2, r.chance(0.5) ? 2 : 3, 0, 0);
        p.route(mod2, 4, 0, r.range(0.05, 0.15));
    }
    // The repeated entries weight the choice: three patterns in five have 16 steps, and three in
    // five use rate 3.
    const int length = r.pick(std::vector<int>{ 8, 12, 16, 16, 16 });
    const int rate = r.pick(std::vector<int>{ 3, 3, 3, 1, 4 });
    // Slides are allowed only in the monophonic mode, where one note can run into the next. The
    // rack is already complete here, and the pattern draws come from the same stream.
    sequence(p, r, length, rate, r.range(0.35, 0.75), r.chance(0.4) ? r.range(0.15, 0.5) : 0.0, mode == 1, melodic);
    if (r.chance(0.5))
        delay(p, 9, 375, r.chance(0.5) ? 6 : 10, r.range(20, 40), r.range(40, 70), r.range(5, 25), r.range(12, 25));
    amp(p, r.range(0.5, 3), r.expRange(150, 500), r.range(0.2, 0.6), r.expRange(60, 200));
    d.audition = "hold one key";
    return d;
}

Design designArp(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    switch (r.irange(0, 3))
    {
        case 0: cog(p, 0, r.irange(1, 4), r.range(30, 60), 0, r.expRange(100, 400), 0, 65); break;
        case 1: saw(p, 0, 0, r.range(0, 60), r.chance(0.5) ? 2 : 1, 10, 0, 60); break;
        case 2: wire(p, 0, 0, r.range(20, 50), r.range(50, 90), 30, r.expRange(400, 1200), 0, 80); break;
        default: glass(p, 0, r.irange(0, 6), r.range(0, 80), 0, 0, 0, 1, 60); break;
    }
    valve(p, 4, r.expRange(800, 3000), r.range(15, 45), 0, 60, 0);
    sag(p, 6, 0, r.expRange(100, 300), 0, 100, 0);
    p.route(mod1, 4, 0, r.range(0.15, 0.35));
    // Modes 1 to 5, with upwards and up-and-down listed twice. The same number is passed to the
    // arpeggiator and used to pick the wording below, so the two must stay in the same order.
    const int mode = r.pick(std::vector<int>{ 1, 2, 2, 3, 4, 4, 5 });
    const int length = r.pick(std::vector<int>{ 8, 16, 16 });
    const int rate = r.pick(std::vector<int>{ 3, 3, 4, 1, 2 });
    arpeggio(p, r, length, rate, r.range(0.3, 0.7), mode);
    // Indexed by mode. Entry 0 stands for no arpeggiator and is not reached from the list of modes
    // above; it is there to keep the other indices in line.
    static const char* const orders[] = { "",          "in the order played", "upwards",
                                          "downwards", "up and down",         "in random order" };
    d.about = std::string("the held chord broken ") + orders[mode];
    if (r.chance(0.6))
        delay(p, 9, 375, r.chance(0.5) ? 6 : 10, r.range(25, 45), r.range(40, 70), r.range(5, 20), r.range(15, 28));
    if (r.chance(0.4))
        cave(p, 10, r.range(30, 60), r.expRange(1200, 2500), 50, r.range(12, 22));
    amp(p, 0.5, r.expRange(150, 500), r.range(0.1, 0.4), r.expRange(100, 250));
    d.audition = "hold a chord of three or four notes";
    return d;
}

Design designMad(Preset& p, Rand& r)
{
    clearRack(p);
    Design d;
    // Any source pair, any filters, modulators wired to everything: bounded by the level and tail rules.
    const char* const sources[] = { "grubwell", "mothpane", "sprockle", "twangery", "sootbin" };
    const int nSources = r.irange(1, 3);
    for (int s = 0; s < nSources; ++s)
    {
        const char* id = sources[r.irange(0, 4)];
        p.put(s, id);
        const auto* sp = p.spec(s);
        // Goes through the knobs of whichever source was drawn but leaves out the last one, the
        // level, which is set afterwards. Knobs are told apart by their spec names, so renaming
        // one in the specs would send it to the free draw at the end.
        for (int k = 0; k < sp->knobCount - 1; ++k)
        {
            const auto& ks = sp->knobs[k];
            if (std::string(ks.name) == "Octave")
                p.set(s, k, r.irange(-1, 1));
            else if (std::string(ks.name) == "Unison")
                p.set(s, k, r.irange(1, 3));
            else if (std::string(ks.name) == "Decay" && ks.max > 10000)
                p.set(s, k, r.expRange(500, 4000));
            else if (std::string(ks.name) == "Excite")
                p.set(s, k, r.irange(0, 2));
            else
                p.set(s, k, velt::knobPhysical(ks, r.uni()));
        }
        // Shares a level of 60 among the sources: one gets 60, two get 30 each and three get 20
        // each. Adding sources does not raise the total.
        p.set(s, sp->knobCount - 1, 60.0 / nSources);
    }
    if (r.chance(0.5))
        folder(p, r.range(20, 80), r.range(-80, 80), r.range(0, 100), r.range(40, 100));
    else
        kettle(p, r.range(10, 30), r.range(-60, 60), r.expRange(2000, 12000), r.range(40, 100));
    switch (r.irange(0, 3))
    {
        case 0: ladder(p, 4, r.expRange(400, 4000), r.range(30, 80), r.range(0, 12), 50); break;
        case 1: valve(p, 4, r.expRange(400, 5000), r.range(30, 80), r.irange(0, 3), 50, r.range(0, 12)); break;
        case 2: vowel(p, 4, r.range(0, 4), r.range(60, 180), r.range(40, 90), 100); break;
        default:
            comb(p, 4, r.irange(-12, 12), r.range(-80, 80), r.range(10, 60), r.range(0, 100), r.range(40, 80));
            break;
    }
    if (r.chance(0.5))
        vowel(p, 5, r.range(0, 4), r.range(70, 150), r.range(30, 70), r.range(40, 80));
    lfo(p, 6, r.irange(0, 4), r.expRange(0.3, 8), 0, r.irange(0, 1), 0);
    wobble(p, 7, r.expRange(1, 10), r.range(0, 100), 0, r.range(0, 100));
    stairs(p, 8, r.range(-100, 100), r.range(-100, 100), r.range(-100, 100), r.range(-100, 100), r.irange(4, 7),
           r.range(0, 80));
    p.route(mod1, 4, 0, r.range(-0.3, 0.3));
    // Knob 1 depends on the filter drawn above: resonance in the ladder and valve, size in the
    // vowel filter and feedback in the comb.
    p.route(mod2, 4, 1, r.range(0.1, 0.3));
    // One of five fixed amounts is scaled by a random factor from 0.3 to 1.0, so the steps of slot
    // 8 move the pitch by different spans, sometimes downwards.
    p.route(mod3, pitchDest, r.pick(std::vector<double>{ 7.0 / 12.0, 0.5, 1.0, 0.25, -0.5 }) * r.range(0.3, 1.0));
    p.route(mod2, 3, 0, r.range(-0.3, 0.3));
    // One modulator changes another: the LFO in slot 6 moves the rate of the random modulator in
    // slot 7.
    p.route(mod1, 7, 0, r.range(0.1, 0.4));
    if (r.chance(0.5))
        p.route(randomSrc, 0, 1, r.range(0.1, 0.5));
    if (r.chance(0.4))
    {
        arpeggio(p, r, 16, r.irange(2, 4), r.range(0.2, 0.9), r.irange(1, 5));
        d.about = "a chord thrown down a flight of stairs; hold a chord";
        d.audition = "hold a chord";
    }
    else
    {
        d.about = "everything patched to everything; it settles when you let go";
        d.audition = "one note, held";
    }
    delay(p, 9, r.expRange(80, 700), 0, r.range(20, 50), r.range(10, 90), r.range(0, 100), r.range(15, 35));
    if (r.chance(0.6))
        chorus(p, 10, r.range(0.5, 5), r.range(40, 100), 100, 6000, r.range(20, 50));
    if (r.chance(0.5))
        cave(p, 11, r.range(20, 100), r.expRange(800, 3000), r.range(10, 80), r.range(15, 30));
    amp(p, r.range(0.5, 40), r.expRange(300, 2500), r.range(0.3, 1.0), r.expRange(200, 1000));
    return d;
}

// Maps the category text from the batch table to its design. Names must match exactly, and one
// that is not listed here ends up as a "Mad" design without a message. "Init" does not get this
// far, because main writes that preset as fixed text.
Design designFor(const std::string& category, Preset& p, Rand& r)
{
    if (category == "Bass")
        return designBass(p, r);
    if (category == "Leads")
        return designLead(p, r);
    if (category == "Keys")
        return designKeys(p, r);
    if (category == "Plucks")
        return designPluck(p, r);
    if (category == "Sequences")
        return designSequence(p, r);
    if (category == "Arps")
        return designArp(p, r);
    if (category == "Pads")
        return designPad(p, r);
    if (category == "Textures and drones")
        return designTexture(p, r);
    if (category == "FX")
        return designFx(p, r);
    if (category == "Percussion")
        return designPerc(p, r);
    if (category == "Bells and metal")
        return designBell(p, r);
    return designMad(p, r);
}

// The starting points of the first batch: one source, the filter and little else.
Design designWave(const std::string& category, Preset& p, Rand& r)
{
    // Runs the complete category design first and takes modules away afterwards. The design's own
    // rules and draws stay as they are, and only the rack becomes simpler.
    Design d = designFor(category, p, r);
    // Keep them plain: no second or third source, no shaper, no second effect.
    for (int s = 1; s < 3; ++s)
        if (p.type[s] != 0 && !(category == "Keys" || category == "Bells and metal"))
            p.put(s, "blank");
    if (p.type[3] != 0)
        p.put(3, "blank");
    p.put(11, "blank");
    // Cables are checked only when they are added, so removing modules can leave some that lead
    // nowhere. This pass drops them and keeps the order of the rest.
    std::vector<Route> kept;
    for (const auto& rt : p.routes)
    {
        // Unpacks the slot from the destination, for example 41 gives 40 / 8 = 5. Pitch and volume
        // lie above 96 and get -1, since they need no module.
        const int slot = rt.destination <= 96 ? (rt.destination - 1) / 8 : -1;
        // True for a cable whose modulator slot is empty. Sources 1 to 3 belong to slots 6 to 8;
        // velocity, wheel and the like have no slot and are not tested.
        const bool fromMod = rt.source >= mod1 && rt.source <= mod3 && p.type[6 + rt.source - 1] == 0;
        if ((slot < 0 || p.type[slot] != 0) && !fromMod)
            kept.push_back(rt);
    }
    p.routes = kept;
    return d;
}

// ------------------------------------------------------------------------------------------------
// Large racks: nine to twelve modules, ten to sixteen cables.

void enlarge(Preset& p, Rand& r)
{
    // The target counts the modules that the design has already placed. Twelve means that each
    // slot is filled.
    const int targetModules = r.irange(9, 12);
    // Order in which empty slots are filled.
    std::vector<int> order = { 6, 7, 8, 9, 10, 11, 3, 5, 1, 2 };
    // A Fisher-Yates shuffle: each place swaps with itself or a later one, which gives every order
    // the same chance. It decides which bays stay empty when the target is below twelve.
    for (size_t i = 0; i < order.size(); ++i)
        std::swap(order[i], order[(size_t) r.irange((int) i, (int) order.size() - 1)]);
    for (int s : order)
    {
        if (p.moduleCount() >= targetModules)
            break;
        // Modules from the design are kept; only free slots are filled.
        if (p.type[s] != 0)
            continue;
        switch (s)
        {
            case 1:
            case 2:
                // Added sources stay quiet, at a level of 8 to 20 against about 45 and more for a
                // typical main source, so they colour the sound without taking it over.
                if (r.chance(0.5))
                    glass(p, s, r.irange(0, 6), r.range(0, 80), 0, 0, 1, 1, r.range(10, 20));
                else
                    hiss(p, s, r.range(30, 70), 0, 0, r.range(40, 90), r.range(8, 15));
                break;
            // Drive stays between 3 and 9, below the 12 from which isDirty and flavour count the
            // kettle as hard driven. A large rack therefore does not turn dirty through this
            // filler alone.
            case 3: kettle(p, r.range(3, 9), r.range(-10, 10), r.expRange(6000, 16000), r.range(20, 50)); break;
            case 5:
                if (r.chance(0.5))
                    valve(p, 5, r.expRange(40, 120), 10, 2, 0, 0);
                else
                    vowel(p, 5, r.range(0, 4), r.range(80, 130), r.range(30, 60), r.range(20, 40));
                break;
            case 6:
            case 7:
            case 8:
                switch (r.irange(0, 2))
                {
                    case 0: lfo(p, s, r.irange(0, 1), r.expRange(0.1, 2), 0, 1, r.expRange(100, 1000)); break;
                    case 1: wobble(p, s, r.expRange(0.2, 3), r.range(50, 100), 0, 100); break;
                    default: stairs(p, s, 100, 0, 50, -50, r.irange(3, 5), r.range(40, 90)); break;
                }
                break;
            case 9: chorus(p, 9, r.range(0.2, 1), r.range(30, 60), 80, 7000, r.range(15, 30)); break;
            case 10:
                delay(p, 10, 375, r.chance(0.5) ? 6 : 10, r.range(20, 35), r.range(40, 60), 20, r.range(10, 20));
                break;
            default:
                // Looks for a reverb in the other two effect slots, because a second one would
                // blur the sound and add to the tail. The fillers for slots 9 and 10 do not place
                // a reverb, so the shuffled order makes no difference here.
                if (p.is(9, "cavepudding") || p.is(10, "cavepudding"))
                    chorus(p, 11, r.range(0.2, 1), r.range(30, 60), 80, 7000, r.range(15, 30));
                else
                    cave(p, 11, r.range(30, 70), r.expRange(1200, 2500), 50, r.range(10, 20));
                break;
        }
    }

    // Cables: first the ones that make musical sense, then gentle extras, until the target.
    const int targetRoutes = r.irange(10, 16);
    // A cable that could be added, with the range for its depth. A slot of -1 means the pitch and
    // -2 the volume, and the knob is then not used.
    struct Candidate
    {
        int source;
        int slot;
        int knob; // -1 pitch, -2 volume
        double lo, hi;
    };
    // The list may name modules that are not in the rack. route() refuses those, so no check is
    // needed here; knob 7 of slot 0, for instance, exists only for sources with eight knobs.
    std::vector<Candidate> candidates = {
        { velocity, 4, 0, 0.05, 0.15 }, { keySrc, 4, 0, 0.05, 0.12 },    { wheel, 4, 0, 0.2, 0.4 },
        { aftertouch, 4, 1, 0.1, 0.3 }, { wheel, -1, 0, 0.02, 0.05 },    { aftertouch, -2, 0, 0.1, 0.25 },
        { velocity, 0, 7, 0.05, 0.15 }, { randomSrc, 0, 3, 0.02, 0.06 }, { wheel, 5, 0, 0.1, 0.3 },
        { velocity, 5, 0, 0.05, 0.1 },  { keySrc, 5, 0, 0.05, 0.1 },     { randomSrc, 1, 3, 0.02, 0.06 },
    };
    // Offers cables from the modulators that are really in the rack. An empty slot would give a
    // cable from a source that does nothing.
    for (int m = 0; m < 3; ++m)
    {
        if (p.type[6 + m] == 0)
            continue;
        const int src = mod1 + m;
        candidates.push_back({ src, 4, 0, 0.04, 0.12 });
        candidates.push_back({ src, 1, 1, 0.1, 0.3 });
        candidates.push_back({ src, 2, 3, 0.1, 0.3 });
        candidates.push_back({ src, 5, 0, 0.05, 0.15 });
        candidates.push_back({ src, 3, 3, 0.1, 0.25 });
        candidates.push_back({ src, 0, 3, 0.01, 0.04 });
        for (int other = 0; other < 3; ++other)
            if (other != m && p.type[6 + other] != 0)
                candidates.push_back({ src, 6 + other, p.type[6 + other] == 4 ? 5 : 0, 0.05, 0.2 });
    }
    for (int fx = 9; fx < 12; ++fx)
    {
        const auto* sp = p.spec(fx);
        if (sp != nullptr)
        {
            // The helpers set the mix as the last knob of each effect, so knobCount - 1 reaches it
            // without asking which effect it is. The wheel and aftertouch then open up the
            // effects.
            candidates.push_back({ wheel, fx, sp->knobCount - 1, 0.15, 0.35 });
            candidates.push_back({ aftertouch, fx, sp->knobCount - 1, 0.1, 0.3 });
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i)
        std::swap(candidates[i], candidates[(size_t) r.irange((int) i, (int) candidates.size() - 1)]);
    for (const auto& c : candidates)
    {
        if ((int) p.routes.size() >= targetRoutes)
            break;
        // The depth is drawn before it is known whether the cable will be accepted. A refused
        // cable uses up its draw like any other, and the loop goes on until the target is met or
        // the candidates run out.
        const double depth = r.range(c.lo, c.hi);
        if (c.slot == -1)
            p.route(c.source, pitchDest, depth);
        else if (c.slot == -2)
            p.route(c.source, volumeDest, depth);
        else
            p.route(c.source, c.slot, c.knob, depth);
    }
}

// ------------------------------------------------------------------------------------------------
// Level trim, tail limits and tags.

double sourceLevelSum(const Preset& p)
{
    double sum = 0.0;
    for (int s = 0; s < 3; ++s)
    {
        const auto* sp = p.spec(s);
        if (sp == nullptr)
            continue;
        // The last knob of each source is its level in percent, here turned into a factor. Using
        // knobCount - 1 covers the different knob counts of the five sources.
        double level = p.get(s, sp->knobCount - 1) / 100.0;
        if (p.is(s, "grubwell"))
            level *= 1.0 + 0.8 * p.get(s, 6) / 100.0; // the sub adds to the peak
        sum += level;
    }
    return sum;
}

// The rack as it plays: with the factory on-switches only the sources sound.
Preset playing(const Preset& p)
{
    // Works on a copy, so the real preset keeps its modules and still writes them out. Emptying
    // the types is enough, because the rules that read the copy ask for the module type before
    // they look at a knob.
    Preset q = p;
    if (q.insDefaults)
        for (int s = 3; s < 12; ++s)
            q.type[s] = 0;
    return q;
}

double lowpassCutoff(const Preset& p)
{
    // Stands for "no low-pass in the rack". makeTags compares against the same number, so the two
    // have to change together.
    double cutoff = 1e9;
    for (int s = 4; s < 6; ++s)
    {
        // With two low-passes the lower cutoff counts, since it decides how much treble is left.
        // Knob 0 is the cutoff in both modules.
        if (p.is(s, "sogbottom") || (p.is(s, "slurridge") && p.get(s, 2) == 0))
            cutoff = std::min(cutoff, p.get(s, 0));
    }
    return cutoff;
}

// Keeps the sound inside sane bounds: a tail that dies within about eight seconds of the release,
// and a level trim that brings every preset near the same loudness.
void finish(Preset& p)
{
    double release = p.paramValue("amp_r", 250.0);
    // Estimates how long the sound goes on after the key is released, in milliseconds, starting
    // with the amp release. The effect tails are added to it one after another.
    double tail = 1.75 * release;
    for (int fx = 9; fx < 12; ++fx)
    {
        if (p.is(fx, "cavepudding"))
        {
            // The cave's decay is the time to fall 60 dB.
            const double maxDecay = 5000.0;
            if (p.get(fx, 1) > maxDecay)
                p.set(fx, 1, maxDecay);
            // The tail is counted down to 70 dB and not 60, so the decay time is stretched in
            // proportion: 3000 ms becomes 3500 ms.
            tail += p.get(fx, 1) * 70.0 / 60.0;
        }
        else if (p.is(fx, "dripple"))
        {
            // Feedback is capped at 60 percent before the calculation. This also keeps the loss
            // per repeat well above zero, so the division below stays finite.
            double fb = std::min(p.get(fx, 2), 60.0);
            p.set(fx, 2, fb);
            const double timeMs = p.get(fx, 1) > 0 ? 500.0 : p.get(fx, 0);
            // The loss per pass in decibels: 50 percent feedback gives about 6 dB, so 70 dB take
            // roughly 11.6 repeats. The floor of 1 keeps a feedback of 0 out of the logarithm.
            const double perRepeat = -20.0 * std::log10(std::max(fb, 1.0) / 100.0);
            double delayTail = timeMs * 70.0 / perRepeat;
            // Lowers the feedback in steps of 5 until the echo fits. A synced delay at 50 percent
            // starts at about 5800 ms; 45, 40 and 35 are still too long, and 30 gives about 3350
            // ms. The lower limit of 10 keeps the value positive for the logarithm.
            while (delayTail > 3500.0 && fb > 10.0)
            {
                fb -= 5.0;
                p.set(fx, 2, fb);
                delayTail = timeMs * 70.0 / (-20.0 * std::log10(fb / 100.0));
            }
            tail += delayTail;
        }
    }
    // Over the budget: shorten the cave first, then the release.
    const double budget = 9000.0;
    for (int fx = 9; fx < 12 && tail > budget; ++fx)
    {
        if (!p.is(fx, "cavepudding"))
            continue;
        const double decay = p.get(fx, 1);
        const double shorter = std::max(1500.0, decay - (tail - budget) * 60.0 / 70.0);
        p.set(fx, 1, shorter);
        // Reads the decay back from the knob, because set() rounds it. Subtracting the requested
        // value would let the estimate drift away from the preset.
        tail -= (decay - p.get(fx, 1)) * 70.0 / 60.0;
    }
    // Only what the reverb could not absorb comes off the release. The factor 1.75 is the one used
    // to count it, so an excess of 350 ms shortens the release by 200 ms.
    if (tail > budget)
    {
        release = std::max(200.0, release - (tail - budget) / 1.75);
        p.param("amp_r", roundedValue(release), decimalsFor(release));
    }

    // Level: the sum of the source levels against a target, plus what the filters and shapers add.
    const Preset sounding = playing(p);
    const double sum = sourceLevelSum(sounding);
    // A level sum of 0.8 gets +5 dB, and a sum of 1.0 about 1.9 dB less, so 3.1. An empty sum gets
    // 0, which keeps zero out of the logarithm.
    double trimDb = sum > 0.0 ? -20.0 * std::log10(sum / 0.8) + 5.0 : 0.0;
    for (int s = 0; s < 3; ++s)
        if (sounding.is(s, "twangery") && p.get(s, 0) == 2)
            trimDb += 8.0; // a blown wire is a breath, far below a pluck
    for (int s = 4; s < 6; ++s)
        if (sounding.is(s, "slurridge") && p.get(s, 2) == 1)
            trimDb += 4.0; // band-pass keeps a narrow slice
    // The limit of 0.2 catches plucks, percussion and bells, whose notes do not hold their level.
    if (p.paramValue("amp_s", 0.8) < 0.2)
        trimDb += 3.0; // a sound that dies away needs more level to carry
    // The trim ends up in "output", where matchLevel later finds it and corrects it if a
    // measurement exists. The sum of the rules can go past +6 dB, so it is clamped here.
    p.param("output", std::clamp(std::round(trimDb * 10.0) / 10.0, -12.0, 6.0), 1);
}

// Measured levels of the presets as the rules leave them (peak and held RMS of one note, or of
// the sequence, in dBFS, by program index), written by the shipped-preset test's level report.
struct Measured
{
    std::string name;
    double peakDb;
    double rmsDb;
};

// Reads the level report into a map from program index to levels. A file that cannot be opened
// gives an empty map, and the presets then keep the trim from finish().
std::map<int, Measured> readLevels(const std::string& path)
{
    std::map<int, Measured> levels;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;)
            w.push_back(t);
        // LEVEL <index> <name...> rms <dB> peak <dB> tail <dB>
        if (w.size() < 9 || w[0] != "LEVEL" || w[w.size() - 6] != "rms" || w[w.size() - 4] != "peak")
            continue;
        std::string name;
        // Joins the words between the index and "rms" with single spaces, to compare with the
        // preset's name later.
        for (size_t i = 2; i < w.size() - 6; ++i)
            name += (name.empty() ? "" : " ") + w[i];
        // Counted from the end, the peak is the third word and the RMS the fifth. They are stored
        // as peak first and then RMS, the order of the struct's fields.
        levels[std::stoi(w[1])] = { name, std::stod(w[w.size() - 3]), std::stod(w[w.size() - 5]) };
    }
    return levels;
}

// Loudness matching: moves the output trim so that a held note sits near -22 dBFS RMS without
// its peak passing -6 dBFS. The output gain comes after everything else, so the correction is exact.
void matchLevel(Preset& p, const Measured& m)
{
    // Sounds that are played as chords keep more headroom.
    const bool chordal = p.category == "Pads" || p.category == "Keys" || p.category == "Bells and metal" ||
                         p.category == "Textures and drones" || p.category == "Plucks";
    // Chordal sounds get limits 3 dB lower for both values, since several notes add up when they
    // are played together.
    const double peakLimit = chordal ? -9.0 : -6.0;
    const double rmsTarget = chordal ? -25.0 : -22.0;
    // The smaller correction wins, so both limits hold. With a peak of -10 and an RMS of -24 on a
    // single-note sound, the peak would allow 4 dB and the RMS asks for 2, so the gain is 2 dB.
    const double gain = std::min(peakLimit - m.peakDb, rmsTarget - m.rmsDb);
    // The gain is added to the trim that is already set, because the report measures the preset
    // with that trim applied.
    double trim = std::round((p.paramValue("output", 0.0) + gain) * 10.0) / 10.0;
    // Past the output's +6 dB the rest goes to the input gain in front of the modules.
    if (trim > 6.0)
    {
        // A wanted trim of 8.5 becomes 6 at the output and 2.5 at the input. The input share stops
        // at 12 dB, so a very quiet preset may stay below the target.
        const double input = std::min(12.0, std::round((trim - 6.0) * 10.0) / 10.0);
        p.param("input", input, 1);
        trim = 6.0;
    }
    p.param("output", std::max(trim, -30.0), 1);
}

bool hasMovingRoute(const Preset& p)
{
    for (const auto& rt : p.routes)
    {
        // A random value per note counts as movement without any modulator in the rack.
        if (rt.source == randomSrc)
            return true;
        if (rt.source >= mod1 && rt.source <= mod3)
        {
            const int slot = 6 + rt.source - mod1;
            // Types 1, 3 and 4 are the LFO, the random modulator and the stepper, which keep
            // moving while a note is held. Type 2 is the envelope and is left out; otherwise
            // almost each preset with a filter envelope would be called moving.
            if (p.type[slot] == 1 || p.type[slot] == 3 || p.type[slot] == 4)
                return true;
        }
    }
    return false;
}

bool isDirty(const Preset& p)
{
    // Strong drive counts only if enough of it is mixed in, so both knobs are tested. The folder
    // has the same rule with its own limit for the first knob.
    if (p.is(3, "kettlebane") && p.get(3, 0) >= 12.0 && p.get(3, 3) >= 40.0)
        return true;
    if (p.is(3, "creasemonger") && p.get(3, 0) >= 40.0 && p.get(3, 3) >= 40.0)
        return true;
    for (int s = 4; s < 6; ++s)
    {
        if (p.is(s, "sogbottom") && p.get(s, 2) >= 8.0)
            return true;
        if (p.is(s, "slurridge") && p.get(s, 4) >= 8.0)
            return true;
    }
    for (int s = 0; s < 3; ++s)
        if (p.is(s, "sootbin") && p.get(s, 1) >= 25.0)
            return true;
    return false;
}

bool isWet(const Preset& p)
{
    // Chorus is not counted, only reverb and echo. The mix sits at a different index in the two,
    // so the module is checked first.
    for (int fx = 9; fx < 12; ++fx)
    {
        if (p.is(fx, "cavepudding") && p.get(fx, 3) >= 18.0)
            return true;
        if (p.is(fx, "dripple") && p.get(fx, 5) >= 18.0)
            return true;
    }
    return false;
}

// The vowel filter and the comb shape the tone without a cutoff that lowpassCutoff could report.
// makeTags asks this before it takes a missing low-pass as a sign of a bright sound.
bool hasColourFilter(const Preset& p)
{
    for (int s = 4; s < 6; ++s)
        if (p.is(s, "gobmouth") || p.is(s, "combwallop"))
            return true;
    return false;
}

void makeTags(Preset& preset)
{
    // Judges the sounding rack, so modules that are switched off do not add tags. The result goes
    // into the real preset at the end.
    const Preset p = playing(preset);
    std::vector<std::string> tags;
    if (p.producer)
        tags.push_back("PRODUCER");
    const int mode = (int) p.paramValue("mode", 0);
    // Mode 1 is MONO, 2 is LEGATO and a missing or other value is POLY, so each preset gets
    // exactly one of the three.
    tags.push_back(mode == 1 ? "MONO" : mode == 2 ? "LEGATO" : "POLY");
    if (p.sequenced)
        tags.push_back(p.pattern.arp > 0 ? "ARP" : "SEQ");
    const double cutoff = lowpassCutoff(p);
    // Cutoffs between 1500 and 6000 get neither tag. The upper test leaves out 1e9, the value for
    // "no low-pass", because that case has its own conditions: no colour filter and not a bass.
    if (cutoff <= 1500.0)
        tags.push_back("DARK");
    else if (cutoff >= 6000.0 && cutoff < 1e9)
        tags.push_back("BRIGHT");
    else if (cutoff >= 1e9 && !hasColourFilter(p) && p.category != "Bass")
        tags.push_back("BRIGHT");
    if (isWet(p))
        tags.push_back("WET");
    // A sequence or arpeggio counts as moving by itself, even without a modulation cable.
    if (p.sequenced || hasMovingRoute(p))
        tags.push_back("MOVING");
    if (isDirty(p))
        tags.push_back("DIRTY");
    preset.tags = tags;
}

// ------------------------------------------------------------------------------------------------
// Writing.

std::string destinationText(int destination)
{
    if (destination == pitchDest)
        return "pitch";
    if (destination == volumeDest)
        return "volume";
    // Undoes the packing in route(): 33 gives 32, which is slot 4 and knob 0, written as "4.0".
    // Pitch and volume must be handled before this, as they would otherwise look like knobs of a
    // slot 12.
    const int d = destination - 1;
    return std::to_string(d / 8) + "." + std::to_string(d % 8);
}

std::string presetText(const Preset& p)
{
    std::ostringstream out;
    out << "[" << p.name << "]\n";
    out << "category: " << p.category << "\n";
    out << "tags:";
    for (const auto& t : p.tags)
        out << " " << t;
    out << "\n";
    out << "batch: " << p.batch << "\n";
    out << "about: " << p.about << "\n";
    if (!p.audition.empty())
        out << "audition: " << p.audition << "\n";
    // Written ahead of the rack lines. The modules of such a preset are still listed below it in
    // full.
    if (p.insDefaults)
        out << "ins: defaults\n";
    for (int s = 0; s < 12; ++s)
    {
        if (!p.touched[s])
            continue;
        if (p.type[s] == 0)
        {
            // A cleared slot needs a line only if the default rack has a module there. For other
            // slots empty is the normal state, and nothing is written.
            if (defaultTypes[s] != 0)
                out << "put " << s << " blank\n";
            continue;
        }
        out << "put " << s << " " << moduleIdOf(Preset::family(s), p.type[s]) << "\n";
        const auto* sp = p.spec(s);
        for (int k = 0; k < sp->knobCount; ++k)
        {
            const auto& ks = sp->knobs[k];
            const double v = p.get(s, k);
            // Knobs at their default are left out, since placing a module sets them anyway. The
            // comparison uses normalised values, so one tolerance fits knobs with very different
            // units, and the small slack absorbs the rounding of a converted default.
            if (std::fabs(velt::knobNormalised(ks, v) - ks.def) < 1e-4)
                continue;
            out << "knob " << s << " " << k << " "
                << (ks.curve == velt::knobCurve::stepped ? number(v, 0) : number(v, decimalsFor(v))) << "\n";
        }
    }
    // Cables are numbered in the order in which they were added, so a cable removed earlier leaves
    // no gap.
    for (size_t i = 0; i < p.routes.size(); ++i)
        out << "route " << i << " " << sourceNames[p.routes[i].source] << " "
            << destinationText(p.routes[i].destination) << " " << number(p.routes[i].depth, 3) << "\n";
    // The output trim is held back and written as the last line of the preset, after the pattern.
    // The other settings keep the order in which they were first made.
    std::string outputLine;
    for (const auto& prm : p.params)
    {
        const std::string line = "param " + prm.id + " " + number(prm.value, prm.decimals) + "\n";
        if (prm.id == "output")
            outputLine = line;
        else
            out << line;
    }
    if (p.sequenced)
    {
        out << "pattern " << number(p.pattern.gate, 2) << " " << number(p.pattern.swing, 2) << " " << p.pattern.steps;
        for (int pitch : p.pattern.pitches)
            out << " " << pitch;
        out << "\n";
        // The length is taken from the step letters, so it matches the pattern line above.
        out << "seq " << p.pattern.rate << " " << p.pattern.steps.size() << " 0\n";
        if (p.pattern.arp > 0)
            out << "param seq_arp " << p.pattern.arp << "\n";
    }
    out << outputLine;
    return out.str();
}

// ------------------------------------------------------------------------------------------------
// The batch table.

struct Block
{
    const char* category;
    int count;
};

// One output file. Its place in the table is part of the seed for its presets, and the blocks
// decide which category each position gets.
struct Batch
{
    const char* file;
    const char* batch;
    const char* comment;
    std::vector<Block> blocks;
    // Sends each preset of the file through enlarge() and adds a phrase about the filled bays to
    // the description.
    bool large = false;
    // Null for the factory's own batches. Otherwise the name goes into the description, and the
    // preset gets the PRODUCER tag.
    const char* producer = nullptr;
};

// The table is built on the first call and shared afterwards. Add new batches at the end:
// inserting one earlier shifts the file index of those behind it, which changes their seeds and
// thus their sounds. Changing a count shifts the positions of later blocks in the file and the
// program index of all later presets.
const std::vector<Batch>& batches()
{
    static const std::vector<Batch> table = {
        { "000-waves.presets",
          "waves",
          "the starting points.",
          { { "Init", 1 },
            { "Bass", 4 },
            { "Pads", 4 },
            { "Plucks", 3 },
            { "Leads", 3 },
            { "Bells and metal", 2 },
            { "Keys", 1 } } },
        { "001-presets-a.presets",
          "presets-a",
          "the first mixed set.",
          { { "Bass", 10 }, { "Leads", 9 }, { "Keys", 8 }, { "Plucks", 7 }, { "Sequences", 7 } } },
        { "002-presets-b.presets",
          "presets-b",
          "the second mixed set.",
          { { "Pads", 10 },
            { "Textures and drones", 8 },
            { "FX", 8 },
            { "Percussion", 8 },
            { "Bells and metal", 7 } } },
        { "003-arps.presets", "arps", "broken chords from the arpeggiator; hold a chord.", { { "Arps", 50 } } },
        { "004-seqs.presets", "seqs", "sequences that play themselves from one held key.", { { "Sequences", 50 } } },
        { "005-bass.presets", "bass", "basses.", { { "Bass", 50 } } },
        { "006-pads.presets", "pads", "pads.", { { "Pads", 50 } } },
        { "007-leads.presets", "leads", "leads.", { { "Leads", 50 } } },
        { "008-keys.presets", "keys", "keys.", { { "Keys", 49 } } },
        { "009-plucks.presets", "plucks", "plucks.", { { "Plucks", 50 } } },
        { "010-textures.presets", "textures", "textures and drones.", { { "Textures and drones", 50 } } },
        { "011-fx.presets", "fx", "effects and noises.", { { "FX", 50 } } },
        { "012-perc.presets", "perc", "percussion.", { { "Percussion", 50 } } },
        { "013-bass-2.presets", "bass-2", "more basses.", { { "Bass", 49 } } },
        { "014-pads-2.presets", "pads-2", "more pads.", { { "Pads", 50 } } },
        { "015-bigrack.presets",
          "bigrack",
          "large racks.",
          { { "Leads", 6 },
            { "Textures and drones", 5 },
            { "Bass", 5 },
            { "FX", 5 },
            { "Arps", 5 },
            { "Keys", 5 },
            { "Pads", 4 },
            { "Sequences", 4 } },
          true },
        { "016-mad.presets", "mad", "everything patched to everything.", { { "Mad", 50 } } },
        { "017-bigrack-2.presets",
          "bigrack-2",
          "large racks.",
          { { "Pads", 6 },
            { "Textures and drones", 6 },
            { "Arps", 6 },
            { "Leads", 5 },
            { "Sequences", 5 },
            { "Bass", 4 },
            { "FX", 4 },
            { "Keys", 3 } },
          true },
        { "018-bigrack-3.presets",
          "bigrack-3",
          "large racks.",
          { { "Textures and drones", 8 },
            { "Arps", 7 },
            { "Sequences", 6 },
            { "Bass", 5 },
            { "Pads", 4 },
            { "FX", 4 } },
          true },
        { "019-bigrack-4.presets",
          "bigrack-4",
          "large racks.",
          { { "Leads", 9 },
            { "Bass", 7 },
            { "Plucks", 7 },
            { "Keys", 6 },
            { "Percussion", 6 },
            { "Bells and metal", 5 } },
          true },
        { "020-bells.presets", "bells", "bells and metal.", { { "Bells and metal", 50 } } },
        { "021-leads-2.presets", "leads-2", "more leads.", { { "Leads", 50 } } },
        { "022-bigrack-5.presets",
          "bigrack-5",
          "large racks.",
          { { "Pads", 9 },
            { "Textures and drones", 8 },
            { "FX", 6 },
            { "Arps", 6 },
            { "Sequences", 5 },
            { "Leads", 3 },
            { "Keys", 1 } },
          true },
        { "023-seqs-2.presets", "seqs-2", "more sequences; hold a key.", { { "Sequences", 34 } } },
        { "024-arps-2.presets", "arps-2", "more arpeggios; hold a chord.", { { "Arps", 40 } } },
        { "025-textures-2.presets", "textures-2", "more textures and drones.", { { "Textures and drones", 40 } } },
        { "026-keys-2.presets", "keys-2", "more keys.", { { "Keys", 27 } } },
        { "027-plucks-2.presets", "plucks-2", "more plucks.", { { "Plucks", 30 } } },
        { "028-perc-2.presets", "perc-2", "more percussion.", { { "Percussion", 30 } } },
        { "029-fx-2.presets", "fx-2", "more effects and noises.", { { "FX", 30 } } },
        { "030-bigrack-6.presets",
          "bigrack-6",
          "large racks.",
          { { "Sequences", 6 },
            { "Arps", 6 },
            { "FX", 6 },
            { "Textures and drones", 5 },
            { "Bass", 5 },
            { "Pads", 4 },
            { "Leads", 3 } },
          true },
        { "031-bells-2.presets", "bells-2", "more bells and metal.", { { "Bells and metal", 29 } } },
        { "032-topup.presets", "topup", "a few more basses and keys.", { { "Bass", 10 }, { "Keys", 9 } } },
        { "033-hollis-v.presets",
          "hollis-v",
          "presets by Hollis V.",
          { { "Leads", 5 }, { "Bass", 2 }, { "Sequences", 2 }, { "Pads", 1 } },
          false,
          "Hollis V" },
        { "034-dunmore.presets",
          "dunmore",
          "presets by Dunmore.",
          { { "Bass", 5 },
            { "Leads", 4 },
            { "Pads", 3 },
            { "Textures and drones", 2 },
            { "Arps", 1 },
            { "Bells and metal", 1 },
            { "Plucks", 1 },
            { "Keys", 1 } },
          false,
          "Dunmore" },
    };
    return table;
}

// The two presets that exist as written.
const char* const initText = "[Init]\n"
                             "category: Init\n"
                             "tags: POLY\n"
                             "batch: waves\n"
                             "about: the default rack: one Saw Pit through the Slop Valve\n";

// Takes the first position of the sequence batch. The nine step letters, the nine pitches and the
// length in the "seq" line belong together and have to be changed together.
const char* const rubberHammerText = "[Rubber Hammer]\n"
                                     "category: Sequences\n"
                                     "tags: POLY SEQ DARK MOVING\n"
                                     "batch: seqs\n"
                                     "about: a bouncing mallet, nine steps with a limp swing; hold a key\n"
                                     "put 0 sprockle\n"
                                     "knob 0 0 2\n"
                                     "knob 0 1 40\n"
                                     "knob 0 3 350\n"
                                     "put 4 slurridge\n"
                                     "knob 4 0 3500\n"
                                     "knob 4 1 12\n"
                                     "put 9 blank\n"
                                     "route 0 ampenv 4.0 0.3\n"
                                     "param amp_a 1\n"
                                     "param amp_d 400\n"
                                     "param amp_s 0.0\n"
                                     "param amp_r 200\n"
                                     "pattern 0.5 0.45 annnnannn 0 5 7 5 12 0 3 7 10\n"
                                     "seq 3 9 0\n"
                                     "param output 2.1\n";

// Shared by the whole run and only ever grows, so a name is given out once across all the files.
// It starts with the two fixed presets, which do not go through makeName.
std::set<std::string> usedNames = { "Init", "Rubber Hammer" };

std::string makeName(Rand& r, const std::string& category)
{
    const auto& own = presetgen::wordsFor(category);
    const auto& shared = presetgen::sharedWords();
    // Tries random combinations until one is new. The first tries use only the category's own
    // words; shared adjectives may come in after 40 failures and shared nouns after 80, so names
    // stay typical for as long as possible.
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        const bool borrowAdjective = attempt > 40 && r.chance(0.5);
        const bool borrowNoun = attempt > 80 && r.chance(0.5);
        const auto& adjectives = borrowAdjective ? shared.adjectives : own.adjectives;
        const auto& nouns = borrowNoun ? shared.nouns : own.nouns;
        std::string name;
        // About one name in ten takes the form "X of the Y", with the second noun from the shared
        // list. The others are an adjective and a noun.
        const int form = r.irange(0, 9);
        if (form == 0)
            name = r.pick(nouns) + " of the " + r.pick(shared.nouns);
        else
            name = r.pick(adjectives) + " " + r.pick(nouns);
        // No word twice ("Hollow Hollow").
        const auto space = name.find(' ');
        // Compares the text before the first space with all that follows it. This catches a
        // doubled word and does not touch the "of the" form.
        if (space != std::string::npos && name.substr(0, space) == name.substr(space + 1))
            continue;
        // Inserting and testing are one step: second is false when the name is already taken, and
        // the loop then draws again.
        if (usedNames.insert(name).second)
            return name;
    }
    std::fprintf(stderr, "presetgen: ran out of names for %s\n", category.c_str());
    std::exit(1);
}

// A few words on what the rack adds to the design's own description, read from the rack itself.
std::string flavour(const Preset& preset)
{
    // Uses the rack as it sounds, so a switched-off effect is not mentioned.
    const Preset p = playing(preset);
    std::vector<std::string> words;
    const int mode = (int) p.paramValue("mode", 0);
    if (mode == 2 && p.paramValue("glide", 0) > 0)
        words.push_back("played legato with a glide");
    else if (mode == 1)
        words.push_back("one voice at a time");
    // The mix is not looked at here, unlike in isDirty, so a preset can have this phrase without
    // the DIRTY tag.
    if (p.is(3, "kettlebane") && p.get(3, 0) >= 12)
        words.push_back("boiled hard in the kettle");
    else if (p.is(3, "creasemonger") && p.get(3, 0) >= 40)
        words.push_back("folded over on itself");
    for (int s = 4; s < 6; ++s)
        if (p.is(s, "gobmouth"))
            words.push_back("mouthing its vowels");
    bool echo = false, cavern = false, chorused = false;
    // Collects the facts from the three effect slots first, so the wording below does not depend
    // on which slot holds which effect. The limit for the chorus is higher than for the other two.
    for (int fx = 9; fx < 12; ++fx)
    {
        echo = echo || (p.is(fx, "dripple") && p.get(fx, 5) >= 15);
        cavern = cavern || (p.is(fx, "cavepudding") && p.get(fx, 3) >= 15);
        chorused = chorused || (p.is(fx, "wobblejar") && p.get(fx, 4) >= 20);
    }
    if (echo && cavern)
        words.push_back("echoing down a cave");
    else if (echo)
        words.push_back("with a leaky tape echo");
    else if (cavern)
        words.push_back(p.get(9, 0) >= 60 || p.get(10, 0) >= 60 ? "in a big cave" : "in a small damp room");
    else if (chorused)
        words.push_back("shaken in the jam jar");
    if (p.large)
        words.push_back("with every bay filled; the wheel and aftertouch open it up");
    std::string text;
    // At most two phrases are used, and the earlier ones win. A large rack loses its phrase about
    // the bays when two others have been found. The result starts with ", " so that it can be
    // added straight to the description.
    for (size_t i = 0; i < words.size() && i < 2; ++i)
        text += (i == 0 ? ", " : " and ") + words[i];
    return text;
}

// The preset names of a batch file in file order; none when the file does not exist yet.
std::vector<std::string> readNames(const std::string& path)
{
    // Takes each line that is enclosed in square brackets and has at least one character between
    // them. The position in the list is the position in the file, which main relies on.
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 2 && line[0] == '[' && line.back() == ']')
            names.push_back(line.substr(1, line.size() - 2));
    return names;
}

// The producers' descriptions, one voice each.
std::string producerAbout(const char* producer, const Design& d, Rand& r)
{
    static const std::vector<std::string> hollis = { "my go-to", "from a late session", "built for the drop",
                                                     "straight off the record", "what I reach for first" };
    static const std::vector<std::string> dunmore = { "patched on a wet afternoon", "for slow tracks",
                                                      "a studio favourite", "made for the low end of a mix",
                                                      "one from the sketchbook" };
    // The first of the two lists is tied to one exact name, and any other producer gets the
    // second. A new producer needs a list and a test here.
    const auto& words = std::string(producer) == "Hollis V" ? hollis : dunmore;
    return std::string("By ") + producer + ": " + r.pick(words) + ", " + d.about;
}
} // namespace

int main(int argc, char** argv)
{
    // The second argument, the level report, is optional. Without it the presets keep the trim
    // worked out by finish().
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: presetgen <preset folder> [measured levels]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::map<int, Measured> levels = argc == 3 ? readLevels(argv[2]) : std::map<int, Measured>();
    // Shipped names never change: the names already in the folder's files are kept by position.
    std::vector<std::vector<std::string>> shippedNames;
    for (const Batch& batch : batches())
    {
        shippedNames.push_back(readNames(folder + "/" + batch.file));
        // Names are collected from all the files before the first one is written. This keeps a new
        // name from matching one in a later file, and it has to come first because the loop below
        // overwrites the files.
        usedNames.insert(shippedNames.back().begin(), shippedNames.back().end());
    }
    // The program index over all the files, also counting the two fixed presets. It is the key
    // into the measured levels, so each path through the loop has to raise it.
    int total = 0;
    for (size_t fileIndex = 0; fileIndex < batches().size(); ++fileIndex)
    {
        const Batch& batch = batches()[fileIndex];
        std::ostringstream file;
        file << "# Batch \"" << batch.batch << "\": " << batch.comment << "\n";
        int position = 0;
        for (const Block& block : batch.blocks)
        {
            for (int i = 0; i < block.count; ++i, ++position)
            {
                const std::string category = block.category;
                if (category == "Init")
                {
                    file << initText;
                    ++total;
                    continue;
                }
                // File 4 is the sequence batch. The fixed preset uses up position 0, so the
                // generated ones start at position 1.
                if (fileIndex == 4 && position == 0)
                {
                    file << rubberHammerText;
                    ++total;
                    continue;
                }
                // The file is in the upper half of the key and the position in the lower half, so
                // no two presets share a key. The third preset of the first file gets (1 << 32) |
                // 3.
                Rand r(((uint64_t) (fileIndex + 1) << 32) | (uint64_t) (position + 1));
                Preset p;
                p.category = category;
                p.batch = batch.batch;
                p.large = batch.large;
                p.producer = batch.producer != nullptr;
                Design d = fileIndex == 0 ? designWave(category, p, r) : designFor(category, p, r);
                // One starting point keeps the factory on-switches: the raw source plays and the
                // filter, envelope and effect wait in the rack, switched off.
                if (fileIndex == 0 && position == 12)
                {
                    p.insDefaults = true;
                    d.about = "the raw sources alone; the filter, vibrato and effect wait in the rack, switched off";
                }
                // Comes before the level and tail rules, because the added modules change both,
                // and before the tags for the same reason.
                if (p.large)
                    enlarge(p, r);
                finish(p);
                makeTags(p);
                // A name is made even when a shipped one replaces it on the next line. Positions
                // past the end of the old file keep the new name, which is how a batch can grow.
                p.name = makeName(r, category);
                if ((size_t) position < shippedNames[fileIndex].size())
                    p.name = shippedNames[fileIndex][(size_t) position];
                // The description: one of the design's wordings, drawn apart from the sound.
                {
                    // A stream of its own, with the file shifted by another amount and a fixed
                    // number mixed in. Adding a wording to a design therefore leaves the sounds
                    // and the generated names unchanged.
                    Rand words(((uint64_t) (fileIndex + 1) << 40) ^ (uint64_t) (position + 1) ^ (uint64_t) 0x5eed);
                    std::vector<std::string> wordings;
                    std::stringstream all(d.about);
                    for (std::string w; std::getline(all, w, '|');)
                        wordings.push_back(w);
                    d.about = words.pick(wordings);
                }
                // Added after a wording has been picked, since the text would otherwise be joined
                // to the last of the alternatives only. The producer's sentence is then built
                // around the result.
                d.about += flavour(p);
                p.about = p.producer ? producerAbout(batch.producer, d, r) : d.about;
                p.audition = d.audition;
                const auto measured = levels.find(total);
                // The report is used only if the name at this index still matches. After a change
                // to the table an old report could otherwise apply one preset's level to another.
                if (measured != levels.end() && measured->second.name == p.name)
                    matchLevel(p, measured->second);
                file << presetText(p);
                ++total;
            }
        }
        // The whole file is put together in memory and written in one go. Binary mode keeps the
        // line ends as plain newlines on each platform, so the output is the same everywhere.
        std::ofstream out(folder + "/" + batch.file, std::ios::binary);
        out << file.str();
        // A folder that does not exist or cannot be written to is noticed here. The run stops with
        // code 1, and files from earlier rounds of the loop stay as written.
        if (!out)
        {
            std::fprintf(stderr, "presetgen: cannot write %s/%s\n", folder.c_str(), batch.file);
            return 1;
        }
    }
    std::printf("presetgen: %d presets in %zu files\n", total, batches().size());
    return 0;
}
