// The preset drawer: construction, opening and closing, filters, keys, loading, undo, rename and
// delete. Layout and painting are in PresetDrawerLayout.cpp, the rows in PresetListRows.cpp.
#include "browser/PresetDrawer.h"
#include "browser/BrowserHost.h"
#include "browser/LcdDialog.h"
#include "browser/LcdDraw.h"
#include "qz/EditorBase.h"

namespace
{
using vsbrowse::Chip;
using Priority = juce::AccessibilityHandler::AnnouncementPriority;

// Only the drawn caption is shortened. The chip's title and the filter value keep the model's full
// name, and a category not listed here is shown under its own name. The empty name is the choice
// that filters nothing.
juce::String categoryCaption(const juce::String& c)
{
    if (c.isEmpty())
        return "All";
    if (c == "Sequences")
        return "Seqs";
    if (c == "Percussion")
        return "Perc";
    if (c == "Bells and metal")
        return "Bells";
    if (c == "Textures and drones")
        return "Drones";
    return c;
}

// These three texts are what a screen reader gets. The drawn text is set apart from them, through
// the chip's own label, so a terse label such as "<" can still have a full name.
void describe(juce::Component& c, const juce::String& title, const juce::String& description, const juce::String& help)
{
    c.setTitle(title);
    c.setDescription(description);
    c.setHelpText(help);
}

// Both arrays are indexed by the value the scope chips write to model.scope, 0 to 3. Reordering
// one without the other, or without the model, would make a chip list something other than it
// says.
const char* const scopeCaptions[] = { "All", "Favs", "User", "Factory" };
const char* const scopePhrases[] = { "all presets", "your favourites", "your own presets", "the factory presets" };
} // namespace

// Search field and list ----------------------------------------------------------------------------

bool PresetDrawer::SearchBox::keyPressed(const juce::KeyPress& key)
{
    // Taken before the text editor sees it, whatever modifiers are held, so that Down leaves the
    // field for the list instead of moving the caret.
    if (key.isKeyCode(juce::KeyPress::downKey) && onDown)
    {
        onDown();
        return true;
    }
    // Ctrl+Z undoes the last preset load first (the drawer takes it only while there is one to
    // undo); the field's own undo of its typing comes after.
    const auto m = key.getModifiers();
    const int code = key.getKeyCode();
    if ((code == 'Z' || code == 'z') && m.isCtrlDown() && !m.isShiftDown())
        if (auto* drawer = getParentComponent(); drawer != nullptr && drawer->keyPressed(key))
            return true;
    // The field itself is set to alpha 0, so a moved caret or a changed selection shows only when
    // the drawer repaints that area. Such keys change no text and so never reach
    // textEditorTextChanged; the callback covers them, after the editor has updated its state.
    const bool used = juce::TextEditor::keyPressed(key);
    if (onRepaint)
        onRepaint();
    return used;
}

// A click or a drag moves the caret or the selection without changing the text, so the repaint has
// to be asked for here, after the base class has finished.
void PresetDrawer::SearchBox::mouseUp(const juce::MouseEvent& e)
{
    juce::TextEditor::mouseUp(e);
    if (onRepaint)
        onRepaint();
}

// The base class goes first because gaining focus selects the whole text
// (setSelectAllWhenFocused), and the repaint must show that selection.
void PresetDrawer::SearchBox::focusGained(FocusChangeType cause)
{
    juce::TextEditor::focusGained(cause);
    if (onRepaint)
        onRepaint();
}

void PresetDrawer::SearchBox::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    if (onRepaint)
        onRepaint();
}

// The two shortcuts are picked out before the list box handles the key. The rest go to
// juce::ListBox, which moves the selection and calls returnKeyPressed and deleteKeyPressed on its
// model, the drawer.
bool PresetDrawer::PresetList::keyPressed(const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const auto m = key.getModifiers();
    if (!m.isShiftDown() && !m.isCtrlDown() && !m.isAltDown() && (c == 'F' || c == 'f') && onFavourite)
    {
        onFavourite();
        return true;
    }
    // Modifiers are not tested here, unlike for F, because some keyboard layouts need Shift to
    // type a slash.
    if (c == '/' && onSearchKey)
    {
        onSearchKey();
        return true;
    }
    return juce::ListBox::keyPressed(key);
}

// Construction ------------------------------------------------------------------------------------

