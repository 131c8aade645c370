// The shipped art set: every piece at its three scales, the manifests' rectangles and plate
// entries, and how the pieces fit the face.

#include "editor/FaceTexts.h"
#include "engine/specs/ModuleSpecs.h"
#include "qz/EmbeddedArt.h"
#include "QZArt.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
using Rect = juce::Rectangle<float>;

// The art names of the set, built from its naming rules.
std::vector<std::string> artNames()
{
    // These 43 names follow no series. The loops below add 52 for the modules, 36 for the sync
    // keys, 16 for the other module keys, 64 for the steps and 12 for the arpeggio and rate keys,
    // which makes the 223 that the first test expects.
    std::vector<std::string> n = { "panel", "logo", "yimble", "yimbleBlinkClosed", "yimbleBlinkHalf",
                                   "yimbleLookDown", "yimbleLookLeft", "yimbleLookRight", "yimbleLookUp",
                                   "feelerL", "feelerLGlow", "feelerR", "feelerRGlow", "cableEnd", "cableRun",
                                   "jackNut", "jackPlate", "jackSocket", "plugTop", "capAmp", "capBlack",
                                   "capBrass", "capFlimp", "capSeq", "capVoice", "seqFaderCap", "drawerBox",
                                   "drawerTagEmptyBay", "drawerTitleEffects", "drawerTitleFilters",
                                   "drawerTitleModulators", "drawerTitleShapers", "drawerTitleSources",
                                   "menuBezel", "inLit", "inUp", "voiceLegatoLit", "voiceMonoLit", "voicePolyLit",
                                   "routeParallelLit", "routeSerialLit", "seqLatchLit", "seqOnLit" };
    for (const char* m : { "Grubwell", "Mothpane", "Sprockle", "Twangery", "Sootbin", "Kettlebane", "Creasemonger",
                           "Slurridge", "Sogbottom", "Gobmouth", "Combwallop", "Tickleback", "Slumpworks", "Dicemold",
                           "Stoophop", "Wobblejar", "Dripple", "Cavepudding", "BlankEffect", "BlankNarrow",
                           "BlankStandard", "BlankWide", "PartMissingEffect", "PartMissingNarrow",
                           "PartMissingStandard", "PartMissingWide" })
    {
        // Each plate comes with the lit lamp of its own switch, so 26 plates give 52 names.
        n.push_back(std::string("module") + m);
        n.push_back(std::string("module") + m + "InLit");
    }
    for (const char* x : { "Bar1", "Bar2", "Bar4", "Eighth", "EighthT", "Half", "Off", "Quarter", "QuarterT",
                           "Sixteenth", "SixteenthT", "ThirtySecond" })
        for (const char* m : { "Dicemold", "Dripple", "Tickleback" })
            n.push_back(std::string("module") + m + "Sync" + x + "Lit");
    for (const char* s : { "moduleSlurridgeModeBpLit", "moduleSlurridgeModeHpLit", "moduleSlurridgeModeLpLit",
                           "moduleSlurridgeModeNotchLit", "moduleSogbottomSlope12Lit", "moduleSogbottomSlope24Lit",
                           "moduleTicklebackRetrigFreeLit", "moduleTicklebackRetrigNoteLit",
                           "moduleTicklebackShapeRandomLit", "moduleTicklebackShapeSawLit",
                           "moduleTicklebackShapeSineLit", "moduleTicklebackShapeSquareLit",
                           "moduleTicklebackShapeTriangleLit", "moduleTwangeryExciteBlowLit",
                           "moduleTwangeryExciteBowLit", "moduleTwangeryExcitePluckLit" })
        n.push_back(s);
    for (int k = 1; k <= 16; ++k)
        for (const char* s : { "seqA", "seqG", "seqS", "seqLamp" })
            n.push_back(s + std::to_string(k) + "Lit");
    for (int k = 1; k <= 6; ++k)
    {
        n.push_back("seqArp" + std::to_string(k) + "Lit");
        n.push_back("seqRate" + std::to_string(k) + "Lit");
    }
    return n;
}

