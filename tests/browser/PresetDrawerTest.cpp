#include "DrawerFixture.h"
#include "browser/BrowserHost.h"
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "processor/factory/FactoryLibrary.h"
#include "qz/EditorBase.h"

using namespace drawertest;

namespace
{
using Drawer = DrawerTest;

juce::String valueLabel(const vsbrowse::Chip& key)
{
    return key.keyLabel;
}

// A see-through child that notes every region the window paints under it.
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override { painted.add(g.getClipBounds()); }
    juce::RectangleList<int> painted;
};
} // namespace

TEST_F(Drawer, PresetButtonOpensWithFocusInSearchAndEscapeGivesFocusBack)
{
    auto& d = drawer();
    EXPECT_EQ(d.categoryChips.size(), 13u);
    EXPECT_EQ(d.categoryChips[0]->caption, "All");
    for (const auto& chip : d.categoryChips)
        EXPECT_NE(chip->caption, "Init");
    EXPECT_EQ(d.tagChips.size(), 11u);
    EXPECT_EQ(d.tagChips.back()->caption, "PRODUCER");
    EXPECT_EQ(d.scopeChips.size(), 4u);
    EXPECT_FALSE(d.isVisible());

    murktest::click(editor->presetButton);
    ASSERT_TRUE(d.isOpen);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.getBounds(), juce::Rectangle<int>(8, 90, 284, 748));
    EXPECT_TRUE(d.searchBox.hasKeyboardFocus(false));
    const auto total = juce::String(d.model.presetCount);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().first, "Preset browser, " + total + " presets. " + total + " presets match.");
    EXPECT_EQ(heard.back().second, 2);
    // The loaded factory preset is selected.
    EXPECT_EQ(d.list.getSelectedRow(), d.rowOfLoaded());
    murktest::pumpMessages(700);
    EXPECT_EQ(heardCount(total + " presets match."), 1);

    murktest::pressKey(escapeKey); // the search field is empty: the drawer closes
    pump();
    EXPECT_FALSE(d.isOpen);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(editor->presetButton.hasKeyboardFocus(false));
    murktest::click(editor->presetButton);
    murktest::click(editor->presetButton); // a second click closes it
    EXPECT_FALSE(d.isOpen);
}

TEST_F(Drawer, TypingNarrowsTheListAndTheCountIsHeardOnceAfterTheLastKey)
{
    auto& d = drawer();
    d.openDrawer();
    heard.clear();
    murktest::typeText("qqxq");
    pump(100);
    EXPECT_EQ(d.model.search, "qqxq");
    EXPECT_EQ(d.getNumRows(), 0);
    EXPECT_FALSE(d.prevKey.isEnabled());
    EXPECT_EQ(heardCount("No presets match."), 0);
    murktest::pumpMessages(700);
    EXPECT_EQ(heardCount("No presets match."), 1);
    EXPECT_EQ(d.searchBox.getDescription(), "Type to filter the list by name, category or tag. No presets match.");

    // Escape with text clears it, the second closes.
    murktest::pressKey(escapeKey);
    pump();
    EXPECT_TRUE(d.isOpen);
    EXPECT_EQ(d.searchBox.getText(), "");
    EXPECT_EQ(d.getNumRows(), d.model.shownCount);
    EXPECT_EQ(d.model.shownCount, d.model.presetCount);
    murktest::pressKey(escapeKey);
    pump();
    EXPECT_FALSE(d.isOpen);

    // Closing before the delay ends cancels the announcement.
    d.openDrawer();
    heard.clear();
    murktest::typeText("b");
    pump(50);
    d.closeDrawer(false);
    murktest::pumpMessages(700);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Drawer, FilterKeysStepAndWrap)
{
    auto& d = drawer();
    d.openDrawer();
    const auto& vocab = velt::factory::Library::get().vocabularyTags;

    struct Case
    {
        vsbrowse::Chip* key;
        vsbrowse::Chip* value;
        juce::StringArray labels; // after each click
    };
    const Case cases[] = {
        { &d.tagNext, &d.tagValue, { "MONO", "LEGATO" } },
        { &d.tagPrev, &d.tagValue, { "MONO", "ANY", "PRODUCER" } },
        { &d.scopeNext, &d.scopeValue, { "FAVS", "USER", "FACTORY", "ALL" } },
        { &d.scopePrev, &d.scopeValue, { "FACTORY" } },
        { &d.categoryPrev, &d.categoryValue, { "MAD", "BELLS" } },
        { &d.categoryNext, &d.categoryValue, { "MAD", "ALL", "BASS" } },
    };
    for (const auto& c : cases)
        for (const auto& expected : c.labels)
        {
            murktest::click(*c.key);
            EXPECT_EQ(valueLabel(*c.value), expected) << c.key->getTitle();
        }
    EXPECT_EQ(d.model.categoryFilter, "Bass");
    EXPECT_TRUE(d.categoryChips[1]->getToggleState());
    EXPECT_EQ(d.categoryChips[1]->countText, juce::String(d.model.shownCount));
    EXPECT_EQ(d.categoryChips[0]->countText, "");
    EXPECT_EQ(d.categoryValue.getTitle(), "Category filter: bass");

    // Two tags on by hand, then a step: the first alone.
    d.setTag("PRODUCER", false);
    d.setTag(vocab[3], true);
    d.setTag(vocab[5], true);
    EXPECT_EQ(valueLabel(d.tagValue), vocab[3] + " +1");
    murktest::click(d.tagNext);
    EXPECT_EQ(valueLabel(d.tagValue), "MONO");
    EXPECT_TRUE(d.tagChips[0]->getToggleState());
    EXPECT_FALSE(d.tagChips[3]->getToggleState());
    for (const auto& row : d.model.rows)
        EXPECT_TRUE(d.model.items[(size_t) row].tags.contains("MONO"));
}