PresetDrawer::PresetDrawer(BrowserHost& face, qz::EditorBase& ed, VeltspireProcessor& p)
    : host(face), editor(ed), processor(p), list("Presets", this),
      categoryPrev("Category previous", ed, false), categoryNext("Category next", ed, false),
      categoryValue("Category", ed, false), tagPrev("Tags previous", ed, false), tagNext("Tags next", ed, false),
      tagValue("Tags", ed, false), scopePrev("Show previous", ed, false), scopeNext("Show next", ed, false),
      scopeValue("Show", ed, false), doneKey("Done", ed, false), closeKey("Close", ed, false),
      undoKey("Undo", ed, false), prevKey("< Prev", ed, false), nextKey("Next >", ed, false),
      favKey("Favourite", ed, false), saveAsKey("Save as...", ed, false), loadFileKey("Load file...", ed, false),
      addPackKey("Add pack...", ed, false), renameKey("Rename", ed, false), deleteKey("Delete", ed, false),
      topCloseKey("Close", ed, false)
{
    // 1. The drawer itself.
    setTitle("Preset browser");
    setDescription("Every factory preset and your own: search, category and tag filters, favourites, and the list.");
    // As a focus container the drawer keeps Tab among its own children, and the explicit order
    // numbers given below count only within it.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // The drawer does not hold the focus itself. Its children do, and a key they leave unused
    // travels up to PresetDrawer::keyPressed.
    setWantsKeyboardFocus(false);
    setVisible(false);

    // 2. The model's filter choices (the model sets them from the vocabulary).
    int order = 21;

    // 3. Category chips.
    for (int j = 0; j < model.categoryChoices.size(); ++j)
    {
        const auto c = model.categoryChoices[j];
        auto chip = std::make_unique<Chip>(categoryCaption(c), editor, true);
        chip->setRadioGroupId(4101, juce::dontSendNotification);
        chip->setToggleState(j == 0, juce::dontSendNotification);
        chip->style = 1;
        describe(*chip, c.isEmpty() ? juce::String("Category: all") : "Category: " + c,
                 c.isEmpty() ? juce::String("Show presets of every category.")
                             : "Show only the " + c.toLowerCase() + " presets.",
                 "A category button. Only one is on at a time; All shows every category.");
        auto* raw = chip.get();
        // The index j ties a chip to the same entry of model.categoryChoices, so the two must stay
        // parallel. The raw pointer stays good after the unique_ptr moves into the vector, since
        // the chip owns this function and the two end together.
        chip->onClick = [this, raw, j] {
            // chipsFollowFilters sets this flag while it copies the model to the chips; a handler
            // running then would write a half-updated state back.
            if (syncingChips)
                return;
            // Only a chip that is on sets the filter. Switching one radio chip on switches another
            // off, which can bring that other chip a click of its own.
            if (raw->getToggleState())
            {
                model.categoryFilter = model.categoryChoices[j];
                refilter(true);
            }
            // Outside the test above, so that picking the category already on closes the choices
            // as well. The value 0 is this filter's number in the filter row table.
            if (chooser == 0)
                closeChooser(categoryValue);
        };
        chip->setExplicitFocusOrder(order++);
        addChildComponent(*chip);
        categoryChips.push_back(std::move(chip));
    }

    // 4. Tag chips.
    for (int j = 0; j < model.tagChoices.size(); ++j)
    {
        const auto t = model.tagChoices[j];
        auto chip = std::make_unique<Chip>(t, editor, true);
        chip->style = 1;
        describe(*chip, "Tag: " + t,
                 "Show only presets tagged " + t.toLowerCase() + ". With several tags on, a preset must have all of them.",
                 "A tag button. Switch on as many as you like; a preset must carry every one that is on.");
        auto* raw = chip.get();
        // Tag chips have no radio group and leave the choices open after a click, because several
        // tags may be wanted. The Done key, Escape or the tag value closes them.
        chip->onClick = [this, raw, j] {
            if (syncingChips)
                return;
            model.tagOn[(size_t) j] = raw->getToggleState();
            refilter(true);
        };
        chip->setExplicitFocusOrder(order++);
        addChildComponent(*chip);
        tagChips.push_back(std::move(chip));
    }

    // 5. Scope chips.
    for (int j = 0; j < 4; ++j)
    {
        auto chip = std::make_unique<Chip>(scopeCaptions[j], editor, true);
        chip->setRadioGroupId(4102, juce::dontSendNotification);
        chip->setToggleState(j == 0, juce::dontSendNotification);
        chip->style = 1;
        const juce::String phrase = scopePhrases[j];
        describe(*chip, "Show " + phrase, "List " + phrase + ".",
                 "Which presets the list draws from: all, your favourites, your own presets, or the factory ones.");
        auto* raw = chip.get();
        chip->onClick = [this, raw, j] {
            if (syncingChips)
                return;
            if (raw->getToggleState())
            {
                model.scope = j;
                refilter(true);
            }
            if (chooser == 2)
                closeChooser(scopeValue);
        };
        chip->setExplicitFocusOrder(order++);
        addChildComponent(*chip);
        scopeChips.push_back(std::move(chip));
    }

    // 6. The search field.
    searchBox.setAlpha(0.0f);
    // The search line from under the title's rule to above the Category row: the field (52 to 74),
    // its glyphs, the caret under them and the selection block.
    searchBox.onRepaint = [this] {
        // The numbers are drawer coordinates at scale 1: x from 12 to 274, y from 48 to 76. The
        // scale is read at each call, so at 1.5 the area is at 18, 72 and measures 393 by 42.
        const float s = scale;
        repaint(juce::roundToInt(12.0f * s), juce::roundToInt(48.0f * s), juce::roundToInt(262.0f * s),
                juce::roundToInt(28.0f * s));
    };
    searchBox.setMultiLine(false);
    searchBox.setReturnKeyStartsNewLine(false);
    searchBox.setScrollbarsShown(false);
    // The search text survives closing the drawer. With all of it selected on focus, the first key
    // typed after reopening replaces it.
    searchBox.setSelectAllWhenFocused(true);
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour(juce::TextEditor::textColourId, vsbrowse::lcd::ink);
    searchBox.setColour(juce::TextEditor::highlightedTextColourId, vsbrowse::lcd::ink);
    searchBox.setColour(juce::CaretComponent::caretColourId, vsbrowse::lcd::ink);
    searchBox.setColour(juce::TextEditor::highlightColourId, vsbrowse::lcd::ink.withAlpha(0.35f));
    describe(searchBox, "Search presets", "Type to filter the list by name, category or tag. The number of matches is read out.",
             "Type part of a name, a category or a tag; the list narrows as you type. Down moves into the list, Enter "
             "loads the first match, Escape clears it.");
    searchBox.addListener(this);
    searchBox.onDown = [this] {
        if (getNumRows() == 0)
            return;
        list.grabKeyboardFocus();
        // A selection that is already there is kept. Row 0 may be a heading; selectedRowsChanged
        // then moves on to the nearest preset.
        if (list.getSelectedRow() < 0)
            list.selectRow(0);
    };
    searchBox.setExplicitFocusOrder(4);
    addAndMakeVisible(searchBox);

    // 7. The list.
    describe(list, "Presets", "The presets that match. Up and Down move, Enter loads, F makes a favourite.",
             "The preset list. Clicking a row loads it at once; the star at its left makes it a favourite.");
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness(0);
    list.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, vsbrowse::lcd::ink);
    list.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff1e372d));
    // The scroll bar keeps a plain pointer to this member, which is why the destructor takes it
    // off again.
    list.getVerticalScrollBar().setLookAndFeel(&scrollLook);
    list.setClickingTogglesRowSelection(false);
    list.onFavourite = [this] { toggleFavouriteRow(list.getSelectedRow()); };
    list.onSearchKey = [this] { searchBox.grabKeyboardFocus(); };
    list.setExplicitFocusOrder(order++);
    addAndMakeVisible(list);

    // 8. The soft keys and the top close key.
    struct KeyText
    {
        Chip* key;
        const char *label, *title, *description, *help;
        std::function<void()> click;
    };
    // Each entry gives a key its drawn label, its three accessibility texts and its action. A new
    // key also needs a focus number in step 11, and a place in softKeys() if it belongs with the
    // soft keys.
    const KeyText keys[] = {
        { &closeKey, "CLOSE", "Close preset browser", "Closes the preset browser.",
          "Closes the drawer; the rack keeps what is loaded. Escape does the same.", [this] { closeDrawer(true); } },
        { &undoKey, "UNDO", "Undo load", "Puts the rack back as it was before the last preset loaded from the browser.",
          "Undoes the last preset load: the rack returns exactly as it was, cables and sequencer included. Greyed when "
          "there is nothing to undo. Ctrl+Z does the same.",
          [this] { undoLoad(); } },
        { &prevKey, "PREV", "Previous preset", "Loads the previous preset in the list.",
          "Loads the previous preset in the list as filtered now.", [this] { step(-1); } },
        { &nextKey, "NEXT", "Next preset", "Loads the next preset in the list.",
          "Loads the next preset in the list as filtered now.", [this] { step(1); } },
        { &favKey, "FAV", "Favourite", "Adds the selected preset to your favourites, or takes it out.",
          "Stars the selected preset; the star is kept with your own presets, not in the rack.",
          [this] { toggleFavouriteRow(list.getSelectedRow()); } },
        { &saveAsKey, "SAVE AS", "Save as", "Keeps the rack as it is now as one of your own presets.",
          "Asks for a name and saves the rack as your own preset.", [this] { host.browserSaveAs(); } },
        { &loadFileKey, "LOAD", "Load file", "Loads a preset file from disk.",
          "Opens a file chooser for a saved .murkhollow (or older .veltspire) preset.",
          [this] { host.browserLoadFile(); } },
        { &addPackKey, "ADD PACK", "Add pack", "Adds a producer pack, a .murkpack file, to your presets.",
          "Opens a file chooser for a producer pack (.murkpack). Its presets join this list under the pack's name and "
          "author. You can also drop the file on the plugin.",
          [this] { host.browserAddPack(); } },
        { &renameKey, "RENAME", "Rename", "Renames the selected preset. Only your own presets can be renamed.",
          "Renames one of your own presets; factory presets cannot be renamed.", [this] { renameSelected(); } },
        { &deleteKey, "DELETE", "Delete", "Deletes the selected preset. Only your own presets can be deleted.",
          "Deletes one of your own presets after asking; factory presets cannot be deleted.",
          [this] { deleteSelected(); } },
        { &topCloseKey, "X CLOSE", "Close preset browser, top key", "Closes the preset browser.",
          "The lit key at the top right: closes the drawer; the rack keeps what is loaded. Escape does the same.",
          [this] { closeDrawer(true); } },
    };
    for (const auto& k : keys)
    {
        k.key->keyLabel = k.label;
        describe(*k.key, k.title, k.description, k.help);
        // The table ends with the constructor; the key gets its own copy of the function, which
        // holds nothing but the drawer's pointer.
        k.key->onClick = k.click;
        addAndMakeVisible(*k.key);
    }
    topCloseKey.style = 2;
    // There is no undo record until loadItem has made one.
    undoKey.setEnabled(false);
    closeKey.lit = true;

    // 9. The filter rows.
    struct Row
    {
        Chip *prev, *value, *next;
        const char *name, *word;
        std::function<void(int)> stepper;
        // The value `chooser` has while this row's choices are open: 0 category, 1 tags, 2 scope.
        // The chip handlers above and the key array in keyPressed rely on the same numbers.
        int which;
    };
    const Row filterRows[] = {
        { &categoryPrev, &categoryValue, &categoryNext, "Category", "category", [this](int d) { stepCategoryFilter(d); }, 0 },
        { &tagPrev, &tagValue, &tagNext, "Tags", "tag", [this](int d) { stepTagFilter(d); }, 1 },
        { &scopePrev, &scopeValue, &scopeNext, "Show", "scope", [this](int d) { stepScopeFilter(d); }, 2 },
    };
    int rowOrder = 7;
    for (const auto& r : filterRows)
    {
        const juce::String n = r.name, w = r.word;
        for (auto* key : { r.prev, r.value, r.next })
        {
            key->style = 1;
            key->justification = juce::Justification(36);
            addChildComponent(*key);
        }
        r.prev->keyLabel = "<";
        r.next->keyLabel = ">";
        describe(*r.prev, n + ": previous", "Steps the " + w + " filter back one.",
                 "Steps the " + w + " filter to the one before, and wraps round. Opening the value shows them all.");
        describe(*r.next, n + ": next", "Steps the " + w + " filter on one.",
                 "Steps the " + w + " filter to the next one, and wraps round. Opening the value shows them all.");
        describe(*r.value, n + " filter",
                 "The " + w + " filter now. Opens every choice in place; opening it again closes them.",
                 "Shows what the " + w + " filter is set to. Click it to open all the choices inside the panel.");
        // Copied out of the table, as is `which` below. A handler that captured r by reference
        // would refer to a Row that is gone once the constructor returns.
        auto stepper = r.stepper;
        r.prev->onClick = [stepper] { stepper(-1); };
        r.next->onClick = [stepper] { stepper(1); };
        const int which = r.which;
        r.value->onClick = [this, which] { toggleChooser(which); };
        r.prev->setExplicitFocusOrder(rowOrder++);
        r.value->setExplicitFocusOrder(rowOrder++);
        r.next->setExplicitFocusOrder(rowOrder++);
    }

    // 10. The Done key.
    doneKey.style = 2;
    doneKey.keyLabel = "DONE";
    describe(doneKey, "Filters done", "Closes the filter page, or the tag choices, and shows the list.",
             "Back to the list. The filters stay as you set them. Escape does the same.");
    // Category and scope choices close on a pick, so this key mainly ends the tag choices, and the
    // focus goes to the tag value.
    doneKey.onClick = [this] { closeChooser(tagValue); };
    addChildComponent(doneKey);

    // 11. Keyboard focus order.
    undoKey.setExplicitFocusOrder(1);
    topCloseKey.setExplicitFocusOrder(2);
    closeKey.setExplicitFocusOrder(3);
    doneKey.setExplicitFocusOrder(6);
    for (auto* key : { &prevKey, &nextKey, &favKey, &saveAsKey, &loadFileKey, &addPackKey, &renameKey, &deleteKey })
        key->setExplicitFocusOrder(order++);

    updateValueLabels();
}