// The identifier the build gives a file name.
std::string identifierOf(const std::string& file)
{
    std::string id;
    for (char c : file)
    {
        // The casts to unsigned char below matter: the character tests of the C library are
        // undefined for negative values, which a plain char can hold.
        if (c == '.' || c == ' ')
            id += '_';
        else if (std::isalnum((unsigned char) c) || c == '_')
            id += c;
    }
    // An identifier cannot begin with a digit, so one gets an underscore in front.
    if (!id.empty() && std::isdigit((unsigned char) id[0]))
        id = "_" + id;
    return id;
}

struct Png
{
    // Zero sizes and null data mean that the resource was not found or is no PNG.
    int width = 0, height = 0;
    const char* data = nullptr;
    int size = 0;
};

// The size from a PNG's header, without decoding it.
Png png(const std::string& identifier)
{
    Png p;
    p.data = QZArt::getNamedResource(identifier.c_str(), p.size);
    // A PNG opens with one non-text byte and then the letters PNG. After the 8 signature bytes
    // come 4 of chunk length and 4 of chunk type, so the width sits at byte 16 and the height at
    // 20. Reading both needs 24 bytes.
    if (p.data == nullptr || p.size < 24 || std::string(p.data + 1, 3) != "PNG")
        return {};
    // PNG stores its numbers with the highest byte first. The bytes 0, 0, 5, 0 give 5 * 256 =
    // 1280. They are read as unsigned, since a negative char would spoil the sum.
    auto be = [&](int at) {
        const auto* b = reinterpret_cast<const unsigned char*>(p.data + at);
        return (int) ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    };
    p.width = be(16);
    p.height = be(20);
    return p;
}

juce::Image decoded(const std::string& name, int scale)
{
    const Png p = png(name + std::to_string(scale) + "x_png");
    return p.data ? juce::ImageFileFormat::loadFrom(p.data, (size_t) p.size) : juce::Image();
}

juce::var json(const char* identifier)
{
    int size = 0;
    const char* data = QZArt::getNamedResource(identifier, size);
    // A missing resource gives a void value, as text that does not parse does, so callers check
    // for an object or an array before they go on.
    return data ? juce::JSON::parse(juce::String::fromUTF8(data, size)) : juce::var();
}

Rect rectOf(const juce::var& v)
{
    // Anything but an array of four or more gives the empty rectangle, and further elements are
    // ignored. Since an empty rectangle at the origin lies inside many others, the element count
    // of the layout entries is checked separately.
    if (!v.isArray() || v.size() < 4)
        return {};
    return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
}

const juce::var& artJson()
{
    // Parsed on first use and kept until the program ends, so the tests may hold references into
    // the tree while they walk it.
    static const juce::var art = json("art_json");
    return art;
}

// An unknown name gives the empty rectangle.
Rect layout(const juce::String& name) { return rectOf(artJson()["layout"][juce::Identifier(name)]); }

// The face's layout keys, by the rules that name them.
std::vector<juce::String> layoutKeys()
{
    // 58 single keys. The loops below add 12 for rates and arpeggios, 64 for the step keys and
    // lamps and 32 for the faders with their travels, which makes 166. Both ways matter: the
    // layout must hold each of these and nothing more.
    std::vector<juce::String> k = { "slotSource1", "slotSource2", "slotSource3", "slotShaper", "slotFilter1",
                                    "slotFilter2", "slotMod1",    "slotMod2",    "slotMod3",   "slotFx1",
                                    "slotFx2",     "slotFx3",     "knobInput",   "knobOutput", "knobVoices",
                                    "knobGlide",   "knobBend",    "knobAttack",  "knobDecay",  "knobSustain",
                                    "knobRelease", "knobVel",     "knobSeqSteps", "knobSeqSwing", "knobSeqGate",
                                    "voicePolyLit", "voiceMonoLit", "voiceLegatoLit", "routeSerialLit",
                                    "routeParallelLit", "seqOnLit", "seqLatchLit", "jackAmpEnv", "jackVel",
                                    "jackKey", "jackWheel", "jackAftertouch", "jackRandom", "socketPitch",
                                    "socketVolume", "lcd", "lcdText", "presetButton", "yimble", "yimbleBlinkHalf",
                                    "yimbleBlinkClosed", "yimbleLookUp", "yimbleLookDown", "yimbleLookLeft",
                                    "yimbleLookRight", "feelerL", "feelerR", "feelerLPivot", "feelerRPivot",
                                    "feelerLGlow", "feelerRGlow", "panel", "logo" };
    for (int i = 1; i <= 6; ++i)
    {
        k.push_back("seqRate" + juce::String(i) + "Lit");
        k.push_back("seqArp" + juce::String(i) + "Lit");
    }
    for (int i = 1; i <= 16; ++i)
        for (const char* s : { "seqG", "seqA", "seqS", "seqLamp" })
            k.push_back(s + juce::String(i) + "Lit");
    for (int i = 1; i <= 16; ++i)
    {
        // Each step has two rectangles, the cap where it rests and the travel it moves in.
        k.push_back("seqFader" + juce::String(i));
        k.push_back("seqFader" + juce::String(i) + "Travel");
    }
    return k;
}