TEST_F(Drawer, ChoosersOpenInPlaceAndEscapeClosesOnlyTheChooser)
{
    auto& d = drawer();
    d.openDrawer();
    murktest::click(d.tagValue);
    ASSERT_EQ(d.chooser, 1);
    EXPECT_FALSE(d.list.isVisible());
    EXPECT_TRUE(d.tagValue.getToggleState());
    // Eleven chips in rows of three, the last stretched to the column's edge, Done below.
    EXPECT_EQ(d.tagChips[10]->getBounds(), juce::Rectangle<int>(102, 238, 160, 20));
    EXPECT_TRUE(d.doneKey.isVisible());
    EXPECT_EQ(d.doneKey.getBounds(), juce::Rectangle<int>(22, 264, 240, 22));
    const auto list = d.list.getBounds();

    // Tag chips switch several tags in a row; the chooser stays open.
    murktest::click(*d.tagChips[0]);
    murktest::click(*d.tagChips[4]);
    EXPECT_EQ(d.chooser, 1);
    EXPECT_EQ(valueLabel(d.tagValue), "MONO +1");

    murktest::pressKey(escapeKey);
    pump();
    EXPECT_EQ(d.chooser, -1);
    EXPECT_TRUE(d.isOpen);
    EXPECT_TRUE(d.tagValue.hasKeyboardFocus(false));
    EXPECT_TRUE(d.list.isVisible());
    EXPECT_EQ(d.list.getBounds(), list);
    EXPECT_FALSE(d.doneKey.isVisible());

    // A category chip closes its chooser and focuses the value key; no Done key there.
    murktest::click(d.categoryValue);
    EXPECT_FALSE(d.doneKey.isVisible());
    murktest::click(*d.categoryChips[2]);
    EXPECT_EQ(d.chooser, -1);
    EXPECT_EQ(d.model.categoryFilter, d.model.categoryChoices[2]);
    EXPECT_TRUE(d.categoryValue.hasKeyboardFocus(false));

    // The Done key under the tag chooser.
    murktest::click(d.tagValue);
    murktest::click(d.doneKey);
    EXPECT_EQ(d.chooser, -1);
    EXPECT_TRUE(d.tagValue.hasKeyboardFocus(false));
    murktest::pressKey(escapeKey);
    pump();
    EXPECT_FALSE(d.isOpen);
}