PresetDrawer::~PresetDrawer()
{
    stopTimer();
    // Detached while both still exist: the scroll bar must not be left pointing at scrollLook when
    // the members are destroyed.
    list.getVerticalScrollBar().setLookAndFeel(nullptr);
    // The drawer is the list's model, so the list must stop asking it for rows before the drawer
    // is taken apart.
    list.setModel(nullptr);
    searchBox.removeListener(this);
}

void PresetDrawer::ScrollLook::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                             int height, bool vertical, int thumbStart, int thumbSize, bool mouseOver,
                                             bool)
{
    const auto track = juce::Rectangle<int>(x, y, width, height).toFloat();
    // thumbStart and thumbSize run along the bar's length, so they are y and height for a vertical
    // bar and x and width for a horizontal one.
    const auto thumb = (vertical ? juce::Rectangle<int>(x, thumbStart, width, thumbSize)
                                 : juce::Rectangle<int>(thumbStart, y, thumbSize, height))
                           .toFloat();
    // Half the shorter side gives fully round ends: a bar 8 wide and 100 high gets a radius of 4.
    const float corner = 0.5f * (float) juce::jmin(width, height);
    g.setColour(bar.findColour(juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle(track, corner);
    const auto ink = bar.findColour(juce::ScrollBar::thumbColourId);
    g.setColour(mouseOver ? ink.brighter(0.25f) : ink);
    g.fillRoundedRectangle(thumb, corner);
}

// Pointers to members, valid as long as the drawer. The top close key is left out because it has
// its place at the top of the drawer.
std::vector<vsbrowse::Chip*> PresetDrawer::softKeys()
{
    return { &prevKey, &nextKey, &favKey, &undoKey, &closeKey, &loadFileKey, &addPackKey, &saveAsKey, &renameKey,
             &deleteKey };
}

void PresetDrawer::say(const juce::String& text)
{
    host.browserSay(text);
}

// Opening and closing -----------------------------------------------------------------------------

void PresetDrawer::openDrawer()
{
    // Favourites are read again at each opening. The full item list is built once; after that only
    // the user's items are scanned again.
    model.favourites.load();
    if (model.modelBuilt)
        model.rescanUserItems();
    else
        model.buildItems();
    // Set before refilter, which starts the delayed count announcement only for an open drawer.
    isOpen = true;
    chooser = -1;
    setVisible(true);
    toFront(false);
    // Called by hand because JUCE calls it only when the size changes, and here `chooser` may have
    // changed while the bounds have not.
    resized();
    refilter(false); // selects the loaded preset's row when it is listed
    // Comes after setVisible, since a hidden component cannot take the keyboard focus.
    searchBox.grabKeyboardFocus();
    const auto count = juce::String(model.presetCount);
    host.browserAnnounce("Preset browser, " + count + " presets. " + model.countAnnouncement(), Priority::high);
}

// The undo record is left alone, so a load can still be undone after the drawer is opened again.
// With giveFocusBack false, the focus is the caller's affair.
void PresetDrawer::closeDrawer(bool giveFocusBack)
{
    if (!isOpen)
        return;
    isOpen = false;
    // Drops a count announcement still waiting from the last refilter.
    stopTimer();
    setVisible(false);
    if (giveFocusBack)
        host.browserFocusPresetButton();
}

// A pick, Done and Escape end here, each naming the value key that gets the focus. Clicking a
// value key goes through toggleChooser instead, which leaves the focus where it is.
void PresetDrawer::closeChooser(vsbrowse::Chip& focusTo)
{
    chooser = -1;
    resized();
    updateValueLabels();
    repaint();
    focusTo.grabKeyboardFocus();
}

// Filters -----------------------------------------------------------------------------------------

void PresetDrawer::chipsFollowFilters()
{
    // The model leads and the chips copy it. The chip vectors were filled in the order of the
    // model's choices, so one index serves both sides.
    syncingChips = true;
    for (size_t j = 0; j < categoryChips.size(); ++j)
        categoryChips[j]->setToggleState(model.categoryChoices[(int) j] == model.categoryFilter, juce::dontSendNotification);
    for (size_t j = 0; j < tagChips.size(); ++j)
        tagChips[j]->setToggleState(model.tagOn[j], juce::dontSendNotification);
    for (size_t j = 0; j < scopeChips.size(); ++j)
        scopeChips[j]->setToggleState((int) j == model.scope, juce::dontSendNotification);
    syncingChips = false;
}

// The meeting point of the filter changes: the model works out its rows again, the list box takes
// them over, a row is selected, and the keys, counts and labels follow. Callers change the model's
// filters first and bring the chips in line where the change did not come from a chip.
void PresetDrawer::refilter(bool keepSelection)
{
    // Read before the model changes its rows, because the number means something only in the old
    // list. The model answers with the row to select again, or a negative number.
    const int before = list.getSelectedRow();
    const int again = model.refilter(keepSelection ? before : -1);
    // The list box must learn the new row count before a row is selected, as it refuses rows
    // beyond the count it knows.
    list.updateContent();
    list.repaint();
    // Otherwise the row index the list box kept may show another entry or a heading now: the
    // loaded preset is selected when it is listed, else the first match, which Return then loads.
    const int loaded = rowOfLoaded();
    const int otherwise = loaded >= 0 ? loaded : model.firstPresetRow();
    // The second argument stops the list from scrolling, so a kept selection does not make it jump
    // while the user types. The other branch passes false and scrolls its row into view.
    if (again >= 0)
        list.selectRow(again, true, true);
    else if (otherwise >= 0)
        list.selectRow(otherwise, false, true);
    else
        list.deselectAllRows();
    // Needed even after selectRow: when the row number stays the same the list box reports no
    // change, though another preset may now stand in that row.
    updateButtons();
    searchBox.setDescription(model.searchDescription());
    for (size_t j = 0; j < categoryChips.size(); ++j)
    {
        const auto count = model.categoryCountText((int) j);
        if (categoryChips[j]->countText != count)
        {
            categoryChips[j]->countText = count;
            categoryChips[j]->repaint();
        }
    }
    updateValueLabels();
    repaint();
    // Starting a running timer begins its wait afresh. Four letters typed 100 ms apart therefore
    // give one spoken count, 450 ms after the last.
    if (isOpen)
        startTimer(450);
}

void PresetDrawer::setCategory(const juce::String& category)
{
    model.categoryFilter = category;
    chipsFollowFilters();
    refilter(true);
}

void PresetDrawer::setTag(const juce::String& tag, bool on)
{
    const int j = model.tagChoices.indexOf(tag);
    // A tag the model does not offer leaves the filters and the list as they were.
    if (j < 0)
        return;
    model.tagOn[(size_t) j] = on;
    chipsFollowFilters();
    refilter(true);
}

void PresetDrawer::setScope(int s)
{
    // Out-of-range values are clamped, so -2 gives 0 and 9 gives 3; only stepScopeFilter wraps
    // round.
    model.scope = juce::jlimit(0, 3, s);
    chipsFollowFilters();
    refilter(true);
}

void PresetDrawer::clearFilters()
{
    model.categoryFilter.clear();
    model.search.clear();
    model.scope = 0;
    // The false keeps the editor from reporting the change, so the list is filtered once, at the
    // end. That is also why model.search has to be cleared by hand.
    searchBox.setText({}, false);
    std::fill(model.tagOn.begin(), model.tagOn.end(), false);
    chipsFollowFilters();
    refilter(false);
}

void PresetDrawer::stepCategoryFilter(int d)
{
    const int n = model.categoryChoices.size();
    if (n == 0)
        return;
    // A filter that is not among the choices counts as entry 0, the one for all categories.
    const int i = juce::jmax(0, model.categoryChoices.indexOf(model.categoryFilter));
    // Adding n before the second remainder keeps the index from going negative: with 5 choices,
    // one step back from 0 gives (-1 + 5) % 5 = 4.
    setCategory(model.categoryChoices[((i + d) % n + n) % n]);
}

// Steps through n + 1 positions: -1 for no tag, then one for each tag. With 3 tags, a step on from
// tag 2 gives 3, which becomes -1 and switches all off; a step back from -1 gives -2, which
// becomes tag 2.
void PresetDrawer::stepTagFilter(int d)
{
    const int n = (int) model.tagOn.size();
    int start = -1, on = 0;
    for (int j = 0; j < n; ++j)
        if (model.tagOn[(size_t) j])
        {
            ++on;
            start = j;
        }
    // With several tags on there is no single place to step from, so the step starts from "no tag"
    // and leaves at most one on.
    if (on != 1)
        start = -1;
    int e = start + d;
    if (e < -1)
        e = n - 1;
    if (e >= n)
        e = -1;
    for (int j = 0; j < n; ++j)
        model.tagOn[(size_t) j] = j == e;
    chipsFollowFilters();
    refilter(true);
}

void PresetDrawer::stepScopeFilter(int d)
{
    setScope(((model.scope + d) % 4 + 4) % 4);
}

void PresetDrawer::toggleChooser(int which)
{
    // One value holds the open choices, so at most one set is open: the same key closes it,
    // another key switches straight over.
    chooser = chooser == which ? -1 : which;
    resized();
    updateValueLabels();
    repaint();
}

// Keys and selection ------------------------------------------------------------------------------

bool PresetDrawer::keyPressed(const juce::KeyPress& key)
{
    // Escape goes back one stage at a time, open choices first and then the drawer. It counts as
    // used even when neither is open.
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        if (chooser >= 0)
        {
            // In the order of the chooser numbers 0, 1 and 2, as the index below requires.
            Chip* keys[] = { &categoryValue, &tagValue, &scopeValue };
            closeChooser(*keys[chooser]);
        }
        else if (isOpen)
            closeDrawer(true);
        return true;
    }
    const auto m = key.getModifiers();
    const int code = key.getKeyCode();
    // canUndo is part of the test so that the key is reported unused when there is no record; the
    // search field then undoes its own typing.
    if ((code == 'Z' || code == 'z') && m.isCtrlDown() && !m.isShiftDown() && canUndo)
    {
        undoLoad();
        return true;
    }
    // A slash or an F typed in the search field is taken there as text and does not get this far.
    // These branches serve the other children, such as the keys and chips.
    const auto c = key.getTextCharacter();
    if (c == '/')
    {
        searchBox.grabKeyboardFocus();
        return true;
    }
    if ((c == 'F' || c == 'f') && !m.isShiftDown() && !m.isCtrlDown() && !m.isAltDown())
    {
        toggleFavouriteRow(list.getSelectedRow());
        return true;
    }
    return false;
}

// Keeps the selection off headings. Arrow keys, clicks and selectRow calls all arrive here through
// the list box, so the other methods need not step over headings when they select a row.
void PresetDrawer::selectedRowsChanged(int row)
{
    const auto isHeadingRow = [this](int r) {
        const auto* item = model.itemAtRow(r);
        return item != nullptr && item->isHeading;
    };
    if (isHeadingRow(row))
    {
        const int n = getNumRows();
        // The direction of travel is tried first, then the other. With headings at 0 and 4, moving
        // up from 5 lands on 4 and goes on to 3; moving up from 1 lands on 0, finds nothing above
        // and returns to 1.
        const int first = lastRow <= row ? 1 : -1;
        for (const int dir : { first, -first })
            for (int r = row + dir; r >= 0 && r < n; r += dir)
                if (!isHeadingRow(r))
                {
                    // selectRow calls this method again for the preset's row, and that inner call
                    // sets lastRow and updates the keys. Hence the return straight after it.
                    lastRow = row;
                    list.selectRow(r);
                    return;
                }
    }
    lastRow = row;
    updateButtons();
}

void PresetDrawer::selectOnly(int row)
{
    list.selectRow(row, false, true);
}

const vsbrowse::Item* PresetDrawer::current() const
{
    return model.current(list.getSelectedRow());
}

int PresetDrawer::rowOfLoaded() const
{
    // The processor's program, user preset name and pack name together identify what is loaded.
    // The result is negative when the present filters do not list it.
    return model.rowOfLoaded(processor.currentProgram, processor.userPresetName, processor.packName);
}

void PresetDrawer::toggleFavouriteRow(int row)
{
    const auto change = model.toggleFavouriteRow(row);
    if (!change.done)
        return;
    say(change.lcdText);
    // A full refilter happens only when the change alters which rows are listed. Otherwise a
    // repaint is enough, and the selection and scroll position stay put.
    if (change.refilterNeeded)
        refilter(true);
    else
    {
        list.repaint();
        updateButtons();
    }
    host.browserAnnounce(change.announcement, Priority::medium);
}

void PresetDrawer::textEditorTextChanged(juce::TextEditor&)
{
    // Runs for typing, pasting and the editor's own undo, but not for the setText calls in this
    // class, which suppress the notification and clear the model's search themselves.
    model.search = searchBox.getText();
    refilter(true);
}

void PresetDrawer::textEditorReturnKeyPressed(juce::TextEditor&)
{
    if (getNumRows() == 0)
        return;
    const int row = list.getSelectedRow();
    // refilter has normally selected a row by now; the first preset is the fallback. loadRow
    // ignores a heading or a row without an item.
    loadRow(row >= 0 ? row : model.firstPresetRow());
}

void PresetDrawer::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Inside the field Escape has one stage more: it empties the search first, and only an empty
    // field lets it close the choices or the drawer.
    if (searchBox.getText().isNotEmpty())
    {
        searchBox.setText({}, false);
        model.search.clear();
        refilter(true);
    }
    else if (chooser >= 0)
        keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); // the open chooser closes first
    else
        closeDrawer(true);
}