// The plate table: caps, cap radius, cap knobs, label knobs shown as lit keys, jack.
struct PlateRow
{
    // The name in the manifest's modules, and the start of the names of the plate's lit parts.
    const char* art;
    const char* caps;
    // In design units, like the rectangles, so it can be compared with them directly.
    double capRadius;
    // Names in camel case without the "knob" that the manifest puts before them.
    std::vector<const char*> capKnobs;
    // These have no "knob" part on the plate. Each label of the knob has a lit part of its own
    // instead.
    std::vector<const char*> keyKnobs;
    bool jack;
    int family, type;
};

const std::vector<PlateRow>& plateTable()
{
    // The last two numbers of a row are the family, counted from 0, and the type within it,
    // counted from 1. They pick the module record in litNames, and the family also picks the size
    // word and the slots, so a wrong number shows up in several checks.
    static const std::vector<PlateRow> t = {
        { "moduleGrubwell", "capBlack", 10.45, { "Shape", "Width", "Octave", "Fine", "Unison", "Detune", "Sub", "Level" }, {}, false, 0, 1 },
        { "moduleMothpane", "capBlack", 9.4, { "Table", "Position", "Warp", "Amount", "Octave", "Fine", "Unison", "Level" }, {}, false, 0, 2 },
        { "moduleSprockle", "capBlack", 7.15, { "Ratio", "Index", "Feedback", "Decay", "Octave", "Fine", "Level" }, {}, false, 0, 3 },
        { "moduleTwangery", "capBrass", 13.35, { "Damping", "Brightness", "Body", "Decay", "Octave", "Level" }, { "Excite" }, false, 0, 4 },
        { "moduleSootbin", "capBlack", 7.65, { "Colour", "Dust", "Tune", "Resonance", "Level" }, {}, false, 0, 5 },
        { "moduleKettlebane", "capFlimp", 12.35, { "Drive", "Bias", "Tone", "Mix" }, {}, false, 1, 1 },
        { "moduleCreasemonger", "capBlack", 9.25, { "Fold", "Symmetry", "Smooth", "Mix" }, {}, false, 1, 2 },
        { "moduleSlurridge", "capBlack", 7.65, { "Cutoff", "Resonance", "Key", "Drive" }, { "Mode" }, false, 2, 1 },
        { "moduleSogbottom", "capBlack", 10.45, { "Cutoff", "Resonance", "Drive", "Key" }, { "Slope" }, false, 2, 2 },
        { "moduleGobmouth", "capBlack", 8.3, { "Vowel", "Size", "Resonance", "Mix" }, {}, false, 2, 3 },
        { "moduleCombwallop", "capBrass", 13.35, { "Tune", "Feedback", "Damping", "Key", "Mix" }, {}, false, 2, 4 },
        { "moduleTickleback", "capBlack", 8.6, { "Rate", "Fade", "Phase" }, { "Shape", "Sync", "Retrig" }, true, 3, 1 },
        { "moduleSlumpworks", "capFlimp", 10.35, { "Attack", "Decay", "Sustain", "Release", "Curve" }, {}, true, 3, 2 },
        { "moduleDicemold", "capBlack", 8.05, { "Rate", "Smooth", "Spread" }, { "Sync" }, true, 3, 3 },
        { "moduleStoophop", "capBlack", 9.25, { "Step1", "Step2", "Step3", "Step4", "Rate", "Glide" }, {}, true, 3, 4 },
        { "moduleWobblejar", "capFlimp", 13.75, { "Rate", "Depth", "Width", "Tone", "Mix" }, {}, false, 4, 1 },
        { "moduleDripple", "capBlack", 9.25, { "Time", "Feedback", "Tone", "Wobble", "Mix" }, { "Sync" }, false, 4, 2 },
        { "moduleCavepudding", "capBlack", 7.15, { "Size", "Decay", "Damping", "Mix" }, {}, false, 4, 3 },
    };
    return t;
}