TEST_F(Drawer, LayoutAtFullSize)
{
    auto& d = drawer();
    d.openDrawer();
    EXPECT_FLOAT_EQ(d.scale, 1.0f);
    EXPECT_FLOAT_EQ(d.keyBandHeight, 92.0f);
    EXPECT_EQ(d.topCloseKey.getBounds(), juce::Rectangle<int>(170, 19, 92, 24));
    EXPECT_EQ(d.searchBox.getBounds(), juce::Rectangle<int>(22, 52, 240, 22));
    EXPECT_EQ(d.list.getBounds(), juce::Rectangle<int>(19, 172, 244, 462));
    EXPECT_EQ(d.list.getRowHeight(), 42);
    struct Key
    {
        vsbrowse::Chip* key;
        float x, y, w;
    };
    const Key keys[] = {
        { &d.prevKey, 14.2f, 649, 63.9f },   { &d.nextKey, 82.1f, 649, 63.9f }, { &d.favKey, 150.0f, 649, 51.9f },
        { &d.undoKey, 205.9f, 649, 63.9f },  { &d.closeKey, 14.2f, 677, 76.53f },
        { &d.loadFileKey, 94.73f, 677, 64.53f }, { &d.addPackKey, 163.26f, 677, 106.53f },
        { &d.saveAsKey, 14.2f, 705, 86.53f }, { &d.renameKey, 104.73f, 705, 80.53f },
        { &d.deleteKey, 189.26f, 705, 80.53f },
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.key->getBounds(), d.px(k.x, k.y, k.w, 24.0f)) << k.key->keyLabel;

    // The count line and, for an empty Favs view, the message under it.
    d.setScope(1);
    EXPECT_EQ(d.getNumRows(), 0);
    pump();
    const auto snapshot = editor->createComponentSnapshot(d.getBounds());
    int lit = 0;
    for (int y = 172; y < 200; ++y)
        for (int x = 22; x < 262; ++x)
            lit += snapshot.getPixelAt(x, y) == vsbrowse::lcd::mid ? 1 : 0;
    EXPECT_GT(lit, 20); // "NO FAVOURITES YET"
}

TEST_F(Drawer, TheListsScrollBarShowsItsTrackAndThumbAtBothScales)
{
    auto& d = drawer();
    for (const int s : { 1, 2 })
    {
        editor->setSize(1280 * s, 840 * s);
        d.openDrawer();
        d.list.scrollToEnsureRowIsOnscreen(0);
        pump(100);
        auto& bar = d.list.getVerticalScrollBar();
        ASSERT_TRUE(bar.isVisible());
        const auto area = d.getLocalArea(&bar, bar.getLocalBounds());
        EXPECT_EQ(area.getWidth(), 4 * s);
        const auto image = editor->createComponentSnapshot(d.getBounds());
        const auto near = [&image](int px, int py, juce::Colour c) {
            const auto p = image.getPixelAt(px, py);
            return std::abs(p.getRed() - c.getRed()) + std::abs(p.getGreen() - c.getGreen())
                       + std::abs(p.getBlue() - c.getBlue())
                   < 12;
        };
        // The thumb at the top in ink over the bar's whole width, the track under it.
        const int y = area.getY() + 3 * s;
        EXPECT_TRUE(near(area.getX(), y, vsbrowse::lcd::ink)) << s;
        EXPECT_TRUE(near(area.getRight() - 1, y, vsbrowse::lcd::ink)) << s;
        EXPECT_TRUE(near(area.getCentreX(), area.getBottom() - 4 * s, juce::Colour(0xff1e372d))) << s;
        d.closeDrawer(false);
    }
}