void PresetDrawer::timerCallback()
{
    // JUCE timers repeat until stopped, and this one is wanted once for each pause in filtering.
    stopTimer();
    if (isOpen)
        host.browserAnnounce(model.countAnnouncement(), Priority::medium);
}

int PresetDrawer::getNumRows()
{
    // Headings are counted as rows too, which is why code that walks the rows tests isHeading.
    return model.getNumRows();
}

// The face's LCD steps ----------------------------------------------------------------------------

void PresetDrawer::step(int d)
{
    // The step keys on the face work before the drawer has ever been opened, so the model may have
    // to be built and filtered here. No count is announced then, as the drawer is closed.
    if (!model.modelBuilt)
    {
        model.favourites.load();
        model.buildItems();
        refilter(false);
    }
    const int n = getNumRows();
    if (n == 0)
        return;
    const int r = rowOfLoaded();
    // Wraps at both ends: with 10 rows, a step on from 9 gives 0 and a step back from 0 gives 9.
    // When the loaded preset is not listed, stepping on starts at the first row and stepping back
    // at the last.
    int target = r >= 0 ? ((r + d) % n + n) % n : (d < 1 ? n - 1 : 0);
    const int by = d < 0 ? -1 : 1;
    // Moves past headings in the direction of the step. The limit of n turns ends the loop even if
    // the list held nothing but headings, and loadRow would then refuse the target.
    for (int k = 0; k < n && model.itemAtRow(target) != nullptr && model.itemAtRow(target)->isHeading; ++k)
        target = ((target + by) % n + n) % n;
    loadRow(target);
}