// Indexed by family: shapers and filters, families 1 and 2, share the standard plate.
const char* const sizeWords[] = { "Wide", "Standard", "Standard", "Narrow", "Effect" };
// Runs in step with slotFamily below: the same index names a slot and its family. The order
// counts, because the manifest's list of fitting slots is compared in this order.
const char* const slotKeys[12] = { "slotSource1", "slotSource2", "slotSource3", "slotShaper",
                                   "slotFilter1", "slotFilter2", "slotMod1",    "slotMod2",
                                   "slotMod3",    "slotFx1",     "slotFx2",     "slotFx3" };
const int slotFamily[12] = { 0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 4 };

// The face's own camel-casing, by which it finds a plate's parts.
std::string camel(const std::string& text) { return vsface::camel(juce::String(text)).toStdString(); }

std::string labelArt(const std::string& label)
{
    // Labels that name a length of time have art names in words, which camel-casing could not
    // produce. A label that is not listed, such as "Off", goes through camel.
    static const std::map<std::string, std::string> words = {
        { "4 bars", "Bar4" }, { "2 bars", "Bar2" },        { "1 bar", "Bar1" },        { "1/2", "Half" },
        { "1/4", "Quarter" }, { "1/8", "Eighth" },         { "1/16", "Sixteenth" },    { "1/32", "ThirtySecond" },
        { "1/4T", "QuarterT" }, { "1/8T", "EighthT" },     { "1/16T", "SixteenthT" },
    };
    auto it = words.find(label);
    return it != words.end() ? it->second : camel(label);
}

// The lit part names of a label knob of a module, from its module record's labels.
std::vector<std::string> litNames(const PlateRow& row, const char* knob)
{
    // Stays empty when the record is missing, when no knob has this name or when the knob has no
    // labels. The caller asks for at least two names, so a misspelt knob in the table does not go
    // unnoticed.
    std::vector<std::string> out;
    // The knob's name is camel-cased before it is compared, because the table holds names in that
    // form. Its largest value is also the index of its last label, so the loop includes it: a
    // maximum of 3 gives four names.
    const auto* spec = velt::moduleSpec(row.family, row.type);
    for (int k = 0; spec && k < spec->knobCount; ++k)
        if (camel(spec->knobs[k].name) == knob && spec->knobs[k].labels != nullptr)
            for (int i = 0; i <= (int) spec->knobs[k].max; ++i)
                out.push_back(std::string(row.art) + knob + labelArt(spec->knobs[k].labels[i]) + "Lit");
    return out;
}

Rect plateSize(const juce::String& art)
{
    // The sizes are those of the slots on the face: 229 by 187 for a source bay, 114 by 196 for a
    // modulator bay. Any word but the three tested here counts as the standard plate, 192 by 158;
    // the plates test checks the words themselves.
    const juce::String size = artJson()["modules"][juce::Identifier(art)]["size"].toString();
    if (size == "Wide")
        return { 0, 0, 229, 187 };
    if (size == "Narrow")
        return { 0, 0, 114, 196 };
    if (size == "Effect")
        return { 0, 0, 189, 196 };
    return { 0, 0, 192, 158 };
}

// The lit pieces of the frame: every lamp record the face polls.
std::vector<juce::String> frameLits()
{
    // Taken from the layout keys by their ending, which leaves 83: 7 single ones, 12 for rates and
    // arpeggios and 64 for the steps. The feelers' glows end otherwise and stay out.
    std::vector<juce::String> out;
    for (const auto& k : layoutKeys())
        if (k.endsWith("Lit"))
            out.push_back(k);
    return out;
}
} // namespace

