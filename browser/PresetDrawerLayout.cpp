// The preset drawer's layout, painting and the states of its keys.
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "browser/PresetDrawer.h"
#include "qz/EditorBase.h"
#include <cmath>

namespace
{
// The LCD's 2-unit dot snapped to device pixels, in design units.
float measuringDot(float s)
{
    // The dot is snapped in pixels and then divided by the scale again, so widths measured in
    // design units match the text as it is drawn. The scale must not be zero.
    return vsbrowse::lcd::displayDot(2.0f * s) / s;
}

juce::Colour searchGlow()
{
    return vsbrowse::lcd::glass.interpolatedWith(vsbrowse::lcd::glow, 0.22f);
}
} // namespace

// Position and size are rounded separately, so a right edge is the sum of two rounded numbers
// rather than a rounded edge itself.
juce::Rectangle<int> PresetDrawer::px(float x, float y, float w, float h) const
{
    return { juce::roundToInt(x * scale), juce::roundToInt(y * scale), juce::roundToInt(w * scale),
             juce::roundToInt(h * scale) };
}

void PresetDrawer::resized()
{
    // The face is laid out on a width of 284 design units: a component 568 pixels wide gives a
    // scale of 2.
    const float s = (float) getWidth() / 284.0f;
    scale = s;
    // A width of zero stops here, because measuringDot divides by the scale.
    if (!(s > 0.0f))
        return;
    contentWidth = 240.0f;
    const float d = measuringDot(s);

    // Soft key rows.
    auto keys = softKeys();
    // Starts with one empty row so that rows.back() is valid for the first key. Each entry pairs a
    // key with its minimum width in design units.
    std::vector<std::vector<std::pair<vsbrowse::Chip*, float>>> rows(1);
    float x = 0.0f;
    for (auto* key : keys)
    {
        const float w = lcdfont::width(key->keyLabel, d) + 6.0f;
        auto& row = rows.back();
        if (row.empty())
        {
            row.push_back({ key, w });
            x += w;
            continue;
        }
        // The first row takes up to four keys and later rows up to three, even when more would
        // fit.
        const bool full = rows.size() == 1 ? row.size() >= 4 : row.size() >= 3;
        // A key also wraps when it would pass the band's width. With 200 units used, a key of 51
        // gives 255 and stays; one of 52 gives 256 and opens a new row. The limit lies a hair
        // above the 255.6 shared out below, so rounding can't push out a key that fits exactly.
        if (full || x + 4.0f + w > 255.61f)
        {
            rows.push_back({ { key, w } });
            x = w;
        }
        else
        {
            row.push_back({ key, w });
            x += 4.0f + w;
        }
    }
    // Each row takes 28 units: three rows give 92. The list's height and the painted panel both
    // depend on this, so it must be set before the list is placed.
    keyBandHeight = (float) rows.size() * 28.0f + 8.0f;

    // Top close key and search field.
    const float closeWidth = lcdfont::width("X CLOSE", d) + 16.0f;
    topCloseKey.setBounds(px(22.0f + 240.0f - closeWidth, 19.0f, closeWidth, 24.0f));
    searchBox.setBounds(px(22.0f, 52.0f, 240.0f, 22.0f));
    searchBox.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f * s, juce::Font::plain));
    // The editor's text begins one dot after the prompt, where paintSearchLine starts drawing the
    // typed text.
    searchBox.setIndents(juce::roundToInt(lcdfont::width("FIND> ", d) * s + d * s), 0);

    // Filter rows and choosers.
    decor.clear();
    // Everything belonging to the filters is hidden first and the parts in use are shown again
    // below, so a chooser that has closed leaves no chips behind.
    for (auto& group : { &categoryChips, &tagChips, &scopeChips })
        for (auto& chip : *group)
            chip->setVisible(false);
    for (auto* key : { &categoryPrev, &categoryNext, &categoryValue, &tagPrev, &tagNext, &tagValue, &scopePrev,
                       &scopeNext, &scopeValue, &doneKey })
        key->setVisible(false);

    struct FilterRow
    {
        const char* label;
        vsbrowse::Chip *prev, *value, *next;
        float y;
    };
    const FilterRow filterRows[] = { { "CATEGORY", &categoryPrev, &categoryValue, &categoryNext, 77.0f },
                                     { "TAGS", &tagPrev, &tagValue, &tagNext, 101.0f },
                                     { "SHOW", &scopePrev, &scopeValue, &scopeNext, 125.0f } };
    for (const auto& r : filterRows)
    {
        decor.push_back({ 1, { 22.0f, r.y + 4.0f, 104.0f, 14.0f }, r.label });
        r.prev->setBounds(px(126.0f, r.y, 20.0f, 22.0f));
        r.value->setBounds(px(146.0f, r.y, 96.0f, 22.0f));
        r.next->setBounds(px(242.0f, r.y, 20.0f, 22.0f));
        for (auto* key : { r.prev, r.value, r.next })
            key->setVisible(true);
    }
    float y = 150.0f;
    decor.push_back({ 2, { 22.0f, y, 240.0f, 1.0f }, {} });
    // The count carries no text, because paint reads it from the model each time and it can change
    // without a new layout.
    decor.push_back({ 3, { 22.0f, y + 3.0f, 240.0f, 16.0f }, {} });
    y = 172.0f;

    // Lays chips out in c columns from y down and returns the y below the last row. With three
    // columns a chip is floor(236 / 3) = 78 wide; seven chips fill three rows, so the result is
    // 172 + 66 = 238.
    const auto grid = [this, y](std::vector<std::unique_ptr<vsbrowse::Chip>>& chips, int c, bool stretchLast) {
        const float cw = std::floor((240.0f - (float) (c - 1) * 2.0f) / (float) c);
        const int n = (int) chips.size();
        for (int j = 0; j < n; ++j)
        {
            const float cx = 22.0f + (float) (j % c) * (cw + 2.0f);
            // The last chip can run to the right edge: 240 units in the first of three columns,
            // 160 in the second, 80 in the third.
            const float w = stretchLast && j == n - 1 ? 240.0f - (float) (j % c) * (cw + 2.0f) : cw;
            chips[(size_t) j]->setBounds(px(cx, y + (float) (j / c) * 22.0f, w, 20.0f));
            chips[(size_t) j]->setVisible(true);
        }
        return y + (float) ((n + c - 1) / c) * 22.0f;
    };
    if (chooser == 0)
        grid(categoryChips, 3, false);
    else if (chooser == 1)
    {
        const float bottom = grid(tagChips, 3, true);
        doneKey.setBounds(px(22.0f, bottom + 4.0f, 240.0f, 22.0f));
        doneKey.setVisible(true);
    }
    else if (chooser == 2)
        grid(scopeChips, 2, false);
    // The list and the choosers share the space below the count, so the list shows when no chooser
    // is open.
    list.setVisible(chooser < 0);

    // The list.
    const float h = rowHeightDesign();
    // Whole rows that fit above the key band. With a band of 92, 465.8 units remain, which gives
    // 11 rows of 42.
    const float n = std::floor((735.0f - keyBandHeight - 1.2f - 4.0f - y) / h);
    // Keeps room for one row even when the key band leaves less than that.
    const float listHeight = juce::jmax(n * h, h);
    list.setBounds(px(19.0f, y, 244.0f, listHeight));
    list.setRowHeight(juce::jmax(1, juce::roundToInt(h * s)));
    list.getViewport()->setScrollBarThickness(juce::jmax(1, juce::roundToInt(4.0f * s)));
    listTop = y;

    // Soft keys.
    const float y0 = 735.0f - keyBandHeight + 6.0f;
    // When every row holds exactly three keys, they share column widths so that their edges line
    // up from row to row.
    bool threes = true;
    for (const auto& row : rows)
        threes = threes && row.size() == 3;
    if (threes)
    {
        float c[3] = { 0.0f, 0.0f, 0.0f };
        for (const auto& row : rows)
            for (size_t k = 0; k < 3; ++k)
                c[k] = juce::jmax(c[k], row[k].second);
        // 247.6 is the band's 255.6 less two gaps of 4. Columns needing 60, 70 and 80 leave 37.6,
        // so each grows by about 12.5.
        const float spare = (247.6f - c[0] - c[1] - c[2]) / 3.0f;
        // Each row can fit by itself while the widest keys of the three columns together do not.
        // The spare is then negative and the rows are spaced one by one below.
        if (spare >= 0.0f)
        {
            for (size_t j = 0; j < rows.size(); ++j)
            {
                float kx = 14.2f;
                for (size_t k = 0; k < 3; ++k)
                {
                    rows[j][k].first->setBounds(px(kx, y0 + 28.0f * (float) j, c[k] + spare, 24.0f));
                    kx += c[k] + spare + 4.0f;
                }
            }
            return;
        }
    }
    for (size_t j = 0; j < rows.size(); ++j)
    {
        float total = 0.0f;
        for (const auto& key : rows[j])
            total += key.second;
        const float m = (float) rows[j].size();
        // Each row fills the band by itself: four keys totalling 200 units leave 43.6 after the
        // gaps, so each grows by 10.9. The lower bound of zero keeps a key that is wider than the
        // band at its measured width.
        const float spare = juce::jmax(0.0f, (255.6f - (m - 1.0f) * 4.0f - total) / m);
        float kx = 14.2f;
        for (const auto& key : rows[j])
        {
            key.first->setBounds(px(kx, y0 + 28.0f * (float) j, key.second + spare, 24.0f));
            kx += key.second + spare + 4.0f;
        }
    }
}