TEST_F(Drawer, LcdArrowsStepThroughTheListFromTheClosedFace)
{
    auto& d = drawer();
    EXPECT_FALSE(d.model.modelBuilt);
    murktest::click(editor->nextPresetButton);
    EXPECT_TRUE(d.model.modelBuilt);
    EXPECT_FALSE(d.isOpen);
    const int first = d.rowOfLoaded();
    ASSERT_GE(first, 0);
    EXPECT_EQ(processor.currentProgram, item(first)->factoryIndex);
    EXPECT_TRUE(d.canUndo);

    murktest::click(editor->prevPresetButton);
    const int back = d.rowOfLoaded();
    murktest::click(editor->prevPresetButton);
    EXPECT_EQ(d.rowOfLoaded(), (back - 1 + d.getNumRows()) % d.getNumRows());

    // From the last row, on to row 0.
    const int n = d.getNumRows();
    d.loadRow(n - 1);
    d.step(1);
    EXPECT_EQ(d.rowOfLoaded(), 0);

    // A loaded preset that is filtered out: on gives row 0, back the last row.
    d.setCategory("Pads");
    const int pads = d.getNumRows();
    ASSERT_GT(pads, 2);
    d.setCategory("Bass");
    d.loadRow(1);
    d.setCategory("Pads");
    EXPECT_EQ(d.rowOfLoaded(), -1);
    d.step(1);
    EXPECT_EQ(d.rowOfLoaded(), 0);
    d.setCategory("Bass");
    d.loadRow(1);
    d.setCategory("Pads");
    d.step(-1);
    EXPECT_EQ(d.rowOfLoaded(), pads - 1);
}

TEST_F(Drawer, ShiftArrowsStepCategoriesAndResetTheOtherFilters)
{
    ownPreset("Mine");
    auto& d = drawer();
    d.openDrawer();
    d.loadRow(rowNamed("Mine"));
    ASSERT_EQ(processor.userPresetName, "Mine");
    d.closeDrawer(false);
    d.setScope(2);
    d.setTag("DARK", true);

    struct Case
    {
        int direction;
        juce::String category;
    };
    const auto& vocab = d.model.categoryChoices;
    const Case cases[] = { { 1, vocab[1] }, { 1, vocab[2] }, { -1, vocab[1] }, { -1, vocab[vocab.size() - 1] } };
    for (const auto& c : cases)
    {
        d.stepCategory(c.direction);
        EXPECT_EQ(d.model.categoryFilter, c.category);
        EXPECT_EQ(d.model.scope, 0);
        EXPECT_TRUE(std::none_of(d.model.tagOn.begin(), d.model.tagOn.end(), [](bool on) { return on; }));
        EXPECT_EQ(d.rowOfLoaded(), 0) << c.category;
        EXPECT_EQ(item(0)->category, c.category);
    }

    // Shift held on the face's arrow.
    d.stepCategory(1); // back to the first category
    const auto m = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    editor->nextPresetButton.onClick();
    juce::ModifierKeys::currentModifiers = m;
    EXPECT_EQ(d.model.categoryFilter, vocab[2]);
}

TEST_F(Drawer, PackHeadingsAreSkippedBySelectionAndReturn)
{
    installPack("Dusk Tools", { "Zyx One", "Zyx Two" });
    auto& d = drawer();
    d.openDrawer();
    murktest::typeText("zyx");
    pump(100);
    ASSERT_EQ(d.getNumRows(), 3);
    EXPECT_TRUE(item(0)->isHeading);
    EXPECT_EQ(d.getNameForRow(0), "Pack Dusk Tools by Ann Author");

    // Return with no selection: the first preset, not the heading.
    d.list.deselectAllRows();
    murktest::pressKey(returnKey);
    pump(100);
    EXPECT_EQ(processor.userPresetName, "Zyx One");
    EXPECT_EQ(processor.packName, "Dusk Tools");
    EXPECT_EQ(d.list.getSelectedRow(), 1);
    EXPECT_FALSE(d.renameKey.isEnabled());
    EXPECT_FALSE(d.deleteKey.isEnabled());

    // Clicking the heading moves the selection down to the pack's first preset; nothing loads.
    d.loadRow(2);
    const auto before = rack();
    clickRow(0, 100.0f);
    EXPECT_EQ(d.list.getSelectedRow(), 1);
    EXPECT_EQ(processor.userPresetName, "Zyx Two");
    EXPECT_EQ(rack(), before);

    // The arrows step over the heading: up to the preset above it, down to the pack's first.
    ownPreset("Zyx Own");
    d.userPresetsChanged();
    ASSERT_EQ(d.getNumRows(), 4);
    ASSERT_TRUE(item(1)->isHeading);
    struct Step
    {
        int from;
        juce::KeyPress key;
        int to;
    };
    const Step steps[] = { { 2, juce::KeyPress(juce::KeyPress::upKey), 0 },
                           { 0, juce::KeyPress(juce::KeyPress::downKey), 2 } };
    for (const auto& s : steps)
    {
        d.list.selectRow(s.from);
        d.list.grabKeyboardFocus();
        murktest::pressKey(s.key);
        EXPECT_EQ(d.list.getSelectedRow(), s.to) << s.key.getTextDescription();
    }
}