// Unlike stepCategoryFilter, this skips the choice for all categories and those without presets,
// drops the other filters, and loads the first preset of the category it reaches.
void PresetDrawer::stepCategory(int d)
{
    if (!model.modelBuilt)
    {
        model.favourites.load();
        model.buildItems();
    }
    juce::StringArray candidates;
    // Starts at 1 because entry 0 is the choice for all categories.
    for (int j = 1; j < model.categoryChoices.size(); ++j)
    {
        const auto& c = model.categoryChoices[j];
        // Looks at the model's whole item list rather than the filtered rows, so a search or tag
        // in force does not hide a category from the step.
        if (std::any_of(model.items.begin(), model.items.end(),
                        [&c](const vsbrowse::Item& item) { return !item.isHeading && item.category == c; }))
            candidates.add(c);
    }
    const int count = candidates.size();
    if (count == 0)
        return;
    // The category filter decides where the step starts; without one, the loaded preset's category
    // does, if that preset is listed.
    juce::String now = model.categoryFilter;
    if (now.isEmpty())
        if (const auto* item = model.itemAtRow(rowOfLoaded()))
            now = item->category;
    const int i = candidates.indexOf(now);
    const int next = i >= 0 ? ((i + d) % count + count) % count : (d > 0 ? 0 : count - 1);
    // Comes after the current category has been read, since it empties that filter as well. A
    // search, tag or scope left on could leave the new category with no row to load.
    clearFilters();
    setCategory(candidates[next]);
    loadRow(model.firstPresetRow());
}

