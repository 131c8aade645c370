/*
 * Holds the geometry of the instrument's face in design units: where each frame element sits, and
 * which parts make up each module plate. The frame list is a flat run of named rectangles, while
 * plates are put together by PlateBuilder, which takes knob names and key labels from the module
 * specs and turns them into positioned, named parts. Both lists, and the table of loose pieces,
 * are built on the first call to their accessor and kept unchanged afterwards. The twelve bays in
 * the frame have the sizes that plateSize gives for their families, so the two must be changed
 * together.
 */
#include "tools/artgen/Geometry.h"
#include "engine/specs/ModuleSpecs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace artgen
{
// Bay names in frame order. The position in this array also indexes slotFamilies and the
// rectangles in buildFrame, so the three must keep the same order.
const char* const slotKeys[12] = { "slotSource1", "slotSource2", "slotSource3", "slotShaper",
                                   "slotFilter1", "slotFilter2", "slotMod1",    "slotMod2",
                                   "slotMod3",    "slotFx1",     "slotFx2",     "slotFx3" };
// Family of the bay at the same position in slotKeys. The values 0 to 4 index familyWords and
// sizeWords, so bay 5 (slotFilter2) has family 2, a filter on a Standard plate.
const int slotFamilies[12] = { 0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 4 };
const char* const familyWords[5] = { "source", "shaper", "filter", "modulator", "effect" };
// Size word by family. Families 1 and 2 share "Standard", which is why the blank plates are made
// for four sizes and not five.
const char* const sizeWords[5] = { "Wide", "Standard", "Standard", "Narrow", "Effect" };

// Joins words split at spaces and slashes, raising the first letter of each and lowering the rest:
// "LOW PASS" becomes "LowPass". Other characters, hyphens included, pass through without starting
// a new word, and a run of separators counts as one. An empty text gives an empty result.
std::string camel(const std::string& text)
{
    std::string out;
    bool start = true;
    for (char c : text)
    {
        if (c == ' ' || c == '/')
        {
            start = true;
            continue;
        }
        // The casts to unsigned char are needed because toupper and tolower have undefined
        // behaviour for negative values, which a plain char can hold.
        out += start ? (char) std::toupper((unsigned char) c) : (char) std::tolower((unsigned char) c);
        start = false;
    }
    return out;
}

Box plateSize(const std::string& sizeWord)
{
    if (sizeWord == "Wide")
        return { 0, 0, 229, 187 };
    if (sizeWord == "Narrow")
        return { 0, 0, 114, 196 };
    if (sizeWord == "Effect")
        return { 0, 0, 189, 196 };
    // "Standard" and any unknown word end up here, so a misspelt size word gives a 192 x 158 plate
    // and no error.
    return { 0, 0, 192, 158 };
}

namespace
{
// ------------------------------------------------------------------------------------------------
// The frame.

std::vector<FrameRect> buildFrame()
{
    std::vector<FrameRect> f;
    // Appends in call order. The caption and the cap name are optional; only the knobs pass a cap,
    // and it is one of the names listed in pieces().
    auto add = [&](const std::string& name, Box b, Kind k, const std::string& caption = {},
                   const std::string& cap = {}) { f.push_back({ name, b, k, caption, cap }); };

    // The twelve bays.
    const Box slots[12] = { { 310, 215, 229, 187 }, { 548, 215, 229, 187 }, { 783, 215, 229, 187 },
                            { 308, 411, 192, 158 }, { 514, 411, 192, 158 }, { 716, 411, 192, 158 },
                            { 300, 577, 114, 196 }, { 416, 577, 114, 196 }, { 542, 577, 114, 196 },
                            { 670, 577, 189, 196 }, { 862, 577, 189, 196 }, { 1058, 577, 189, 196 } };
    for (int i = 0; i < 12; ++i)
        add(slotKeys[i], slots[i], Kind::slot);

    // Voice block, right of the sources: the two frame sockets, the level and pitch knobs, the mode.
    add("knobInput", { 1032, 272, 38, 38 }, Kind::knob, "INPUT", "capVoice");
    add("knobOutput", { 1084, 272, 38, 38 }, Kind::knob, "OUTPUT", "capVoice");
    add("knobGlide", { 1148, 272, 38, 38 }, Kind::knob, "GLIDE", "capVoice");
    add("knobBend", { 1204, 272, 38, 38 }, Kind::knob, "BEND", "capVoice");
    add("knobVoices", { 1204, 340, 38, 38 }, Kind::knob, "VOICES", "capVoice");
    add("voicePolyLit", { 1030, 352, 46, 20 }, Kind::key, "POLY");
    add("voiceMonoLit", { 1080, 352, 46, 20 }, Kind::key, "MONO");
    add("voiceLegatoLit", { 1130, 352, 52, 20 }, Kind::key, "LEGATO");

    // Amp and filter routing block, right of the filters.
    add("routeSerialLit", { 926, 450, 62, 22 }, Kind::key, "SERIAL");
    add("routeParallelLit", { 926, 484, 62, 22 }, Kind::key, "PARALLEL");
    add("knobAttack", { 1008, 456, 36, 36 }, Kind::knob, "ATTACK", "capAmp");
    add("knobDecay", { 1059, 456, 36, 36 }, Kind::knob, "DECAY", "capAmp");
    add("knobSustain", { 1110, 456, 36, 36 }, Kind::knob, "SUSTAIN", "capAmp");
    add("knobRelease", { 1161, 456, 36, 36 }, Kind::knob, "RELEASE", "capAmp");
    add("knobVel", { 1216, 456, 36, 36 }, Kind::knob, "VEL", "capAmp");

    // Sequencer: its switches, rate and arpeggiator rows and knobs at the left of the top band ...
    add("seqOnLit", { 310, 30, 52, 22 }, Kind::key, "SEQ ON");
    add("seqLatchLit", { 368, 30, 52, 22 }, Kind::key, "LATCH");
    const char* rates[6] = { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
    // Keys are 40 wide at a pitch of 43, leaving a gap of 3. The sixth starts at 310 + 43 * 5 =
    // 525 and ends at 565, short of the first step column at 576. The names count from 1, so "1/4"
    // is seqRate1Lit.
    for (int i = 0; i < 6; ++i)
        add("seqRate" + std::to_string(i + 1) + "Lit", { 310.0 + 43 * i, 72, 40, 18 }, Kind::key, rates[i]);
    const char* arps[6] = { "OFF", "PLAYED", "UP", "DOWN", "UP-DN", "RANDOM" };
    for (int i = 0; i < 6; ++i)
        add("seqArp" + std::to_string(i + 1) + "Lit", { 310.0 + 43 * i, 110, 40, 18 }, Kind::key, arps[i]);
    add("knobSeqSteps", { 336, 148, 34, 34 }, Kind::knob, "STEPS", "capSeq");
    add("knobSeqSwing", { 420, 148, 34, 34 }, Kind::knob, "SWING", "capSeq");
    add("knobSeqGate", { 504, 148, 34, 34 }, Kind::knob, "GATE", "capSeq");

    // ... and sixteen step columns: lamp, fader, gate, accent and slide keys.
    for (int k = 1; k <= 16; ++k)
    {
        // The columns share one pitch of 43, so column 16 starts at 576 + 43 * 15 = 1221. The x
        // positions below are offsets from this edge, so moving the block means changing only this
        // line.
        const double x0 = 576 + 43 * (k - 1);
        const std::string n = std::to_string(k);
        add("seqLamp" + n + "Lit", { x0 + 15, 18, 13, 13 }, Kind::lamp, n);
        // The fader is drawn at mid-travel: its centre is 89 + 6 = 95, and the travel below runs
        // from 48 to 142 with its middle also at 95. Its 23 x 12 box is the size of the
        // seqFaderCap piece.
        add("seqFader" + n, { x0 + 10, 89, 23, 12 }, Kind::fader);
        add("seqFader" + n + "Travel", { x0 + 10, 48, 23, 94 }, Kind::travel);
        add("seqG" + n + "Lit", { x0 + 4, 148, 35, 15 }, Kind::key, "GATE");
        add("seqA" + n + "Lit", { x0 + 4, 166, 35, 15 }, Kind::key, "ACC");
        add("seqS" + n + "Lit", { x0 + 4, 184, 35, 15 }, Kind::key, "SLIDE");
    }

    // The source jacks along the bottom, the frame sockets, the LCD and the preset button.
    add("jackAmpEnv", { 351.6, 800.7, 30.8, 30.8 }, Kind::jack, "AMP ENV");
    add("jackVel", { 410.2, 799.8, 32.5, 32.5 }, Kind::jack, "VELOCITY");
    add("jackKey", { 473.1, 800.5, 30.8, 30.8 }, Kind::jack, "KEY");
    add("jackWheel", { 537.5, 800.8, 30.8, 30.8 }, Kind::jack, "WHEEL");
    add("jackAftertouch", { 609.1, 800.7, 30.8, 30.8 }, Kind::jack, "PRESSURE");
    add("jackRandom", { 685.5, 799.8, 32.5, 32.5 }, Kind::jack, "RANDOM");
    // The frame sockets carry no caption: the routing view, the only view that plugs into them,
    // writes their names at their left.
    add("socketVolume", { 1075, 218, 26, 26 }, Kind::socket);
    add("socketPitch", { 1210, 218, 26, 26 }, Kind::socket);
    add("presetButton", { 16, 16, 236, 34 }, Kind::button);
    add("lcd", { 786.7, 787.5, 338.3, 48.3 }, Kind::lcd);
    // The text area lies inside the lcd rectangle, inset by 10 at top and bottom and by nearly 12
    // at the sides, so the two should move together.
    add("lcdText", { 798.3, 797.5, 315, 28.3 }, Kind::lcdText);

    // The yimble: body, the eye poses (one rectangle for all), feelers with their pivots and glows.
    add("yimble", { 48, 296, 144, 196 }, Kind::mascot);
    // The names follow poses 1 to 6 of drawYimble in order. Pose 0, eyes ahead, has no entry. The
    // shared rectangle lies within the body's, so the poses can replace one another in place.
    for (const char* eye : { "yimbleBlinkHalf", "yimbleBlinkClosed", "yimbleLookUp", "yimbleLookDown",
                             "yimbleLookLeft", "yimbleLookRight" })
        add(eye, { 68, 352, 104, 48 }, Kind::mascot);
    // Feelers, pivots and glows mirror each other about x = 120, the middle of the body (48 + 144
    // / 2). A change on one side needs its mirror: the pivots at 94 and 146 are both 26 from that
    // line.
    add("feelerL", { 62, 190, 40, 130 }, Kind::mascot);
    add("feelerR", { 138, 190, 40, 130 }, Kind::mascot);
    // A pivot is a point, so its box has no size and only x and y carry meaning.
    add("feelerLPivot", { 94, 312, 0, 0 }, Kind::mascot);
    add("feelerRPivot", { 146, 312, 0, 0 }, Kind::mascot);
    add("feelerLGlow", { 52, 182, 48, 48 }, Kind::mascot);
    add("feelerRGlow", { 140, 182, 48, 48 }, Kind::mascot);

    add("panel", { 0, 0, designWidth, designHeight }, Kind::panel);
    add("logo", { 1140, 789, 126, 45 }, Kind::logo);
    return f;
}

// ------------------------------------------------------------------------------------------------
// The plates.

// The art word of a knob label, as the slot views build the lit part names.
std::string labelArt(const std::string& label)
{
    // Note lengths need their own words because camel would drop the slash and run the digits
    // together: "1/16" would become "116". A label not listed here, such as a waveform name, falls
    // through to camel.
    static const std::map<std::string, std::string> words = {
        { "4 bars", "Bar4" },       { "2 bars", "Bar2" },         { "1 bar", "Bar1" },
        { "1/2", "Half" },          { "1/4", "Quarter" },         { "1/8", "Eighth" },
        { "1/16", "Sixteenth" },    { "1/32", "ThirtySecond" },   { "1/4T", "QuarterT" },
        { "1/8T", "EighthT" },      { "1/16T", "SixteenthT" },
    };
    auto it = words.find(label);
    return it != words.end() ? it->second : camel(label);
}

// The short caption engraved on a lit key.
std::string keyCaption(const std::string& label)
{
    // Only labels whose caption differs from plain capitals need an entry, to keep it short enough
    // for a key. The lookup is case-sensitive and uses the label as the spec spells it. Knob
    // captions pass through here as well.
    static const std::map<std::string, std::string> short_ = {
        { "4 bars", "4 BAR" }, { "2 bars", "2 BAR" }, { "1 bar", "1 BAR" }, { "Triangle", "TRI" },
        { "Square", "SQR" },   { "Random", "RND" },   { "Sine", "SIN" },    { "Notch", "NOTCH" },
    };
    auto it = short_.find(label);
    if (it != short_.end())
        return it->second;
    std::string s;
    for (char c : label)
        s += (char) std::toupper((unsigned char) c);
    return s;
}

// Collects the parts of one plate. The constructor fixes art, family, size and cap radius, and the
// methods then append parts in call order at positions worked out from those values. The spec is
// borrowed, not owned, and may be null, but then only header and jack can be used, since knob,
// knobRow and keys read it.
struct PlateBuilder
{
    Plate p;
    Box size;
    const velt::ModuleSpec* spec = nullptr;

    PlateBuilder(const std::string& art, int family, const velt::ModuleSpec* s, const std::string& caps, double r)
    {
        p.art = art;
        p.family = family;
        p.size = sizeWords[family];
        p.caps = caps;
        p.capRadius = r;
        spec = s;
        size = plateSize(p.size);
        // Without a spec the title and subtitle are left for the caller, as the blank and
        // missing-part plates do.
        if (s != nullptr)
        {
            p.title = s->code;
            p.subtitle = s->name;
        }
    }

    // Matches on the camel form of the spec's knob name, so a knob called "Step 1" would be found
    // as "Step1". The first match wins. Needs a non-null spec.
    const velt::KnobSpec& knobSpec(const std::string& name) const
    {
        for (int i = 0; i < spec->knobCount; ++i)
            if (camel(spec->knobs[i].name) == name)
                return spec->knobs[i];
        // Static because the function returns a reference, which must stay valid after the call.
        static velt::KnobSpec none;
        return none;
    }

    // The in-switch with its lamp, and the zoom button; modulator plates carry them along the bottom.
    void header(bool zoom = true)
    {
        // On the 114 x 196 modulator plate the in-switch spans x 6 to 42, the jack 46 to 68 and
        // the zoom button 89 to 107, and all three end at y = 189. Widening one of them soon makes
        // it touch its neighbour. In both layouts the lamp sits 3 right of and 4 below the corner
        // of the in-switch.
        if (p.family == 3)
        {
            p.parts.push_back({ "in", { 6, size.h - 27, 36, 20 }, PlatePart::in, "IN" });
            p.parts.push_back({ p.art + "InLit", { 9, size.h - 23, 12, 12 }, PlatePart::inLamp, "" });
            if (zoom)
                p.parts.push_back({ "zoom", { size.w - 25, size.h - 25, 18, 18 }, PlatePart::zoom, "" });
        }
        else
        {
            p.parts.push_back({ "in", { 7, 7, 36, 20 }, PlatePart::in, "IN" });
            p.parts.push_back({ p.art + "InLit", { 10, 11, 12, 12 }, PlatePart::inLamp, "" });
            if (zoom)
                p.parts.push_back({ "zoom", { size.w - 25, 7, 18, 18 }, PlatePart::zoom, "" });
        }
    }

    void knob(const std::string& name, double cx, double cy)
    {
        // The box is the cap's diameter plus 8 for room around it, rounded to the nearest half
        // unit: a radius of 10.45 gives 28.9, so 29, and 7.15 gives 22.3, so 22.5.
        const double side = std::round((2 * p.capRadius + 8) * 2) / 2;
        p.parts.push_back({ "knob" + name, { cx - side / 2, cy - side / 2, side, side }, PlatePart::knob,
                            keyCaption(knobSpec(name).name) });
    }

    // A row of knobs centred in [x0, x1].
    void knobRow(std::initializer_list<const char*> names, double cy, double x0, double x1)
    {
        // The span is split into equal cells with a knob in the middle of each. Four knobs over 0
        // to 229 have a step of 57.25, so the first centre is at 28.625. Callers narrow the span
        // for shorter rows to keep a similar spacing: three over 28 to 201 have a step of about
        // 57.7.
        const double step = (x1 - x0) / (double) names.size();
        int i = 0;
        for (const char* n : names)
            knob(n, x0 + step * (i++ + 0.5), cy);
    }

    // The lit keys of a label knob, in a grid of `columns` from (x, y).
    void keys(const std::string& knobName, double x, double y, double w, double h, int columns, double gap,
              const std::string& header)
    {
        const velt::KnobSpec& ks = knobSpec(knobName);
        // The knob's values run from 0 to max and each has its own key, so the spec must hold max
        // + 1 labels.
        const int count = (int) ks.max + 1;
        for (int i = 0; i < count; ++i)
        {
            const std::string label = ks.labels[i];
            // Fills row by row. With x = 14, w = 38, gap = 4 and four columns the keys start at
            // 14, 56, 98 and 140, and a fifth would return to 14 one row lower.
            const double kx = x + (i % columns) * (w + gap);
            const double ky = y + (i / columns) * (h + gap);
            // The name joins art, knob and label word, so a Sync label "1/4" on moduleDripple
            // gives moduleDrippleSyncQuarterLit. The knob name must be in the camel form that
            // knobSpec matches.
            p.parts.push_back({ p.art + knobName + labelArt(label) + "Lit", { kx, ky, w, h }, PlatePart::key,
                                keyCaption(label) });
        }
        if (!header.empty())
        {
            // With fewer keys than columns the header spans only the keys present. It is 8 high
            // and starts 10 above the grid, leaving a gap of 2.
            const int cols = std::min(columns, count);
            p.headers.push_back({ header, { x, y - 10, cols * w + (cols - 1) * gap, 8 } });
        }
    }

    // Centred at the foot of the plate, in the space that header leaves between the in-switch and
    // the zoom button on modulator plates.
    void jack()
    {
        p.parts.push_back({ "jack", { size.w / 2 - 11, size.h - 29, 22, 22 }, PlatePart::jack, "OUT" });
    }
};

std::vector<Plate> buildPlates()
{
    using namespace velt;
    std::vector<Plate> out;
    // Copies the finished plate into the list, so it must be the last call for a builder; parts
    // added afterwards would not reach the list.
    auto done = [&](PlateBuilder& b) { out.push_back(b.p); };

    // Sources: 229 x 187.
    {
        PlateBuilder b("moduleGrubwell", 0, &grubwellSpec(), "capBlack", 10.45);
        b.header();
        b.knobRow({ "Shape", "Width", "Octave", "Fine" }, 74, 0, 229);
        b.knobRow({ "Unison", "Detune", "Sub", "Level" }, 138, 0, 229);
        done(b);
    }
    {
        PlateBuilder b("moduleMothpane", 0, &mothpaneSpec(), "capBlack", 9.4);
        b.header();
        b.knobRow({ "Table", "Position", "Warp", "Amount" }, 74, 0, 229);
        b.knobRow({ "Octave", "Fine", "Unison", "Level" }, 138, 0, 229);
        done(b);
    }
    {
        PlateBuilder b("moduleSprockle", 0, &sprockleSpec(), "capBlack", 7.15);
        b.header();
        b.knobRow({ "Ratio", "Index", "Feedback", "Decay" }, 74, 0, 229);
        b.knobRow({ "Octave", "Fine", "Level" }, 138, 28, 201);
        done(b);
    }
    {
        PlateBuilder b("moduleTwangery", 0, &twangerySpec(), "capBrass", 13.35);
        b.header();
        // The key column ends at x = 58, so the knob rows start at 62 instead of 0 to stay clear
        // of it.
        b.keys("Excite", 12, 62, 46, 20, 1, 8, "EXCITE");
        b.knobRow({ "Damping", "Brightness", "Body" }, 74, 62, 229);
        b.knobRow({ "Decay", "Octave", "Level" }, 140, 62, 229);
        done(b);
    }
    {
        PlateBuilder b("moduleSootbin", 0, &sootbinSpec(), "capBlack", 7.65);
        b.header();
        b.knobRow({ "Colour", "Dust", "Tune" }, 74, 14, 215);
        b.knobRow({ "Resonance", "Level" }, 138, 48, 181);
        done(b);
    }
    // The shaper and the filters: 192 x 158.
    {
        PlateBuilder b("moduleKettlebane", 1, &kettlebaneSpec(), "capFlimp", 12.35);
        b.header();
        b.knobRow({ "Drive", "Bias", "Tone", "Mix" }, 90, 0, 192);
        done(b);
    }
    {
        PlateBuilder b("moduleCreasemonger", 1, &creasemongerSpec(), "capBlack", 9.25);
        b.header();
        b.knobRow({ "Fold", "Symmetry", "Smooth", "Mix" }, 90, 0, 192);
        done(b);
    }
    {
        PlateBuilder b("moduleSlurridge", 2, &slurridgeSpec(), "capBlack", 7.65);
        b.header();
        b.keys("Mode", 14, 50, 38, 18, 4, 4, "MODE");
        b.knobRow({ "Cutoff", "Resonance", "Key", "Drive" }, 106, 0, 192);
        done(b);
    }
    {
        PlateBuilder b("moduleSogbottom", 2, &sogbottomSpec(), "capBlack", 10.45);
        b.header();
        b.keys("Slope", 54, 50, 40, 18, 2, 4, "SLOPE");
        b.knobRow({ "Cutoff", "Resonance", "Drive", "Key" }, 106, 0, 192);
        done(b);
    }
    {
        PlateBuilder b("moduleGobmouth", 2, &gobmouthSpec(), "capBlack", 8.3);
        b.header();
        b.knobRow({ "Vowel", "Size", "Resonance", "Mix" }, 90, 0, 192);
        done(b);
    }
    {
        PlateBuilder b("moduleCombwallop", 2, &combwallopSpec(), "capBrass", 13.35);
        b.header();
        b.knobRow({ "Tune", "Feedback", "Damping" }, 66, 0, 192);
        // The span of 32 to 160 gives a step of 64, the same as three knobs over the full 192, so
        // both rows share one spacing.
        b.knobRow({ "Key", "Mix" }, 122, 32, 160);
        done(b);
    }
    // Modulators: 114 x 196, jack, in-switch and zoom along the bottom.
    {
        PlateBuilder b("moduleTickleback", 3, &ticklebackSpec(), "capBlack", 8.6);
        b.header();
        // The three key grids are stacked tightly and have no headers. Sync rows are 14 apart from
        // y = 52, so four rows end at 105, just above Retrig at 110; a fifth row would run into
        // it.
        b.keys("Shape", 6, 36, 19, 12, 5, 2, "");
        b.keys("Sync", 6, 52, 32, 11, 3, 3, "");
        b.keys("Retrig", 6, 110, 50, 12, 2, 2, "");
        b.knobRow({ "Rate", "Fade", "Phase" }, 141, 0, 114);
        b.jack();
        done(b);
    }
    {
        PlateBuilder b("moduleSlumpworks", 3, &slumpworksSpec(), "capFlimp", 10.35);
        b.header();
        b.knobRow({ "Attack", "Decay" }, 50, 0, 114);
        b.knobRow({ "Sustain", "Release" }, 96, 0, 114);
        b.knobRow({ "Curve" }, 142, 0, 114);
        b.jack();
        done(b);
    }
    {
        PlateBuilder b("moduleDicemold", 3, &dicemoldSpec(), "capBlack", 8.05);
        b.header();
        b.keys("Sync", 6, 42, 32, 12, 3, 3, "SYNC");
        b.knobRow({ "Rate", "Smooth", "Spread" }, 126, 0, 114);
        b.jack();
        done(b);
    }
    {
        PlateBuilder b("moduleStoophop", 3, &stairpotSpec(), "capBlack", 9.25);
        b.header();
        b.knobRow({ "Step1", "Step2" }, 50, 0, 114);
        b.knobRow({ "Step3", "Step4" }, 96, 0, 114);
        b.knobRow({ "Rate", "Glide" }, 142, 0, 114);
        b.jack();
        done(b);
    }
    // Effects: 189 x 196.
    {
        PlateBuilder b("moduleWobblejar", 4, &wobblejarSpec(), "capFlimp", 13.75);
        b.header();
        b.knobRow({ "Rate", "Depth", "Width" }, 72, 0, 189);
        b.knobRow({ "Tone", "Mix" }, 142, 31, 158);
        done(b);
    }
    {
        PlateBuilder b("moduleDripple", 4, &drippleSpec(), "capBlack", 9.25);
        b.header();
        // Six keys of 27 with gaps of 3 take 177, which leaves a margin of 6 on both sides of the
        // 189-wide plate. Two rows end at y = 79, above the knobs centred at 108.
        b.keys("Sync", 6, 50, 27, 13, 6, 3, "SYNC");
        b.knobRow({ "Time", "Feedback", "Tone" }, 108, 0, 189);
        b.knobRow({ "Wobble", "Mix" }, 158, 31, 158);
        done(b);
    }
    {
        PlateBuilder b("moduleCavepudding", 4, &cavepuddingSpec(), "capBlack", 7.15);
        b.header();
        b.knobRow({ "Size", "Decay" }, 80, 20, 169);
        b.knobRow({ "Damping", "Mix" }, 144, 20, 169);
        done(b);
    }

    // Blank and missing-part plates: the in-switch and its lamp only, no caps.
    for (int size = 0; size < 4; ++size)
    {
        // Picks one family for each size word: 0 Wide, 2 Standard, 3 Narrow, 4 Effect. Family 1 is
        // left out because it is also Standard and would repeat the same art names.
        const int family = size == 0 ? 0 : size == 1 ? 2 : size == 2 ? 3 : 4;
        for (int missing = 0; missing < 2; ++missing)
        {
            // Gives names such as moduleBlankWide and modulePartMissingWide, the blank one first
            // for each size.
            const std::string art = std::string(missing ? "modulePartMissing" : "moduleBlank") + sizeWords[family];
            PlateBuilder b(art, family, nullptr, "", 0);
            b.p.blank = !missing;
            b.p.missing = missing;
            b.p.title = missing ? "PART MISSING" : "";
            b.header(false);
            done(b);
        }
    }
    return out;
}
} // namespace

const std::vector<FrameRect>& frameRects()
{
    // Built once, on the first call, and const from then on, so references to the list and
    // pointers into it stay valid while the program runs.
    static const std::vector<FrameRect> f = buildFrame();
    return f;
}

// Walks the list from the start and returns the first entry with exactly this name, or null when
// there is none. The pointer refers to the shared list, so the caller must not delete it.
const FrameRect* findFrame(const std::string& name)
{
    for (const auto& r : frameRects())
        if (r.name == name)
            return &r;
    return nullptr;
}

const std::vector<Plate>& plates()
{
    static const std::vector<Plate> p = buildPlates();
    return p;
}

// The outer size equals the drawerBox piece, 286 x 828, so the two must change together.
Box drawerBounds() { return { 6, 6, 286, 828 }; }
// In face coordinates, like the bounds. The floor starts 38.5 below the top of the drawer, just
// clearing the 38-high title strips in pieces().
Box drawerFloor() { return { 12.5, 44.5, 260.3, 764.5 }; }

const std::vector<Piece>& pieces()
{
    // Name, width and height of each loose piece; they have no position because they are drawn at
    // the origin. Some sizes repeat values used elsewhere: inLit and inUp match the 36 x 20
    // in-switch from PlateBuilder::header, and seqFaderCap matches the fader boxes in the frame.
    // The caps share one 48 x 48 size, although the knob boxes they serve differ.
    static const std::vector<Piece> p = {
        { "capAmp", 48, 48 },       { "capBlack", 48, 48 },        { "capBrass", 48, 48 },
        { "capFlimp", 48, 48 },     { "capSeq", 48, 48 },          { "capVoice", 48, 48 },
        { "seqFaderCap", 23, 12 },  { "cableEnd", 60, 14 },        { "cableRun", 60, 14 },
        { "jackNut", 18, 18 },      { "jackPlate", 44, 44 },       { "jackSocket", 32, 32 },
        { "plugTop", 18, 18 },      { "drawerBox", 286, 828 },     { "drawerTagEmptyBay", 150, 30 },
        { "drawerTitleSources", 286, 38 },   { "drawerTitleShapers", 286, 38 },
        { "drawerTitleFilters", 286, 38 },   { "drawerTitleModulators", 286, 38 },
        { "drawerTitleEffects", 286, 38 },   { "menuBezel", 292, 840 },
        { "inLit", 36, 20 },        { "inUp", 36, 20 },
    };
    return p;
}
} // namespace artgen