TEST_F(Drawer, AfterASearchReturnLoadsTheFirstMatch)
{
    installPack("Dusk Tools", { "Zyx One", "Zyx Two" });
    auto& d = drawer();

    // Init loaded at row 0; the search for a pack preset leaves the pack's heading in row 0.
    // Return, or Down and then Return, loads the pack preset.
    for (const bool down : { false, true })
    {
        processor.loadFactoryProgram(0);
        murktest::click(editor->presetButton);
        ASSERT_TRUE(d.isOpen);
        ASSERT_EQ(d.list.getSelectedRow(), 0);
        ASSERT_EQ(item(0)->factoryIndex, 0);
        murktest::typeText("zyx two");
        pump(100);
        ASSERT_EQ(d.getNumRows(), 2);
        ASSERT_TRUE(item(0)->isHeading);
        EXPECT_EQ(d.list.getSelectedRow(), 1) << "the first match, not the heading";
        EXPECT_NE(d.current(), nullptr);
        EXPECT_TRUE(d.favKey.isEnabled());
        if (down)
        {
            murktest::pressKey(juce::KeyPress(juce::KeyPress::downKey));
            EXPECT_TRUE(d.list.hasKeyboardFocus(true));
        }
        murktest::pressKey(returnKey);
        pump(100);
        EXPECT_EQ(processor.userPresetName, "Zyx Two") << down;
        EXPECT_EQ(processor.packName, "Dusk Tools") << down;
        d.searchBox.setText({}, true);
        pump();
        d.closeDrawer(false);
    }

    // A preset loaded at row 5 that "pad" filters out: Return loads the first pad, not the sixth.
    murktest::click(editor->presetButton);
    ASSERT_TRUE(d.isOpen);
    clickRow(5, 100.0f);
    const int fifth = item(5)->factoryIndex;
    ASSERT_EQ(processor.currentProgram, fifth);
    ASSERT_FALSE(item(5)->searchText.contains("pad"));
    murktest::pressKey(juce::KeyPress('/', {}, '/'));
    ASSERT_TRUE(d.searchBox.hasKeyboardFocus(false));
    murktest::typeText("pad");
    pump(100);
    ASSERT_GT(d.getNumRows(), 6);
    EXPECT_EQ(d.list.getSelectedRow(), 0);
    const int first = item(0)->factoryIndex;
    murktest::pressKey(returnKey);
    pump(100);
    EXPECT_EQ(processor.currentProgram, first);
    EXPECT_TRUE(d.list.isRowSelected(0));

    // The loaded preset stays selected while it is listed; a search that lists nothing leaves
    // no row selected, and the next one that lists the loaded preset selects it again.
    const juce::String typed[] = { "p", "qqq" };
    for (const auto& t : typed)
    {
        murktest::typeText(t);
        pump(50);
    }
    EXPECT_EQ(d.getNumRows(), 0);
    EXPECT_EQ(d.list.getNumSelectedRows(), 0);
    for (int i = 0; i < 4; ++i)
        murktest::pressKey(juce::KeyPress(juce::KeyPress::backspaceKey));
    pump(50);
    EXPECT_EQ(d.searchBox.getText(), "pad");
    EXPECT_EQ(d.list.getSelectedRow(), d.rowOfLoaded());
    EXPECT_EQ(d.list.getSelectedRow(), 0);
}