// Loading and undo --------------------------------------------------------------------------------

void PresetDrawer::loadItem(const vsbrowse::Item& entry)
{
    const vsbrowse::Item item = entry; // the model may be rebuilt by the refresh below
    // Must come before the load, which replaces the state this captures. It becomes the undo
    // record only once the load has succeeded.
    auto before = processor.takeSnapshot();
    bool loaded = true;
    if (item.kind == 0)
        processor.loadFactoryProgram(item.factoryIndex);
    else
        loaded = processor.loadUserPreset(item.file);
    // A load that failed changed nothing: the undo record of the last load that did stays.
    if (loaded)
    {
        // There is one level of undo: each successful load replaces the record of the one before.
        undoSnapshot = std::move(before);
        canUndo = true;
    }
    host.browserPresetLoaded();
    if (!loaded)
        say("CANNOT LOAD PRESET");
    list.repaint();
    updateButtons();
}

void PresetDrawer::loadRow(int row)
{
    // Callers may pass the result of firstPresetRow() or a selected row unchecked; a row without
    // an item, or a heading, ends here.
    const auto* item = model.itemAtRow(row);
    if (item == nullptr || item->isHeading)
        return;
    selectOnly(row);
    list.scrollToEnsureRowIsOnscreen(row);
    loadItem(*item);
}