void PresetDrawer::paint(juce::Graphics& g)
{
    const float s = scale;
    vsbrowse::lcd::drawPanel(g, editor, getLocalBounds().toFloat(), 13.0f, keyBandHeight, s);

    const float closeWidth = (float) topCloseKey.getWidth();
    // The close key's bounds are in pixels, so its width is divided by the scale before the
    // title's room is worked out in design units.
    vsbrowse::lcd::text(g, "PRESETS", { 22.0f * s, 19.0f * s, (240.0f - closeWidth / s - 8.0f) * s, 24.0f * s },
                        2.0f * s, juce::Justification::centredLeft, vsbrowse::lcd::ink, true, 2.0f * s);
    g.setColour(vsbrowse::lcd::rule);
    g.fillRect(juce::Rectangle<float>(22.0f, 47.0f, 240.0f, 1.0f) * s);
    paintSearchLine(g);

    for (const auto& item : decor)
    {
        const auto area = item.area * s;
        if (item.kind == 1)
            lcdfont::drawIn(g, item.text, area, 2.0f * s, juce::Justification::centredLeft, vsbrowse::lcd::label,
                            juce::Colours::transparentBlack, 2.0f * s);
        else if (item.kind == 2)
        {
            g.setColour(vsbrowse::lcd::rule);
            g.fillRect(area);
        }
        else if (item.kind == 3)
        {
            // Reads like "12 OF 340" while filters hide something, and just the total when all are
            // shown or the model is not built yet.
            const auto text = model.shownCount != model.presetCount && model.modelBuilt
                                  ? juce::String(model.shownCount) + " OF " + juce::String(model.presetCount)
                                  : juce::String(model.presetCount);
            lcdfont::drawIn(g, text, area, 2.0f * s, juce::Justification::centredLeft, vsbrowse::lcd::ink,
                            searchGlow(), 2.0f * s);
        }
    }

    // Waits for the model to be built, so that an empty list is not reported before there are
    // entries to filter.
    if (model.rows.empty() && model.modelBuilt && listShownNow())
    {
        const juce::String text = model.scope == 1   ? "NO FAVOURITES YET"
                                  : model.scope == 2 ? "NO PRESETS OF YOUR OWN YET"
                                                     : "NO PRESETS MATCH";
        const auto lines = vsbrowse::lcd::wrap(text, 240.0f, measuringDot(s));
        for (int j = 0; j < lines.size(); ++j)
            lcdfont::drawIn(g, lines[j], juce::Rectangle<float>(22.0f, 6.0f + listTop + 18.0f * (float) j, 240.0f, 16.0f) * s,
                            2.0f * s, juce::Justification::centred, vsbrowse::lcd::mid, juce::Colours::transparentBlack,
                            2.0f * s);
    }
}