TEST_F(Drawer, RowsReadAndDrawWhatTheyShow)
{
    ownPreset("Own One");
    auto& d = drawer();
    d.openDrawer();
    const auto& lib = velt::factory::Library::get();
    const int own = rowNamed("Own One");
    EXPECT_EQ(d.getNameForRow(own), "Own One, your own preset");
    EXPECT_EQ(d.getNameForRow(-1), "");
    EXPECT_EQ(d.tagLine(*item(own), 2.0f, 240.0f), "USER");

    // A factory row: name, category, producer, tags, favourite.
    const int producerRow = rowWhere([](const vsbrowse::Item& i) { return i.kind == 0 && i.producer.isNotEmpty(); });
    ASSERT_GE(producerRow, 0);
    const auto& p = *item(producerRow);
    d.toggleFavouriteRow(producerRow);
    EXPECT_EQ(d.getNameForRow(producerRow), p.name + ", " + p.category.toLowerCase() + ", by " + p.producer + ", "
                                                + p.tags.joinIntoString(" ").toLowerCase() + ", favourite");
    EXPECT_EQ(lib.entries[(size_t) p.factoryIndex].name, p.name);

    // Whole tags only, as far as they fit.
    vsbrowse::Item tagged;
    tagged.tags = { "MONO", "DARK", "WET" };
    const float mono = lcdfont::width("MONO", 2.0f), two = lcdfont::width("MONO DARK", 2.0f);
    EXPECT_EQ(d.tagLine(tagged, 2.0f, mono), "MONO");
    EXPECT_EQ(d.tagLine(tagged, 2.0f, two + 1.0f), "MONO DARK");
    EXPECT_EQ(d.tagLine(tagged, 2.0f, mono - 1.0f), "");

    // A selected row is an ink block with glass text; unselected, ink text over a thin rule.
    const auto paintRow = [&](int row, bool selected) {
        juce::Image image(juce::Image::ARGB, 244, 42, true);
        juce::Graphics g(image);
        d.paintListBoxItem(row, g, 244, 42, selected);
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 237; ++x)
                ink += image.getPixelAt(x, y) == vsbrowse::lcd::ink ? 1 : 0;
        return ink;
    };
    EXPECT_GT(paintRow(own, true), 5000);
    EXPECT_LT(paintRow(own, false), 1500);
    EXPECT_GT(paintRow(own, false), 50);

    // The loaded mark: a factory entry is never the loaded one while an own preset is.
    const int factory = d.rowOfLoaded();
    EXPECT_TRUE(d.isLoaded(*item(factory)));
    const int unmarked = paintRow(own, false);
    d.loadRow(own);
    EXPECT_TRUE(d.isLoaded(*item(own)));
    EXPECT_FALSE(d.isLoaded(*item(factory)));
    EXPECT_GT(paintRow(own, false), unmarked);
}

TEST_F(Drawer, TheSearchLineIsPaintedByTheDrawer)
{
    auto& d = drawer();
    d.openDrawer();
    const auto inkIn = [&](juce::Rectangle<int> area) {
        const auto image = editor->createComponentSnapshot(d.getBounds());
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y) == vsbrowse::lcd::ink ? 1 : 0;
        return n;
    };
    const auto afterPrompt = d.searchBox.getBounds().withTrimmedLeft(60);
    const int caretOnly = inkIn(afterPrompt);
    murktest::typeText("pad");
    pump(50);
    EXPECT_EQ(d.searchBox.getAlpha(), 0.0f);
    EXPECT_GT(inkIn(afterPrompt), caretOnly + 20);

    // Moving the caret changes no text: the line the window repaints holds the glyphs and the
    // caret under them, at both scales.
    for (const int s : { 2, 1 })
    {
        editor->setSize(1280 * s, 840 * s);
        pump(100);
        PaintProbe probe;
        d.addAndMakeVisible(probe);
        probe.setBounds(d.searchBox.getBounds());
        for (int i = 0; i < 20 && (i == 0 || !probe.painted.isEmpty()); ++i)
        {
            probe.painted.clear();
            murktest::pumpMessages(150);
        }
        murktest::pressKey(juce::KeyPress(juce::KeyPress::leftKey));
        murktest::pumpMessages(200);
        const auto painted = probe.painted.getBounds();
        EXPECT_LE(painted.getY(), 0) << s;
        EXPECT_GE(painted.getBottom(), probe.getHeight()) << s;
        d.removeChildComponent(&probe);
    }

    // Empty and without focus: "/ TO TYPE" at the right in the label colour.
    d.searchBox.setText({}, true);
    d.list.grabKeyboardFocus();
    pump(50);
    const auto image = editor->createComponentSnapshot(d.getBounds());
    int label = 0;
    for (int y = 52; y < 74; ++y)
        for (int x = 160; x < 262; ++x)
            label += image.getPixelAt(x, y) == vsbrowse::lcd::label ? 1 : 0;
    EXPECT_GT(label, 20);
}