TEST(ArtSet, EveryNameAtThreeScalesAndNothingElse)
{
    const auto names = artNames();
    // Going through a set drops repeats, so a name listed twice would make the count fall short of
    // 223.
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 223u);
    // 223 pieces at three scales make 669, and the three JSON files bring it to 672.
    EXPECT_EQ(QZArt::namedResourceListSize, 672);

    std::set<std::string> expected = { "common.json", "art.json", "charset.json" };
    for (const auto& n : names)
        for (int s = 1; s <= 3; ++s)
            expected.insert(n + "@" + std::to_string(s) + "x.png");
    // Comparing whole sets finds both a piece that is missing and a file that has no name in the
    // list.
    std::set<std::string> shipped;
    for (int i = 0; i < QZArt::namedResourceListSize; ++i)
    {
        shipped.insert(QZArt::originalFilenames[i]);
        // The two lists run in step by index. This check also holds up the rest of the tests,
        // which find their resources through the same identifier rule.
        EXPECT_EQ(identifierOf(QZArt::originalFilenames[i]), QZArt::namedResourceList[i]);
    }
    EXPECT_EQ(shipped, expected);

    for (const auto& n : names)
    {
        const Png one = png(identifierOf(n + "@1x.png"));
        const Png two = png(identifierOf(n + "@2x.png"));
        const Png three = png(identifierOf(n + "@3x.png"));
        // Must come before the ratios: a missing piece has size 0, and 2 * 0 == 0 would let the
        // checks below pass.
        ASSERT_GT(one.width, 0) << n;
        ASSERT_GT(one.height, 0) << n;
        EXPECT_EQ(two.width, 2 * one.width) << n;
        EXPECT_EQ(two.height, 2 * one.height) << n;
        EXPECT_EQ(three.width, 3 * one.width) << n;
        EXPECT_EQ(three.height, 3 * one.height) << n;
    }
    EXPECT_EQ(png("panel1x_png").width, 1280);
    EXPECT_EQ(png("panel1x_png").height, 840);

    // The kit's standard pieces that the set leaves to the kit's own drawing.
    const qz::ArtStore store(qz::embeddedArtSource());
    for (const char* absent : { "knob", "toggle", "button", "lamp", "bezel", "glyphs", "lettering", "selector",
                                "backdrop", "words" })
        EXPECT_EQ(store.find(absent), nullptr) << absent;
    EXPECT_NE(store.find("panel"), nullptr);
    // The store keeps one entry for each piece, not one for each scale.
    EXPECT_EQ(store.images.size(), 223u);
    EXPECT_TRUE(json("charset_json").isObject());
}

TEST(ArtSet, LayoutHoldsTheFacesRectangles)
{
    ASSERT_TRUE(artJson().isObject());
    EXPECT_EQ((int) artJson()["design"]["width"], 1280);
    EXPECT_EQ((int) artJson()["design"]["height"], 840);

    const auto keys = layoutKeys();
    ASSERT_EQ(keys.size(), 166u);
    // getDynamicObject gives null for a value that is no object, so the check after it must stop
    // the test before the properties are read.
    auto* layoutObject = artJson()["layout"].getDynamicObject();
    ASSERT_NE(layoutObject, nullptr);
    std::set<juce::String> shipped;
    for (const auto& p : layoutObject->getProperties())
        shipped.insert(p.name.toString());
    EXPECT_EQ(shipped, std::set<juce::String>(keys.begin(), keys.end()));
    // Exactly four here, although rectOf would also take a longer array.
    for (const auto& k : keys)
        EXPECT_TRUE(artJson()["layout"][juce::Identifier(k)].size() == 4) << k;

    // The rectangles the face's behaviour is built around.
    const std::map<juce::String, Rect> fixed = {
        { "slotSource1", { 310, 215, 229, 187 } }, { "slotSource2", { 548, 215, 229, 187 } },
        { "slotSource3", { 783, 215, 229, 187 } }, { "slotShaper", { 308, 411, 192, 158 } },
        { "slotFilter1", { 514, 411, 192, 158 } }, { "slotFilter2", { 716, 411, 192, 158 } },
        { "slotMod1", { 300, 577, 114, 196 } },    { "slotMod2", { 416, 577, 114, 196 } },
        { "slotMod3", { 542, 577, 114, 196 } },    { "slotFx1", { 670, 577, 189, 196 } },
        { "slotFx2", { 862, 577, 189, 196 } },     { "slotFx3", { 1058, 577, 189, 196 } },
        { "jackAmpEnv", { 351.6f, 800.7f, 30.8f, 30.8f } },     { "jackVel", { 410.2f, 799.8f, 32.5f, 32.5f } },
        { "jackKey", { 473.1f, 800.5f, 30.8f, 30.8f } },        { "jackWheel", { 537.5f, 800.8f, 30.8f, 30.8f } },
        { "jackAftertouch", { 609.1f, 800.7f, 30.8f, 30.8f } }, { "jackRandom", { 685.5f, 799.8f, 32.5f, 32.5f } },
        { "socketVolume", { 1075, 218, 26, 26 } }, { "socketPitch", { 1210, 218, 26, 26 } },
        { "presetButton", { 16, 16, 236, 34 } },   { "lcd", { 786.7f, 787.5f, 338.3f, 48.3f } },
        { "lcdText", { 798.3f, 797.5f, 315, 28.3f } }, { "panel", { 0, 0, 1280, 840 } },
    };
    // Compared exactly. The fractions are written as floats because rectOf narrows the manifest's
    // doubles to float, so both sides are rounded alike.
    for (const auto& [name, r] : fixed)
        EXPECT_EQ(layout(name), r) << name;

    // Every eye pose shares one rectangle on the body; each pose's art is that size.
    const Rect eyes = layout("yimbleBlinkHalf");
    for (const char* pose : { "yimbleBlinkClosed", "yimbleLookUp", "yimbleLookDown", "yimbleLookLeft", "yimbleLookRight" })
    {
        EXPECT_EQ(layout(pose), eyes) << pose;
        // The art covers the whole pixels that the rectangle touches. A pose from x = 10.4 with a
        // width of 20.2 ends at 30.6, so it takes the pixels from 10 to 31 and its art must be 21
        // wide.
        EXPECT_EQ(juce::Point<int>(png(identifierOf(std::string(pose) + "@1x.png")).width,
                                   png(identifierOf(std::string(pose) + "@1x.png")).height),
                  eyes.getSmallestIntegerContainer().getBottomRight() - eyes.getSmallestIntegerContainer().getPosition());
    }
    EXPECT_TRUE(layout("yimble").contains(eyes));
    // Feelers turn about a pivot at their foot.
    for (const char* side : { "L", "R" })
    {
        const Rect feeler = layout(juce::String("feeler") + side);
        const Rect pivot = layout(juce::String("feeler") + side + "Pivot");
        // Just the pivot's top left corner is tested; its width and height play no part.
        EXPECT_TRUE(feeler.contains(pivot.getPosition())) << side;
    }
}