void PresetDrawer::paintSearchLine(juce::Graphics& g)
{
    const float s = scale;
    // From here on the measures are pixels, unlike in resized, so the snapped dot is not divided
    // by the scale.
    const float e = vsbrowse::lcd::displayDot(2.0f * s);
    const auto r = searchBox.getBounds().toFloat();
    const float ty = r.getY() + r.getHeight() / 2.0f - 3.5f * e;
    const auto glowColour = searchGlow();
    const auto& ink = vsbrowse::lcd::ink;
    float x1 = lcdfont::drawAt(g, "FIND> ", r.getX(), ty, e, ink, glowColour) + e;

    const auto text = searchBox.getText();
    const bool focused = searchBox.hasKeyboardFocus(false);
    // Pixel offset of character n from the start of the text, including the one-dot gap after the
    // character before it. The caret, the selection bar and the split text all use it, which keeps
    // them aligned.
    const auto caretX = [&text, e](int n) {
        return n <= 0 ? 0.0f : lcdfont::width(text.substring(0, n), e) + e;
    };
    if (text.isEmpty() && !focused)
    {
        lcdfont::drawIn(g, "/ TO TYPE", r, 2.0f * s, juce::Justification::centredRight, vsbrowse::lcd::label,
                        juce::Colours::transparentBlack, 2.0f * s);
        return;
    }
    juce::Graphics::ScopedSaveState saved(g);
    // The clip is set before x1 is shifted, so long text scrolls out of sight at the prompt
    // instead of running over it.
    g.reduceClipRegion(juce::roundToInt(x1 - e), juce::roundToInt(r.getY()),
                       juce::jmax(0, juce::roundToInt(r.getRight() - (x1 - e))), juce::roundToInt(r.getHeight()));
    const int c = searchBox.getCaretPosition();
    // Moves the text left until the caret has six dots of room. With x1 at 100, a caret offset of
    // 300, a dot of 2 and a right edge of 380, x1 drops by 32 and the caret lands at 368.
    if (caretX(c) + x1 + 6.0f * e > r.getRight())
        x1 -= caretX(c) + x1 + 6.0f * e - r.getRight();

    const auto selection = searchBox.getHighlightedRegion();
    if (selection.isEmpty() || !focused)
    {
        lcdfont::drawAt(g, text, x1, ty, e, ink, glowColour);
        if (focused)
            lcdfont::drawAt(g, "_", x1 + caretX(c), ty, e, ink, glowColour);
        return;
    }
    const int a = selection.getStart(), b = selection.getEnd();
    g.setColour(ink);
    // The bar goes down before the text, and the selected part is then drawn over it in the glass
    // colour without glow, so it appears inverted.
    g.fillRect(juce::Rectangle<float>::leftTopRightBottom(x1 + caretX(a) - 0.5f * e, ty - e, x1 + caretX(b) - 0.5f * e,
                                                          ty + 8.0f * e));
    lcdfont::drawAt(g, text.substring(0, a), x1, ty, e, ink, glowColour);
    lcdfont::drawAt(g, text.substring(a, b), x1 + caretX(a), ty, e, vsbrowse::lcd::glass, juce::Colours::transparentBlack);
    lcdfont::drawAt(g, text.substring(b), x1 + caretX(b), ty, e, ink, glowColour);
}