TEST_F(Drawer, TabOrderRunsFromUndoThroughTheFiltersAndTheListToTheOtherKeys)
{
    auto& d = drawer();
    d.openDrawer();
    d.loadRow(d.rowOfLoaded() + 1); // Undo and Favourite enabled
    std::vector<juce::Component*> order;
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents(&d))
        if (c == &d.list || !d.list.isParentOf(c))
            order.push_back(c);
    const std::vector<juce::Component*> expected {
        &d.undoKey,   &d.topCloseKey, &d.closeKey, &d.searchBox,  &d.categoryPrev, &d.categoryValue, &d.categoryNext,
        &d.tagPrev,   &d.tagValue,    &d.tagNext,  &d.scopePrev,  &d.scopeValue,   &d.scopeNext,     &d.list,
        &d.prevKey,   &d.nextKey,     &d.favKey,   &d.saveAsKey,  &d.loadFileKey,  &d.addPackKey,
    };
    EXPECT_EQ(order, expected);

    // The open tag chooser puts the Done key after the search field and its chips after the rows.
    murktest::click(d.tagValue);
    order.clear();
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents(&d))
        order.push_back(c);
    ASSERT_GT(order.size(), 16u);
    EXPECT_EQ(order[4], &d.doneKey);
    EXPECT_EQ(order[14], d.tagChips[0].get());
}

TEST_F(Drawer, KeysInTheSearchFieldTheListAndTheDrawer)
{
    auto& d = drawer();
    d.openDrawer();
    const auto key = [](juce::juce_wchar c, int mods = 0) { return juce::KeyPress((int) c, juce::ModifierKeys(mods), c); };
    const juce::KeyPress down(juce::KeyPress::downKey);
    const int ctrl = juce::ModifierKeys::ctrlModifier;

    // Down with nothing listed stays in the field; with rows and no selection it selects row 0.
    murktest::typeText("qqxq");
    pump(50);
    ASSERT_EQ(d.getNumRows(), 0);
    murktest::pressKey(down);
    EXPECT_TRUE(d.searchBox.hasKeyboardFocus(false));
    murktest::pressKey(escapeKey);
    pump(50);
    d.list.deselectAllRows();
    murktest::pressKey(down);
    EXPECT_TRUE(d.list.hasKeyboardFocus(true));
    EXPECT_EQ(d.list.getSelectedRow(), 0);

    struct Case
    {
        juce::Component* focus;
        juce::KeyPress press;
        bool starred;         // the selected row's star changes
        bool searchFocused;   // the search field has the focus after the key
    };
    const Case cases[] = {
        { &d.list, key('f'), true, false },
        { &d.list, key('F'), true, false },
        { &d.list, key('f', ctrl), false, false },
        { &d.list, key('/'), false, true },
        { &d.list, key('/', ctrl), false, true },
        { &d.closeKey, key('f'), true, false },
        { &d.closeKey, key('f', juce::ModifierKeys::altModifier), false, false },
        { &d.closeKey, key('/'), false, true },
    };
    for (const auto& c : cases)
    {
        d.list.selectRow(2);
        c.focus->grabKeyboardFocus();
        ASSERT_TRUE(c.focus->hasKeyboardFocus(false));
        const auto& selected = *item(2);
        const bool before = d.model.isFav(selected);
        murktest::pressKey(c.press);
        EXPECT_EQ(d.model.isFav(selected) != before, c.starred) << c.press.getTextDescription();
        EXPECT_EQ(d.searchBox.hasKeyboardFocus(false), c.searchFocused) << c.press.getTextDescription();
        EXPECT_TRUE(d.isOpen);
    }
}