TEST(ArtSet, FramePiecesFitTheFaceAndLeaveTheBaysFree)
{
    const Rect face(0, 0, 1280, 840);
    std::vector<std::pair<juce::String, Rect>> slots, pieces;
    for (const auto& k : layoutKeys())
    {
        const Rect r = layout(k);
        EXPECT_TRUE(face.contains(r)) << k;
        // The panel goes into neither list, since it covers the whole face and would overlap
        // everything.
        if (k.startsWith("slot"))
            slots.push_back({ k, r });
        else if (k != "panel")
            pieces.push_back({ k, r });
    }
    // Starting j after i compares each pair once and no slot with itself. Rectangles that merely
    // share an edge do not intersect, so bays could stand side by side without a gap.
    for (size_t i = 0; i < slots.size(); ++i)
        for (size_t j = i + 1; j < slots.size(); ++j)
            EXPECT_FALSE(slots[i].second.intersects(slots[j].second)) << slots[i].first << " " << slots[j].first;
    for (const auto& [name, r] : pieces)
        for (const auto& [slot, s] : slots)
            EXPECT_FALSE(r.intersects(s)) << name << " overlaps " << slot;

    // The controls of the frame do not overlap one another.
    std::vector<std::pair<juce::String, Rect>> controls;
    // Pieces that overlap on purpose stay out: the eye poses share one rectangle, the LCD's text
    // lies in the LCD, and a fader cap lies in its travel, so the travel stands for both.
    for (const auto& [name, r] : pieces)
        if (name.startsWith("knob") || name.endsWith("Lit") || name.startsWith("jack") || name.startsWith("socket")
            || name.endsWith("Travel") || name == "lcd" || name == "presetButton" || name == "logo")
            controls.push_back({ name, r });
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].second.intersects(controls[j].second)) << controls[i].first << " " << controls[j].first;

    // A step's fader cap lies in its travel, the LCD's text in the LCD.
    for (int k = 1; k <= 16; ++k)
        EXPECT_TRUE(layout("seqFader" + juce::String(k) + "Travel").contains(layout("seqFader" + juce::String(k)))) << k;
    EXPECT_TRUE(layout("lcd").contains(layout("lcdText")));
}

