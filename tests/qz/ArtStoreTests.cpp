/*
 * Exercises how embedded resources become drawable art: identifiers are split into name, density
 * and extension, PNG data goes into per-density slots, and JSON manifests stack into layers. Most
 * tests build a fixture source or a bare image, then check the choice of density, lazy decoding,
 * drawing into small in-memory images, and lookups through the store and its skins. The cache
 * tests check that one store serves each identifier table and lives as long as its holders.
 * Decoded pixels are state kept inside the image, so the order of decode, release, replace and
 * adopt calls within a test matters.
 */
#include "qz/ArtStore.h"
#include "qz/EmbeddedArt.h"
#include "QZArt.h"
#include "QzTestSupport.h"
#include <gtest/gtest.h>

using qztest::FixtureArt;
using qztest::red;
using qztest::green;
using qztest::blue;
using qztest::pngOf;

namespace
{

juce::Colour pixelAt(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

// Which density a draw used, told by the colour each density is filled with.
juce::Colour drawnColour(const qz::ArtImage& art, float pixelScale)
{
    // The target starts transparent and is read at its middle, away from the edges where
    // resampling could blend the art with the background.
    juce::Image target(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(target);
    art.draw(g, { 0.0f, 0.0f, 8.0f, 8.0f }, pixelScale, juce::RectanglePlacement::stretchToFit);
    return pixelAt(target, 4, 4);
}
} // namespace

TEST(ArtStore, SplitsIdentifiersIntoNameScaleAndExtension)
{
    FixtureArt art;
    // A density suffix counts only from 1x to 3x and only when a name remains before it. So
    // capAmp2x gives capAmp at 2, and the underscore in glyphs_3x is dropped, while a4x and 2x
    // stay whole names.
    art.add("capAmp2x_png", pngOf(4, 4, red))
        .add("panel1x_png", pngOf(4, 4, red))
        .add("glyphs_3x_png", pngOf(6, 6, red))
        .add("a4x_png", pngOf(2, 2, red))
        .add("x2x_png", pngOf(2, 2, red))
        .add("_2x_png", pngOf(2, 2, red))      // splits into nothing: skipped
        .add("2x_png", pngOf(2, 2, red))
        .add("plain_PNG", pngOf(2, 2, red))    // extension compared in lower case
        .add("Plain_png", pngOf(2, 2, red))
        .add("nounderscore", pngOf(2, 2, red))
        .add("_png", pngOf(2, 2, red))
        .add("notes_txt", qztest::textBlock("x"));
    const qz::ArtStore store(art.source());
    ASSERT_NE(store.find("capAmp"), nullptr);
    EXPECT_EQ(store.find("capAmp")->maxScale, 2);
    EXPECT_EQ(store.find("panel")->maxScale, 1);
    EXPECT_EQ(store.find("glyphs")->maxScale, 3);
    EXPECT_NE(store.find("a4x"), nullptr);
    EXPECT_EQ(store.find("x")->maxScale, 2);
    EXPECT_NE(store.find("2x"), nullptr);
    EXPECT_NE(store.find("plain"), nullptr);
    EXPECT_NE(store.find("Plain"), nullptr);
    EXPECT_EQ(store.find("PLAIN"), nullptr); // names are case-sensitive
    EXPECT_EQ(store.find("notes"), nullptr);
    // The eight are capAmp, panel, glyphs, a4x, x, 2x, plain and Plain. Identifiers with no
    // extension, no name or a txt extension add nothing.
    EXPECT_EQ(store.images.size(), 8u);
}

TEST(ArtStore, PicksDensityWithFallbackOrder)
{
    qz::ArtImage all;
    const auto one = pngOf(2, 2, red), two = pngOf(4, 4, green), three = pngOf(6, 6, blue);
    all.addResource(1, one.getData(), static_cast<int>(one.getSize()));
    all.addResource(2, two.getData(), static_cast<int>(two.getSize()));
    all.addResource(3, three.getData(), static_cast<int>(three.getSize()));
    // The smallest density that covers the pixel scale wins, and the largest one present serves
    // when none does. A scale may exceed a density by about a thousandth before the next is taken:
    // 1.001 still uses 1, 1.0011 moves to 2, and 4.0 stops at 3. Zero and negative scales fall to
    // the lowest.
    const struct
    {
        float p;
        int scale;
    } cases[] = { { 0.0f, 1 }, { -3.0f, 1 }, { 1.0f, 1 }, { 1.0005f, 1 }, { 1.001f, 1 }, { 1.0009f, 1 },
                  { 1.0011f, 2 }, { 1.25f, 2 }, { 2.0f, 2 }, { 2.5f, 3 }, { 4.0f, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ(all.scaleFor(c.p), c.scale) << c.p;
    // Non-finite and huge scales must not reach an integer conversion unchecked: infinity and 1e30
    // end at the largest density, and NaN, which fails every ordered comparison, ends at the
    // smallest.
    EXPECT_EQ(all.scaleFor(std::numeric_limits<float>::infinity()), 3);
    EXPECT_EQ(all.scaleFor(1e30f), 3);
    EXPECT_EQ(all.scaleFor(std::numeric_limits<float>::quiet_NaN()), 1);

    qz::ArtImage oneAndThree;
    oneAndThree.addResource(1, one.getData(), static_cast<int>(one.getSize()));
    oneAndThree.addResource(3, three.getData(), static_cast<int>(three.getSize()));
    // With density 2 absent, a request for 2.0 goes up to 3 rather than down to 1, so art is
    // shrunk in preference to being enlarged.
    EXPECT_EQ(oneAndThree.scaleFor(2.0f), 3);
    EXPECT_EQ(oneAndThree.scaleFor(1.0f), 1);

    qz::ArtImage onlyTwo;
    onlyTwo.addResource(2, two.getData(), static_cast<int>(two.getSize()));
    for (float p : { 0.5f, 1.0f, 2.0f, 3.0f, 7.0f })
    {
        EXPECT_EQ(onlyTwo.scaleFor(p), 2);
        EXPECT_TRUE(qztest::near(drawnColour(onlyTwo, p), green));
    }
    // Design size is the pixel size divided by the density: 4 pixels at density 2 give 2, even
    // though no 1x image exists.
    EXPECT_EQ(onlyTwo.designSize(), juce::Point<int>(2, 2));

    qz::ArtImage onlyOne;
    onlyOne.addResource(1, one.getData(), static_cast<int>(one.getSize()));
    EXPECT_EQ(onlyOne.scaleFor(3.0f), 1);

    EXPECT_TRUE(qztest::near(drawnColour(all, 1.0f), red));
    EXPECT_TRUE(qztest::near(drawnColour(all, 2.0f), green));
    EXPECT_TRUE(qztest::near(drawnColour(all, 3.0f), blue));
}

TEST(ArtStore, DecodesOnlyTheDensityDrawn)
{
    qz::ArtImage art;
    const auto one = pngOf(2, 2, red), two = pngOf(4, 4, green), three = pngOf(6, 6, blue);
    art.addResource(1, one.getData(), static_cast<int>(one.getSize()));
    art.addResource(2, two.getData(), static_cast<int>(two.getSize()));
    art.addResource(3, three.getData(), static_cast<int>(three.getSize()));
    // Slots are indexed by density itself, hence the loop from 1 to 3. Adding a resource records
    // its data without decoding it.
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(art.slots[s].decoded.isNull());

    const auto& image = art.forScale(2.0f);
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_TRUE(art.slots[1].decoded.isNull());
    EXPECT_TRUE(art.slots[2].decoded.isValid());
    EXPECT_TRUE(art.slots[3].decoded.isNull());
    // The second request hands out the kept image.
    EXPECT_EQ(&art.forScale(1.5f), &image);

    // The return value is the number of bytes freed: 4 by 4 pixels at 4 bytes each, 64 in all. The
    // second call finds nothing decoded and reports 0.
    EXPECT_EQ(art.releaseDecoded(), 4 * 4 * 4);
    EXPECT_TRUE(art.slots[2].decoded.isNull());
    EXPECT_EQ(art.releaseDecoded(), 0);
    EXPECT_EQ(art.forScale(2.0f).getWidth(), 4); // decoded again from the data

    // designSize decodes the largest density only.
    EXPECT_EQ(art.designSize(), juce::Point<int>(2, 2));
    // The 6 pixel image at density 3 gives the design size of 2. That decode stays in its slot, so
    // asking for the size has a memory cost until the next release.
    EXPECT_TRUE(art.slots[3].decoded.isValid());
    EXPECT_TRUE(art.slots[1].decoded.isNull());
}

TEST(ArtStore, AddResourceRejectsBadScalesAndKeepsDecodedOnReplace)
{
    qz::ArtImage art;
    const auto one = pngOf(2, 2, red), other = pngOf(3, 3, green);
    // Densities outside 1 to 3, null data and a zero size are each ignored, leaving the image as
    // if nothing had been added. A density of 0 then means that there is nothing to draw.
    art.addResource(0, one.getData(), 10);
    art.addResource(4, one.getData(), 10);
    art.addResource(1, nullptr, 10);
    art.addResource(1, one.getData(), 0);
    EXPECT_EQ(art.maxScale, 0);
    EXPECT_TRUE(art.forScale(1.0f).isNull());
    EXPECT_EQ(art.scaleFor(1.0f), 0);
    EXPECT_EQ(art.designSize(), juce::Point<int>());

    art.addResource(1, one.getData(), static_cast<int>(one.getSize()));
    EXPECT_EQ(art.forScale(1.0f).getWidth(), 2);
    // New data does not disturb pixels already handed out. To see it through forScale, the slot
    // has to be released first; decodeCopy bypasses the slot and reads the 3 pixel image at once.
    art.addResource(1, other.getData(), static_cast<int>(other.getSize()));
    EXPECT_EQ(art.forScale(1.0f).getWidth(), 2); // the decoded image is kept
    EXPECT_EQ(art.decodeCopy(1).getWidth(), 3);  // a fresh decode sees the new data
    // Density 0 is out of range and density 2 has no data; both give a null image.
    EXPECT_TRUE(art.decodeCopy(0).isNull());
    EXPECT_TRUE(art.decodeCopy(2).isNull());
}

TEST(ArtStore, AdoptDecodedFillsOnlyEmptySlots)
{
    qz::ArtImage art;
    const auto two = pngOf(4, 4, green);
    art.addResource(2, two.getData(), static_cast<int>(two.getSize()));
    // decodeCopy leaves the slot untouched, so decoding and storing are two separate steps, and
    // adoptDecoded performs the second.
    auto copy = art.decodeCopy(2);
    EXPECT_TRUE(art.slots[2].decoded.isNull());
    art.adoptDecoded(2, copy);
    // Comparing two juce::Image objects tests whether they share the same pixel data, so this
    // proves the slot holds the very image handed in and not a lookalike.
    EXPECT_EQ(art.slots[2].decoded, copy);
    // The slot is already filled, so the 9 pixel image is dropped and the 4 pixel one stays.
    art.adoptDecoded(2, juce::Image(juce::Image::ARGB, 9, 9, true));
    EXPECT_EQ(art.slots[2].decoded.getWidth(), 4);
    // A null image and a density beyond the slots are both ignored; the latter must not index past
    // the array.
    art.adoptDecoded(3, juce::Image());
    art.adoptDecoded(7, copy);
    EXPECT_TRUE(art.slots[3].decoded.isNull());
}

TEST(ArtStore, UndecodablePngDrawsNothingAndIsTriedAgain)
{
    FixtureArt art;
    // The hex escape ends after 89 because P is not a hex digit. The text opens like a PNG
    // signature but is not one, whereas the second resource has a genuine header and loses the
    // later half of its data.
    art.add("broken1x_png", qztest::textBlock("\x89PNG not really"))
        .add("truncated1x_png", [] {
            auto png = pngOf(8, 8, red);
            png.setSize(png.getSize() / 2);
            return png;
        }());
    const qz::ArtStore store(art.source());
    for (const char* name : { "broken", "truncated" })
    {
        const auto* image = store.find(name);
        ASSERT_NE(image, nullptr) << name; // it has data, so it is listed
        juce::Image target(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(target);
        // A failed decode shows as a null image, a false result from each draw call and a zero
        // design size, and the target stays transparent. Callers can use the false result to paint
        // something else.
        EXPECT_TRUE(image->forScale(1.0f).isNull());
        EXPECT_FALSE(image->draw(g, { 0.0f, 0.0f, 10.0f, 10.0f }, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_FALSE(image->drawFrame(g, { 0.0f, 0.0f, 10.0f, 10.0f }, 1.0f, 0, 2));
        EXPECT_FALSE(image->drawRotated(g, { 0.0f, 0.0f, 10.0f, 10.0f }, 1.0f, 0.5f));
        EXPECT_EQ(image->designSize(), juce::Point<int>());
        EXPECT_EQ(target.getPixelAt(5, 5).getAlpha(), 0);
    }
    // Decoding elsewhere and handing a good image in repairs the slot.
    const auto* broken = store.find("broken");
    // adoptDecoded works through a pointer to const: the decoded pixels are a cache that changes
    // even in a const store. The slot was still empty after the failed decodes, so the image is
    // accepted.
    broken->adoptDecoded(1, juce::Image(juce::Image::ARGB, 3, 3, true));
    EXPECT_EQ(broken->forScale(1.0f).getWidth(), 3);
}

TEST(ArtStore, FilmstripFramesAndRotation)
{
    qz::ArtImage strip;
    const auto png = qztest::filmstripPng(30, 10, { red, green, blue });
    strip.addResource(1, png.getData(), static_cast<int>(png.getSize()));
    // Frame numbers are clamped to the strip: 5 of 3 shows the last frame, blue, and -1 shows the
    // first, red.
    const struct
    {
        int frame, count;
        juce::Colour colour;
    } cases[] = { { 5, 3, blue }, { -1, 3, red }, { 1, 3, green }, { 2, 3, blue } };
    for (const auto& c : cases)
    {
        juce::Image target(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(target);
        EXPECT_TRUE(strip.drawFrame(g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, c.frame, c.count));
        EXPECT_TRUE(qztest::near(target.getPixelAt(10, 10), c.colour)) << c.frame;
    }
    juce::Image target(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(target);
    // A frame count of zero, a rectangle without width and more frames than the strip has pixels
    // are refused before anything is painted, which the transparent pixel below confirms.
    EXPECT_FALSE(strip.drawFrame(g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, 0, 0));
    EXPECT_FALSE(strip.drawFrame(g, { 0.0f, 0.0f, 0.0f, 20.0f }, 1.0f, 0, 3));
    EXPECT_FALSE(strip.drawFrame(g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, 0, 91)); // cells of 0 pixels
    EXPECT_EQ(target.getPixelAt(10, 10).getAlpha(), 0);

    // A 100-pixel-wide image drawn turned into a 40 x 20 rectangle is 40 wide, whatever the height:
    // its 50-pixel height becomes 20 and overflows nothing horizontally.
    qz::ArtImage wide;
    const auto widePng = pngOf(100, 50, red);
    wide.addResource(1, widePng.getData(), static_cast<int>(widePng.getSize()));
    juce::Image canvas(juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics cg(canvas);
        EXPECT_TRUE(wide.drawRotated(cg, { 10.0f, 20.0f, 40.0f, 20.0f }, 1.0f, 0.0f));
    }
    // The image is scaled by 40 / 100 = 0.4 and covers x 10 to 50 and y 20 to 40. The samples at
    // 11 and 48 lie just inside; 8, 52 and y 18 lie just outside.
    EXPECT_TRUE(qztest::near(canvas.getPixelAt(11, 30), red));
    EXPECT_TRUE(qztest::near(canvas.getPixelAt(48, 30), red));
    EXPECT_EQ(canvas.getPixelAt(8, 30).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(52, 30).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(30, 18).getAlpha(), 0);
    // A quarter turn stands it upright: 20 wide and 40 high about the same centre.
    juce::Image turned(juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics tg(turned);
        EXPECT_TRUE(wide.drawRotated(tg, { 10.0f, 20.0f, 40.0f, 20.0f }, 1.0f, juce::MathConstants<float>::halfPi));
    }
    // About the centre (30, 30) the turned image covers x 20 to 40 and y 10 to 50, so y 12 is
    // painted although the rectangle starts at 20, and x 15 is empty although the rectangle
    // includes it.
    EXPECT_TRUE(qztest::near(turned.getPixelAt(30, 12), red));
    EXPECT_EQ(turned.getPixelAt(15, 30).getAlpha(), 0);
    EXPECT_FALSE(wide.drawRotated(g, { 0.0f, 0.0f, 0.0f, 5.0f }, 1.0f, 0.0f));
}

TEST(ArtStore, ManifestLayersAreCommonThenArtWhateverTheListOrder)
{
    FixtureArt art;
    // The art layer is listed first and common last, so list order alone would let common win for
    // the lamp. The near misses charset, other and Common carry values in the nineties that would
    // show if one of them were read.
    art.add("art_json", qztest::textBlock(R"({"frames": {"lamp": 7}, "layout": {"logo": [1, 2, 3, 4]}})"))
        .add("charset_json", qztest::textBlock(R"({"frames": {"lamp": 99, "button": 99}})"))
        .add("other_json", qztest::textBlock(R"({"frames": {"button": 98}})"))
        .add("Common_json", qztest::textBlock(R"({"frames": {"button": 97}})"))
        .add("common_json", qztest::textBlock(R"({"frames": {"lamp": 3, "button": 2}})"));
    const qz::ArtStore store(art.source());
    ASSERT_EQ(store.manifest.layers.size(), 2u);
    EXPECT_EQ(store.manifest.frames("lamp", 0), 7);   // "art" is the newer layer
    // The art layer has no button entry, so the lookup falls through to common: layers are merged
    // key by key, not replaced whole.
    EXPECT_EQ(store.manifest.frames("button", 0), 2); // only "common" and "art" are read
    EXPECT_TRUE(store.manifest.hasRect("logo"));
}

TEST(ArtStore, BrokenArtManifestLeavesTheCommonLayer)
{
    FixtureArt art;
    // The second manifest lacks its final closing brace. A parse failure drops that layer
    // entirely, including the panel rectangle that was readable before the error.
    art.add("common_json", qztest::textBlock(R"({"glyphs": {"order": "0123"}, "knob": {"startDegrees": -150, "endDegrees": 150}})"))
        .add("art_json", qztest::textBlock(R"({"layout": {"panel": [0, 0, 1280, 840]})"));
    const qz::ArtStore store(art.source());
    ASSERT_EQ(store.manifest.layers.size(), 1u);
    EXPECT_EQ(store.manifest.glyphOrder(""), "0123");
    // Manifests give angles in degrees and the range is in radians: -150 * pi / 180 is about
    // -2.618.
    EXPECT_FLOAT_EQ(store.manifest.knobAngles({}).getStart(), -2.6179938f);
    EXPECT_FALSE(store.manifest.hasRect("panel"));
}

TEST(ArtStore, MissingDataAndLaterDuplicates)
{
    FixtureArt art;
    // An identifier can be listed while its lookup gives null or zero bytes. Neither creates an
    // image or a manifest layer, so find returns null instead of an image that cannot draw.
    art.addNull("ghost1x_png")
        .addNull("common_json")
        .add("empty1x_png", juce::MemoryBlock())
        .add("twice1x_png", pngOf(2, 2, red))
        .add("twice_1x_png", pngOf(5, 5, green));
    const qz::ArtStore store(art.source());
    EXPECT_EQ(store.find("ghost"), nullptr);
    EXPECT_EQ(store.find("empty"), nullptr);
    EXPECT_TRUE(store.manifest.layers.empty());
    ASSERT_NE(store.find("twice"), nullptr);
    // Both spellings reduce to the name twice at density 1. Nothing had been decoded when the
    // second arrived, so its 5 pixel data is what the first decode reads.
    EXPECT_EQ(store.find("twice")->forScale(1.0f).getWidth(), 5); // the later identifier supplies the slot
}

TEST(ArtStore, SkinsOfEmptyAndFullStores)
{
    // The braces matter: with parentheses after ArtSource, the line would declare a function
    // instead of a store.
    const qz::ArtStore empty(qz::ArtSource {});
    const auto skin = empty.makeSkin();
    for (const auto* handle : { skin.knob, skin.toggle, skin.button, skin.lamp, skin.bezel, skin.glyphs, skin.panel,
                                skin.lettering, skin.selector })
        EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(skin.manifest.layers.empty());
    // A skin refers back to its store, and its handles are the same pointers that find returns, so
    // the store has to outlive every skin made from it.
    EXPECT_EQ(skin.store, &empty);
    EXPECT_EQ(skin.art("panel"), nullptr);
    EXPECT_FLOAT_EQ(skin.scale, 1.0f);
    // A skin made without a store must also answer null rather than follow a null store pointer.
    EXPECT_EQ(qz::Skin {}.art("panel"), nullptr);

    FixtureArt art;
    art.add("panel1x_png", pngOf(4, 4, red)).add("glyphs2x_png", pngOf(4, 4, red)).add("capBrass1x_png", pngOf(4, 4, red));
    const qz::ArtStore store(art.source());
    const auto full = store.makeSkin();
    EXPECT_EQ(full.panel, store.find("panel"));
    EXPECT_EQ(full.glyphs, store.find("glyphs"));
    // Absent art leaves its handle null. Names without a handle of their own, such as capBrass,
    // are reached through art.
    EXPECT_EQ(full.knob, nullptr);
    EXPECT_EQ(full.art("capBrass"), store.find("capBrass"));

    // A count or lookup that is missing gives an empty store.
    auto noLookup = art.source();
    noLookup.lookup = nullptr;
    EXPECT_TRUE(qz::ArtStore(noLookup).images.empty());
    auto noCount = art.source();
    noCount.count = 0;
    EXPECT_TRUE(qz::ArtStore(noCount).images.empty());
}

TEST(ArtStore, SkinPixelScaleFollowsTheContext)
{
    qz::Skin skin;
    skin.scale = 1.5f;
    juce::Image target(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(target);
    // The skin's own scale is multiplied by that of the context: 1.5 alone, then 1.5 * 2 = 3 once
    // the transform is added.
    EXPECT_FLOAT_EQ(skin.pixelScale(g), 1.5f);
    g.addTransform(juce::AffineTransform::scale(2.0f));
    EXPECT_FLOAT_EQ(skin.pixelScale(g), 3.0f);
}

TEST(ArtStoreCache, OneStorePerSourceReadOnce)
{
    FixtureArt art;
    art.add("common_json", qztest::textBlock(R"({"frames": {"lamp": 3}})")).add("logo1x_png", pngOf(2, 2, red));
    qz::ArtStoreCache cache;
    const auto source = art.source();
    auto& first = cache.forSource(source);
    auto& again = cache.forSource(source);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.manifest.layers.size(), 1u);

    // Another record with the same identifier table shares the store.
    qz::ArtSource sameNames { source.names, 1, source.lookup };
    EXPECT_EQ(&cache.forSource(sameNames), &first);

    auto& none = cache.forSource(qz::ArtSource {});
    EXPECT_NE(&none, &first);
    EXPECT_TRUE(none.images.empty());
    EXPECT_EQ(cache.stores.size(), 2u);
}

TEST(ArtStoreCache, SharedWhileAnyHolderLives)
{
    FixtureArt art;
    art.add("logo1x_png", pngOf(2, 2, red));
    const auto source = art.source();
    {
        // The first holder creates the shared cache and the last one destroys it. The counts here,
        // and the empty cache at the end, hold only if nothing else in the test process keeps a
        // holder alive.
        juce::SharedResourcePointer<qz::ArtStoreCache> a;
        auto& store = a->forSource(source);
        {
            juce::SharedResourcePointer<qz::ArtStoreCache> b;
            EXPECT_EQ(&b->forSource(source), &store);
            EXPECT_EQ(b.getReferenceCount(), 2);
        }
        EXPECT_EQ(a.getReferenceCount(), 1);
    }
    juce::SharedResourcePointer<qz::ArtStoreCache> fresh;
    EXPECT_TRUE(fresh->stores.empty()); // freed with the last holder, built anew
}

TEST(EmbeddedArt, KitDefaultsAreEmbedded)
{
    int size = 0;
    const char* data = QZArt::getNamedResource("common_json", size);
    ASSERT_NE(data, nullptr);
    EXPECT_GT(size, 0);
    EXPECT_EQ(QZArt::getNamedResource("no_such_thing", size), nullptr);
    // A failed lookup also resets the size, so the earlier positive value cannot be mistaken for
    // the length of a null result.
    EXPECT_EQ(size, 0);

    const auto& source = qz::embeddedArtSource();
    // The source has to expose the generated table itself, not a copy, since the cache tells
    // sources apart by that pointer. The cast makes the comparison one of addresses.
    EXPECT_EQ(source.names, static_cast<const char* const*>(QZArt::namedResourceList));
    EXPECT_EQ(source.count, QZArt::namedResourceListSize);
    const qz::ArtStore store(source);
    const auto& m = store.manifest;
    // The fallback passed is 0, so a missing entry would show up as 0 instead of passing
    // unnoticed.
    EXPECT_EQ(m.frames("toggle", 0), 2);
    EXPECT_EQ(m.frames("button", 0), 2);
    EXPECT_EQ(m.frames("lamp", 0), 3);
    EXPECT_EQ(m.frames("selector", 0), 3);
    EXPECT_EQ(m.glyphOrder(""), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_FLOAT_EQ(m.knobAngles({}).getStart(), -2.6179938f);
    EXPECT_FLOAT_EQ(m.knobAngles({}).getEnd(), 2.6179938f);
}

namespace
{
// Art whose every pixel differs from its neighbours, with see-through parts.
juce::MemoryBlock tonePng(int width, int height)
{
    // The channel values wrap at 256, for example x 37 gives 259, stored as 3. The sharp steps
    // this makes, and the three translucent columns on the left, expose small errors in resampling
    // or blending.
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8) (x * 7), (juce::uint8) (y * 11), (juce::uint8) ((x * y) % 256),
                                                (juce::uint8) (x < 3 ? 90 : 255)));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// Gives the worst difference in a single channel. The size of the first image sets the loop, so
// both images need equal dimensions. The 8-bit channels are promoted to int before subtraction, so
// negative differences do not wrap.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            worst = std::max({ worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}
} // namespace

// Art kept resampled for its place and copied looks as the art resampled in place, at scaled,
// fractional and whole-pixel placements, under a clip of several rectangles, painted again and
// again (the kept copy) and at the opacity asked for.
TEST(ArtStore, ArtCopiedOnThePixelGridLooksAsDrawnInPlace)
{
    qztest::FixtureArt art;
    art.add("tone1x_png", tonePng(40, 30));
    const qz::ArtStore store(art.source());
    const auto* tone = store.find("tone");
    ASSERT_NE(tone, nullptr);
    // The second place is the art's own 40 by 30 size at a whole-pixel origin, the fourth is
    // exactly double, and the other two have fractional origins and uneven scaling.
    const juce::Rectangle<float> places[] = { { 3.3f, 4.7f, 57.6f, 41.2f }, { 10.0f, 6.0f, 40.0f, 30.0f },
                                              { 0.5f, 0.25f, 23.0f, 77.0f }, { 12.0f, 5.0f, 80.0f, 60.0f } };
    juce::RectangleList<int> clip;
    clip.add({ 0, 0, 100, 9 });
    clip.add({ 20, 15, 13, 40 });
    clip.add({ 50, 30, 50, 50 });
    for (const auto& place : places)
        for (float opacity : { 1.0f, 0.6f })
        {
            SCOPED_TRACE(place.toString() + " at " + juce::String(opacity));
            // Both variants paint over the same opaque background, so differences in alpha show up
            // as colour. The checks inside are EXPECT because an ASSERT returns without a value,
            // which a lambda returning an image cannot do.
            const auto paint = [&](bool onGrid) {
                juce::Image image(juce::Image::ARGB, 100, 100, true);
                juce::Graphics g(image);
                g.fillAll(juce::Colours::darkslategrey);
                g.reduceClipRegion(clip);
                // The second pass paints over the first, so translucent results build up equally
                // in both variants. The saved state keeps an opacity set in one pass from leaking
                // into the next.
                for (int again = 0; again < 2; ++again)
                {
                    juce::Graphics::ScopedSaveState state(g);
                    if (onGrid)
                        EXPECT_TRUE(tone->drawOnGrid(g, place, 1.0f, juce::RectanglePlacement::stretchToFit, opacity));
                    else
                    {
                        // draw takes its opacity from the context, while drawOnGrid is given it as
                        // an argument.
                        g.setOpacity(opacity);
                        EXPECT_TRUE(tone->draw(g, place, 1.0f, juce::RectanglePlacement::stretchToFit));
                    }
                }
                return image;
            };
            // Two levels out of 255 leave room for rounding when a resampled copy is blended in a
            // separate step.
            EXPECT_LE(largestDifference(paint(false), paint(true)), 2);
        }
    // The number of kept copies is bounded however many places are painted, and releasing the
    // decoded art discards them as well.
    EXPECT_LE(tone->placed.size(), qz::ArtImage::placedKept);
    EXPECT_GT(tone->releaseDecoded(), 0);
    EXPECT_TRUE(tone->placed.empty());
}