namespace
{
// The drawer on a stand-in face: an editor base over a processor that notes what the drawer asks
// of the face it lies on.
struct StandInFace : qz::EditorBase, BrowserHost
{
    explicit StandInFace(VeltspireProcessor& p) : qz::EditorBase(p, 1280, 840), drawer(*this, *this, p)
    {
        setSize(1280, 840);
        addChildComponent(drawer);
        drawer.setBounds(8, 90, 284, 748);
    }
    ~StandInFace() override { removeChildComponent(&drawer); }

    void browserSaveAs() override { asked.add("save as"); }
    void browserLoadFile() override { asked.add("load file"); }
    void browserAddPack() override { asked.add("add pack"); }
    void browserSay(const juce::String& message) override { said.add(message); }
    void browserPresetLoaded() override { ++loads; }
    void browserFocusPresetButton() override { asked.add("focus the preset button"); }
    void browserAnnounce(const juce::String& text, Priority) override { heard.add(text); }

    juce::StringArray asked, said, heard;
    int loads = 0;
    PresetDrawer drawer;
};
} // namespace

TEST(DrawerOnAStandInFace, SearchesLoadsUndoesAndAsksTheFaceForTheRest)
{
    murktest::TempHome home;
    VeltspireProcessor processor;
    StandInFace face(processor);
    ASSERT_TRUE(murktest::showOnDesktop(face));
    auto& d = face.drawer;
    d.openDrawer();
    ASSERT_TRUE(d.searchBox.hasKeyboardFocus(false));
    ASSERT_FALSE(face.heard.isEmpty());
    EXPECT_TRUE(face.heard[0].startsWith("Preset browser, "));

    // Typed search, then Return: the first match loads, and the face hears of it once.
    murktest::typeText("pad");
    murktest::pumpMessages(50);
    const auto* first = d.model.itemAtRow(d.model.firstPresetRow());
    ASSERT_NE(first, nullptr);
    const int program = first->factoryIndex;
    murktest::pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    murktest::pumpMessages(50);
    EXPECT_EQ(processor.currentProgram, program);
    EXPECT_EQ(face.loads, 1);

    // Ctrl+Z puts the rack back and says so on the face's LCD.
    murktest::pressKey(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(processor.currentProgram, 0);
    EXPECT_EQ(face.loads, 2);
    EXPECT_EQ(face.said, juce::StringArray("UNDONE"));
    EXPECT_TRUE(face.heard.contains("Undone. The rack is back as it was."));

    // The file keys ask the face; Escape twice clears the search, then closes with the focus given back.
    for (auto* key : { &d.saveAsKey, &d.loadFileKey, &d.addPackKey })
        murktest::click(*key);
    d.searchBox.grabKeyboardFocus();
    for (int i = 0; i < 2; ++i)
    {
        murktest::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
        murktest::pumpMessages(50);
    }
    EXPECT_FALSE(d.isOpen);
    EXPECT_EQ(face.asked, juce::StringArray({ "save as", "load file", "add pack", "focus the preset button" }));
    face.removeFromDesktop();
}

TEST(BrowserFolder, IncludesNothingOfTheFace)
{
    const auto root = juce::SystemStats::getEnvironmentVariable("MURK_SOURCE_DIR", {});
    if (root.isEmpty())
        GTEST_SKIP() << "MURK_SOURCE_DIR names the source tree (ctest sets it)";
    const auto folder = juce::File(root).getChildFile("browser");
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.h;*.cpp");
    ASSERT_FALSE(files.isEmpty());
    for (const auto& f : files)
    {
        juce::StringArray lines;
        f.readLines(lines);
        for (const auto& line : lines)
            EXPECT_FALSE(line.trimStart().startsWith("#include \"editor/")) << f.getFileName() << ": " << line;
    }
}