TEST(ArtSet, PlatesHoldThePartsTheirTableImplies)
{
    auto* modules = artJson()["modules"].getDynamicObject();
    ASSERT_NE(modules, nullptr);
    // The 18 rows of the plate table, and blank and part-missing plates in four sizes each.
    EXPECT_EQ(modules->getProperties().size(), 26);
    const juce::var& all = artJson()["modules"];

    for (const auto& row : plateTable())
    {
        SCOPED_TRACE(row.art);
        const juce::var& plate = all[row.art];
        const juce::var& parts = plate["layout"];
        EXPECT_EQ(plate["caps"].toString(), row.caps);
        EXPECT_DOUBLE_EQ((double) plate["capRadius"], row.capRadius);
        EXPECT_EQ(plate["size"].toString(), sizeWords[row.family]);
        // Parts that every plate in the table has. The blank and part-missing plates checked
        // further down have no zoom.
        std::set<std::string> expected = { "in", std::string(row.art) + "InLit", "zoom" };
        if (row.jack)
            expected.insert("jack");
        for (const char* k : row.capKnobs)
            expected.insert(std::string("knob") + k);
        for (const char* k : row.keyKnobs)
        {
            // One part for each label: the three lit pieces for Excite on moduleTwangery are
            // Pluck, Bow and Blow. The names come from the module record, so a label added there
            // asks for a new piece of art here.
            const auto lits = litNames(row, k);
            EXPECT_GE(lits.size(), 2u) << k;
            expected.insert(lits.begin(), lits.end());
        }
        std::set<std::string> shipped;
        for (const auto& p : parts.getDynamicObject()->getProperties())
            shipped.insert(p.name.toString().toStdString());
        EXPECT_EQ(shipped, expected);

        // A cap knob's part holds its cap whole; a jack is small enough to be the plate's own.
        for (const char* k : row.capKnobs)
        {
            const Rect area = rectOf(parts[juce::Identifier(juce::String("knob") + k)]);
            // The cap's diameter must fit the shorter side: a radius of 13.35 needs at least 26.7
            // units both ways.
            EXPECT_GE(juce::jmin(area.getWidth(), area.getHeight()), 2 * row.capRadius) << k;
            EXPECT_LE(row.capRadius, juce::jmin(area.getWidth(), area.getHeight()) / 2) << k;
        }
        if (row.jack)
        {
            const Rect jack = rectOf(parts["jack"]);
            EXPECT_LT(jack.getWidth(), 60);
            EXPECT_LT(jack.getHeight(), 60);
        }

        // The plate fits the slots of its family, and nothing on it overlaps.
        std::vector<juce::String> fits;
        for (int i = 0; i < 12; ++i)
            if (slotFamily[i] == row.family)
                fits.push_back(slotKeys[i]);
        // Stops before the array pointer is followed below, which would be null for any other
        // value.
        ASSERT_TRUE(plate["fits"].isArray());
        std::vector<juce::String> shippedFits;
        for (const auto& f : *plate["fits"].getArray())
            shippedFits.push_back(f.toString());
        // Compares the order too. For family 3 the list must read slotMod1, slotMod2, slotMod3.
        EXPECT_EQ(shippedFits, fits);
    }

    for (const char* size : { "Wide", "Standard", "Narrow", "Effect" })
        for (const char* kind : { "moduleBlank", "modulePartMissing" })
        {
            const juce::String art = juce::String(kind) + size;
            SCOPED_TRACE(art);
            const juce::var& plate = all[juce::Identifier(art)];
            // A key that is absent reads as void as well, so either form passes.
            EXPECT_TRUE(plate["caps"].isVoid()); // null
            std::set<juce::String> shipped;
            for (const auto& p : plate["layout"].getDynamicObject()->getProperties())
                shipped.insert(p.name.toString());
            // Nothing but the switch and its lamp: these plates have no knobs, jack or zoom.
            EXPECT_EQ(shipped, (std::set<juce::String> { "in", art + "InLit" }));
            EXPECT_EQ(plate["size"].toString(), size);
        }
}

