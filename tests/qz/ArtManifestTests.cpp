/*
 * Builds manifests from small JSON texts and checks what comes back when a key is present,
 * missing, null or of another kind than expected. Layers are stacked in order: the kit defaults go
 * in first and an optional newer text on top. A lookup asks the newest layer first and falls
 * through to older ones, and the typed getters give back the caller's fallback when no layer
 * answers. The order of adding therefore decides which value wins.
 */
#include "qz/ArtManifest.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

namespace
{
const char* const commonJson = R"({
  "_comment": ["kit defaults"],
  "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },
  "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
  "knob": { "startDegrees": -150, "endDegrees": 150 }
})";

// strlen leaves out the closing zero, so empty text arrives as a size of 0.
void addText(qz::ArtManifest& m, const char* text)
{
    m.addLayer(text, static_cast<int>(std::strlen(text)));
}

// With no newer text the manifest holds the defaults alone.
qz::ArtManifest withCommon(const char* newer = nullptr)
{
    qz::ArtManifest m;
    addText(m, commonJson);
    if (newer != nullptr)
        addText(m, newer);
    return m;
}
} // namespace

TEST(ArtManifest, ShippedLayersAnswerFramesWithFallbacks)
{
    const auto m = withCommon(R"({"design": {"width": 1280, "height": 840}, "layout": {"panel": [0, 0, 1280, 840]}})");
    EXPECT_EQ(m.frames("button", 5), 2);
    EXPECT_EQ(m.frames("knob", 1), 1);
    EXPECT_EQ(m.frames("knob", -4), -4); // the fallback stands unchanged
    // 10 digits, 4 signs, a space and 26 letters make 41, so the answer came from the defaults and
    // not from "x".
    EXPECT_EQ(m.glyphOrder("x").length(), 41);
    EXPECT_EQ(m.designSize({}), juce::Point<int>(1280, 840));
    const auto angles = m.knobAngles({});
    // -150 degrees * pi / 180 = -2.6179938 radians.
    EXPECT_FLOAT_EQ(angles.getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ(angles.getEnd(), 2.6179938f);
}

TEST(ArtManifest, NullFallsThroughButOtherValuesHide)
{
    struct Case
    {
        const char* newer;
        int lamp;
    };
    const Case cases[] = {
        { R"({"frames": {"lamp": null}})", 3 },   // null counts as absent
        { R"({"frames": {"lamp": 0}})", 1 },      // 0 hides the older layer, raised to 1
        { R"({"frames": 7})", 3 },                // the path cannot step into a number
        { R"({"frames": {"lamp": "5"}})", 5 },    // numeric text is parsed
        { R"({"frames": {"lamp": 2.9}})", 2 },    // truncated toward zero
        { R"({"frames": {"lamp": {"a": 1}}})", 1 }, // an object converts to 0, raised to 1
        { R"({"frames": {"lamp": -3}})", 1 },
    };
    // No case expects the fallback 9: the defaults' 3 stands behind each newer text, so a 9 would
    // mean that the lookup missed both layers.
    for (const auto& c : cases)
        EXPECT_EQ(withCommon(c.newer).frames("lamp", 9), c.lamp) << c.newer;
}

TEST(ArtManifest, EmptyTextAndEmptyArrayStillHide)
{
    const auto m = withCommon(R"({"glyphs": {"order": ""}})");
    EXPECT_EQ(m.glyphOrder("fallback"), "");
    const auto n = withCommon(R"({"frames": []})");
    EXPECT_TRUE(n.lookup("frames").isArray());
    EXPECT_EQ(n.frames("lamp", 9), 3); // cannot step into the array: falls through
}

TEST(ArtManifest, LayoutRectanglesNeedFourElements)
{
    const auto m = withCommon(R"({"layout": {"three": [10, 20, 30], "five": [10, 20, 30, 40, 50],
                                  "text": "1,2,3,4", "mixed": ["1.5", true, false, null], "obj": {"x": 1}}})");
    const juce::Rectangle<float> fallback { 1.0f, 2.0f, 3.0f, 4.0f };
    EXPECT_EQ(m.rect("three", fallback), fallback);
    EXPECT_FALSE(m.hasRect("three"));
    EXPECT_EQ(m.rect("five", fallback), juce::Rectangle<float>(10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_TRUE(m.hasRect("five"));
    EXPECT_FALSE(m.hasRect("text"));
    EXPECT_FALSE(m.hasRect("obj"));
    EXPECT_FALSE(m.hasRect("missing"));
    // Elements convert one by one: the text "1.5" gives 1.5, true gives 1, false and null give 0.
    // Four elements are enough, whatever their kinds.
    EXPECT_EQ(m.rect("mixed", fallback), juce::Rectangle<float>(1.5f, 1.0f, 0.0f, 0.0f));
}

TEST(ArtManifest, KnobAnglesRaiseEndAndNeedBothKeys)
{
    qz::ArtManifest m;
    addText(m, R"({"knob": {"startDegrees": 90, "endDegrees": 45}})");
    const auto r = m.knobAngles({});
    // 90 degrees is pi / 2. The end, 45 degrees, lies below the start and is raised to it, which
    // leaves an empty range.
    EXPECT_FLOAT_EQ(r.getStart(), 1.5707964f);
    EXPECT_FLOAT_EQ(r.getEnd(), 1.5707964f);

    // One key without the other is no answer: the whole fallback comes back, not a range mixed
    // from both.
    qz::ArtManifest onlyStart;
    addText(onlyStart, R"({"knob": {"startDegrees": 90}})");
    const juce::Range<float> fallback { 0.5f, 0.75f };
    EXPECT_EQ(onlyStart.knobAngles(fallback), fallback);
}

TEST(ArtManifest, BadLayersAreSkipped)
{
    qz::ArtManifest m;
    addText(m, commonJson);
    addText(m, "{ \"layout\": { \"panel\": [0, 0, 1, 1] ");   // does not parse
    addText(m, "[1, 2, 3]");                                   // an array at the top
    addText(m, "42");                                          // a plain value
    addText(m, "");                                            // nothing
    // A null pointer with a size and a valid pointer without one are both turned away.
    m.addLayer(nullptr, 10);
    m.addLayer("{}", 0);
    const unsigned char junk[] = { 0xff, 0xfe, 0x00, 0x7b, 0x80 };
    m.addLayer(junk, sizeof(junk));
    // Of the eight layers offered just the first was kept, so the checks below still see the
    // defaults.
    ASSERT_EQ(m.layers.size(), 1u);
    EXPECT_EQ(m.glyphOrder("").length(), 41);
    EXPECT_FLOAT_EQ(m.knobAngles({}).getEnd(), 2.6179938f);
    EXPECT_FALSE(m.hasRect("panel"));
    EXPECT_EQ(m.rect("panel", {}), juce::Rectangle<float>());
}

TEST(ArtManifest, DottedPathsKeepEmptyParts)
{
    const auto m = withCommon(R"({"a": {"b": {"c": 4}}})");
    EXPECT_EQ(static_cast<int>(m.lookup("a.b.c")), 4);
    // Splitting at each dot gives "a", "" and "b", and no object here has a property with an empty
    // name.
    EXPECT_TRUE(m.lookup("a..b").isVoid());
    EXPECT_TRUE(m.lookup("a.b.").isVoid());
    EXPECT_TRUE(m.lookup(".a").isVoid());
    EXPECT_TRUE(m.lookup("A.b.c").isVoid()); // case-sensitive
    EXPECT_TRUE(m.lookup("").getDynamicObject() != nullptr); // no parts: the newest layer itself
    EXPECT_TRUE(m.lookup("").getDynamicObject()->hasProperty("a"));
    // Objects are not merged: "frames" alone is the newest layer's whole object.
    const auto n = withCommon(R"({"frames": {"lamp": 5}})");
    EXPECT_FALSE(n.lookup("frames").getDynamicObject()->hasProperty("button"));
    EXPECT_EQ(n.frames("button", 9), 2);
}

TEST(ArtManifest, NoLayersAnswerFallbacks)
{
    const qz::ArtManifest m;
    EXPECT_TRUE(m.lookup("").isVoid());
    EXPECT_EQ(m.frames("button", 2), 2);
    EXPECT_EQ(m.glyphOrder("abc"), "abc");
    EXPECT_EQ(m.designSize({ 3, 4 }), juce::Point<int>(3, 4));
}