void PresetDrawer::returnKeyPressed(int row)
{
    loadRow(row);
}

// Of a double-click on a row's name, the first click loads and the second is dropped once that
// preset is the loaded one. On the star both clicks count, so the favourite is switched and
// switched back.
void PresetDrawer::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
        return;
    // The second click of a double-click on the row it has just loaded would load it again and
    // leave an undo record of that same preset: the rack before the first click could not come back.
    if (e.getNumberOfClicks() > 1 && e.position.x >= 30.0f * scale)
        if (const auto* item = model.current(row); item != nullptr && isLoaded(*item))
            return;
    // The event comes from the row's own component.
    clickRow(row, e.position.x);
}

void PresetDrawer::clickRow(int row, float x)
{
    // The star column is 30 units wide at scale 1, so at 1.5 it ends at 45. listBoxItemClicked
    // uses the same limit and must change with it.
    if (x < 30.0f * scale)
        toggleFavouriteRow(row);
    else
        loadRow(row);
}

void PresetDrawer::undoLoad()
{
    if (!canUndo)
        return;
    processor.restoreSnapshot(undoSnapshot);
    // The record is used up, so there is no redo and no second undo. It is cleared before the host
    // and the keys are refreshed, so that they find nothing left to undo.
    canUndo = false;
    undoSnapshot = {};
    host.browserPresetLoaded();
    say("UNDONE");
    list.repaint();
    updateButtons();
    host.browserAnnounce("Undone. The rack is back as it was.", Priority::medium);
}