juce::String PresetDrawer::valueOfFilter(int which) const
{
    if (which == 0)
    {
        const int i = model.categoryChoices.indexOf(model.categoryFilter);
        // Covers a filter that is not among the choices (-1), the first choice, and an index that
        // has no chip.
        if (i < 1 || (size_t) i >= categoryChips.size())
            return "ALL";
        return categoryChips[(size_t) i]->caption.toUpperCase();
    }
    if (which == 1)
    {
        juce::StringArray on;
        for (size_t j = 0; j < model.tagOn.size(); ++j)
            if (model.tagOn[j])
                on.add(model.tagChoices[(int) j]);
        if (on.isEmpty())
            return "ANY";
        if (on.size() == 1)
            return on[0].toUpperCase();
        // The first active tag in choice order stands for the rest: with three on, its name is
        // followed by +2.
        return on[0].toUpperCase() + " +" + juce::String(on.size() - 1);
    }
    // The clamp allows 0 to 3, so four scope chips must exist before this is called.
    return juce::String(scopeChips[(size_t) juce::jlimit(0, 3, model.scope)]->caption).toUpperCase();
}

void PresetDrawer::updateValueLabels()
{
    vsbrowse::Chip* keys[] = { &categoryValue, &tagValue, &scopeValue };
    for (int i = 0; i < 3; ++i)
    {
        keys[i]->keyLabel = valueOfFilter(i);
        // A value key stays lit while its own chooser is open. Setting the state without
        // notification keeps this refresh from acting like a click.
        keys[i]->setToggleState(chooser == i, juce::dontSendNotification);
        keys[i]->repaint();
    }
    categoryValue.setTitle("Category filter: " + valueOfFilter(0).toLowerCase());
    tagValue.setTitle("Tags filter: " + valueOfFilter(1).toLowerCase());
    scopeValue.setTitle("Show filter: " + scopeChips[(size_t) juce::jlimit(0, 3, model.scope)]->caption.toLowerCase());
}

void PresetDrawer::updateButtons()
{
    // Key states are derived afresh from the selection, the model and canUndo, so call this after
    // any of them changes. A heading counts as no selection.
    const auto* item = current();
    if (item != nullptr)
    {
        const bool fav = model.isFav(*item);
        favKey.setToggleState(fav, juce::dontSendNotification);
        favKey.setEnabled(true);
        favKey.setTitle(fav ? "Favourite, on" : "Favourite");
    }
    else
    {
        favKey.setToggleState(false, juce::dontSendNotification);
        favKey.setEnabled(false);
        favKey.setTitle("Favourite");
    }
    // Rename and delete need an entry of kind 1 that has no pack name; with no selection the null
    // test comes first and both are disabled.
    const bool own = item != nullptr && item->kind == 1 && item->packName.isEmpty();
    renameKey.setEnabled(own);
    deleteKey.setEnabled(own);
    undoKey.setEnabled(canUndo);
    undoKey.repaint();
    prevKey.setEnabled(!model.rows.empty());
    nextKey.setEnabled(!model.rows.empty());
    for (auto* key : { &favKey, &renameKey, &deleteKey, &prevKey, &nextKey })
        key->repaint();
}