TEST(ArtSet, PlatePartsLieInsideTheirPlatesAndApart)
{
    for (const auto& p : artJson()["modules"].getDynamicObject()->getProperties())
    {
        const juce::String art = p.name.toString();
        SCOPED_TRACE(art.toStdString());
        const Rect plate = plateSize(art);
        const Png one = png(identifierOf(art.toStdString() + "@1x.png"));
        // At scale 1 one pixel is one design unit, so the art must be exactly as large as its
        // plate.
        EXPECT_EQ(juce::Point<int>(one.width, one.height), juce::Point<int>((int) plate.getWidth(), (int) plate.getHeight()));
        std::vector<std::pair<juce::String, Rect>> parts;
        for (const auto& part : p.value["layout"].getDynamicObject()->getProperties())
        {
            const Rect r = rectOf(part.value);
            EXPECT_TRUE(plate.contains(r)) << part.name.toString();
            parts.push_back({ part.name.toString(), r });
        }
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
            {
                // The lamp is drawn over the switch it belongs to, so this one pair has to
                // overlap. Properties may come in either order, hence both ways round.
                const bool lampInSwitch = (parts[i].first == "in" && parts[j].first.endsWith("InLit"))
                                          || (parts[j].first == "in" && parts[i].first.endsWith("InLit"));
                // For that pair the lamp must lie wholly inside the switch. Every other pair must
                // stay apart.
                if (lampInSwitch)
                    EXPECT_TRUE(rectOf(p.value["layout"]["in"]).contains(rectOf(p.value["layout"][juce::Identifier(art + "InLit")])));
                else
                    EXPECT_FALSE(parts[i].second.intersects(parts[j].second)) << parts[i].first << " " << parts[j].first;
            }
    }
}

// Each lit piece is its place on the panel or the plate with the light on: the same size, and the
// same pixels where the light does not reach (its corners).
TEST(ArtSet, LitPiecesMatchTheirUnlitPlace)
{
    // Keeps each decoded base under its name and scale, such as "panel2". The panel is the base of
    // all 83 lit pieces of the frame, so without this it would be decoded again for each of them.
    std::map<std::string, juce::Image> bases;
    // An ASSERT inside the lambda leaves the lambda alone, so a piece that cannot be decoded does
    // not stop the pieces after it from being checked.
    auto samePlace = [&](const std::string& lit, const std::string& baseName, Rect place) {
        EXPECT_EQ(place, place.toNearestInt().toFloat()) << lit; // whole design units, so every scale lines up
        for (int scale : { 1, 2 })
        {
            const std::string key = baseName + std::to_string(scale);
            if (bases.count(key) == 0)
                bases[key] = decoded(baseName, scale);
            const juce::Image& base = bases[key];
            const juce::Image piece = decoded(lit, scale);
            // Comes before the pixels are read, because an invalid image has none to compare.
            ASSERT_TRUE(piece.isValid() && base.isValid()) << lit;
            EXPECT_EQ(piece.getWidth(), juce::roundToInt(place.getWidth()) * scale) << lit;
            EXPECT_EQ(piece.getHeight(), juce::roundToInt(place.getHeight()) * scale) << lit;
            // The place is in design units and the pixels are scaled: a piece at x = 100 starts at
            // pixel 200 of the 2x base.
            const int x0 = juce::roundToInt(place.getX()) * scale, y0 = juce::roundToInt(place.getY()) * scale;
            for (auto c : { juce::Point<int>(0, 0), { piece.getWidth() - 1, 0 }, { 0, piece.getHeight() - 1 },
                            { piece.getWidth() - 1, piece.getHeight() - 1 } })
                EXPECT_EQ(piece.getPixelAt(c.x, c.y).getARGB(), base.getPixelAt(x0 + c.x, y0 + c.y).getARGB())
                    << lit << " @" << scale << "x at " << c.toString();
        }
    };

    // The pieces of the frame lie on the panel, so their layout rectangles are already positions
    // in its art.
    for (const auto& name : frameLits())
        samePlace(name.toStdString(), "panel", layout(name));
    // Rectangles of a plate's parts are relative to the plate, so each part is compared with its
    // own plate's art and not with the panel. The switch lamps end in "Lit" too and are covered
    // here.
    for (const auto& p : artJson()["modules"].getDynamicObject()->getProperties())
        for (const auto& part : p.value["layout"].getDynamicObject()->getProperties())
            if (part.name.toString().endsWith("Lit"))
                samePlace(part.name.toString().toStdString(), p.name.toString().toStdString(), rectOf(part.value));
}