void PresetDrawer::refreshLoaded()
{
    // A closed drawer can skip this, because openDrawer filters and draws everything anew.
    if (!isOpen)
        return;
    list.repaint();
    updateButtons();
}

void PresetDrawer::userPresetsChanged()
{
    // An unbuilt model has nothing out of date; it reads the presets when it is first built. A
    // built one is rescanned even while the drawer is closed, because the face's step keys walk
    // its rows.
    if (!model.modelBuilt)
        return;
    model.rescanUserItems();
    refilter(false);
    if (processor.userPresetName.isNotEmpty())
        if (const int row = rowOfLoaded(); row >= 0)
            selectOnly(row);
}

// Rename and delete -------------------------------------------------------------------------------

void PresetDrawer::renameSelected()
{
    const auto* item = current();
    // Only the user's own loose presets can be renamed; factory presets and those belonging to a
    // pack stop here.
    if (item == nullptr || item->kind != 1 || item->packName.isNotEmpty())
        return;
    // The file and the name are copied because the answer comes later, and a rescan in the
    // meantime can leave the item pointer dangling.
    const juce::File file = item->file;
    const juce::String oldName = item->name;
    // The drawer may be destroyed while the dialog is open. The pointer then reads as null and the
    // callback does nothing.
    juce::Component::SafePointer<PresetDrawer> self(this);
    vsbrowse::Dialog::open(editor, "Rename preset", "A new name for " + oldName + ".", true, oldName, "Rename",
                           [self, file, oldName](int result, const juce::String& text) {
                               if (result != 1 || self == nullptr)
                                   return;
                               auto& d = *self;
                               const auto newName = VeltspireProcessor::legalPresetName(text);
                               if (newName.isEmpty() || newName == oldName)
                                   return;
                               const auto target = VeltspireProcessor::userPresetFile(newName);
                               // moveFileTo replaces a file already at the target, so this test is
                               // what keeps another preset from being overwritten. Where the file
                               // system ignores case, changing "bass" to "Bass" finds the preset's
                               // own file; the second condition lets that through.
                               if (target.existsAsFile() && target != file)
                               {
                                   d.say("NAME TAKEN");
                                   return;
                               }
                               if (!file.moveFileTo(target))
                               {
                                   d.say("CANNOT RENAME");
                                   return;
                               }
                               // Favourites are kept by name, so the star has to be moved to the
                               // new one.
                               d.model.favourites.rename(true, oldName, newName);
                               // If the renamed preset is the loaded one, the processor must learn
                               // the new name or rowOfLoaded would no longer find it. The pack
                               // name is tested because a pack's preset may bear the same name.
                               if (d.processor.userPresetName == oldName && d.processor.packName.isEmpty())
                                   d.processor.userPresetName = newName;
                               d.model.rescanUserItems();
                               d.refilter(false);
                               // refilter(false) has selected the loaded preset or the first one,
                               // so the renamed one is looked up again. If the filters hide it,
                               // that selection stands.
                               for (int row = 0; row < d.getNumRows(); ++row)
                                   if (const auto* it = d.model.itemAtRow(row);
                                       it->kind == 1 && !it->isHeading && it->packName.isEmpty() && it->name == newName)
                                   {
                                       d.selectOnly(row);
                                       break;
                                   }
                               d.host.browserPresetLoaded();
                               d.say("RENAMED " + newName);
                           });
}

bool PresetDrawer::ensureTrash()
{
    // On Linux, JUCE's moveToTrash looks for this folder, then for ~/.local/share/Trash/files, and
    // fails when neither exists. Creating the second one here lets a delete be taken back on a
    // system that has not used a trash folder yet.
    if (juce::File("~/.Trash").isDirectory())
        return true;
    const juce::File trash("~/.local/share/Trash");
    const bool made = trash.getChildFile("files").createDirectory() && trash.getChildFile("info").createDirectory();
    return made && trash.getChildFile("files").isDirectory();
}

void PresetDrawer::deleteSelected()
{
    const auto* item = current();
    if (item == nullptr || item->kind != 1 || item->packName.isNotEmpty())
        return;
    const juce::File file = item->file;
    const juce::String name = item->name;
    // Settled before the dialog opens, so that its question can say whether the delete is final.
    const bool trash = ensureTrash();
    if (!trash)
        say("NO RECYCLE BIN: DELETE IS FOR GOOD");
    const juce::String message = trash ? "Delete " + name + "? It goes to the recycle bin where the system has one."
                                       : "Delete " + name + "? There is no recycle bin here: it is deleted for good.";
    juce::Component::SafePointer<PresetDrawer> self(this);
    vsbrowse::Dialog::open(editor, "Delete preset", message, false, {}, "Delete",
                           [self, file, name](int result, const juce::String&) {
                               if (result != 1 || self == nullptr)
                                   return;
                               auto& d = *self;
                               // When the move to the trash fails, the file is deleted for good.
                               if (!file.moveToTrash())
                                   file.deleteFile();
                               // Checks the outcome on disk instead of the two calls' results. A
                               // file that had already gone therefore passes, and its entry is
                               // still cleared from the list.
                               if (file.exists())
                               {
                                   d.say("CANNOT DELETE " + name);
                                   return;
                               }
                               // Done only once the file is gone. A star left behind would pass to
                               // a later preset saved under the same name.
                               d.model.favourites.remove(true, name);
                               d.model.rescanUserItems();
                               d.refilter(false);
                               d.say("DELETED " + name);
                           });
}

void PresetDrawer::deleteKeyPressed(int)
{
    deleteSelected();
}
