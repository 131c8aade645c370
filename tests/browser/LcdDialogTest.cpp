/*
 * Follows the dialog from its text layout to its end. The static helpers for line breaks, height
 * and name scrolling are tried with plain numbers, placement in editors of several sizes, and the
 * rest in a showing editor with keys and clicks. open() makes a modal child of the editor, and an
 * answer from key, click or finish() hands the callback 1 or 0 with the name's text. The answered
 * dialog is hidden at once but freed on a later message, and Return in the name field also answers
 * later. Tests therefore pump messages before they look for either.
 */
#include "LcdTestEditor.h"
#include "browser/LcdDialog.h"
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace lcdtest;
using vsbrowse::Dialog;
namespace lcd = vsbrowse::lcd;

namespace
{
const juce::KeyPress returnKey(juce::KeyPress::returnKey), escapeKey(juce::KeyPress::escapeKey);

// An editor on the desktop with the keyboard focus, and the results its dialogs hand back.
class DialogTest : public ::testing::Test
{
protected:
    // Without a showing window the dialogs could not take the keyboard focus.
    void SetUp() override { ASSERT_TRUE(murktest::showOnDesktop(*face.editor)); }
    void TearDown() override
    {
        if (face.editor != nullptr)
            face.editor->removeFromDesktop();
    }

    // Answers are gathered in results, including the finish(0) with which many tests close their
    // dialog.
    Dialog* open(const juce::String& message, bool withName, const juce::String& initial = {})
    {
        return Dialog::open(*face.editor, "Save preset", message, withName, initial, "Save",
                            [this](int result, const juce::String& text) { results.emplace_back(result, text); });
    }
    // Waits two seconds at most and returns as soon as there is an answer. It would return at once
    // on an old one, so loops clear results first.
    bool waitForResult() { return murktest::pumpMessages(2000, [this] { return !results.empty(); }); }

    TestEditor face;
    std::vector<std::pair<int, juce::String>> results;
};
using Results = std::vector<std::pair<int, juce::String>>;
} // namespace

TEST(LcdDialogText, MessageLinesAreCapitalsCutAndWrapped)
{
    const auto a80 = juce::String::repeatedString("A", 80);
    const auto a19 = juce::String::repeatedString("A", 19);
    struct Case
    {
        juce::String message;
        juce::StringArray lines;
    };
    // Words move to the next line whole, and only a word wider than a line is cut. Eighty letters
    // give four lines of 19 and one of 4. The 30 letters after "ok" start on a line of their own
    // and split into 19 and 11.
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "Name taken", { "NAME TAKEN" } },
        // 19 letters are 113 columns, 226 units at dot 2; 20 would need 238 of the 236.
        { a80, { a19, a19, a19, a19, "AAAA" } },
        { "Delete the user preset Deep Space Drone for good?",
          { "DELETE THE USER", "PRESET DEEP SPACE", "DRONE FOR GOOD?" } },
        { "A preset of that name exists. Replace it?", { "A PRESET OF THAT NAME", "EXISTS. REPLACE IT?" } },
        { "ok " + a80.substring(0, 30), { "OK", a19, juce::String::repeatedString("A", 11) } },
    };
    for (const auto& c : cases)
    {
        const auto lines = Dialog::messageLines(c.message);
        EXPECT_EQ(lines, c.lines) << c.message;
        // Measures each line apart from the code that broke it, so a wrong break shows even if the
        // expected text were wrong too.
        for (const auto& line : lines)
            EXPECT_LE(2.0f * lcdfont::detail::measure(lcdfont::drawable(line, false)), 236.0f) << line;
    }
    // A character without a glyph counts as "?" when cutting: 22 of them are cut like letters.
    const auto lines = Dialog::messageLines(juce::String::repeatedString("#", 22));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].length(), 19);
}

TEST(LcdDialogText, HeightAndNameScrolling)
{
    struct HeightCase
    {
        int lines;
        bool withName;
        float height;
    };
    // The base is 120, each message line adds 18 and the name 32. Five lines with a name give 120
    // + 90 + 32 = 242.
    for (const auto& c : { HeightCase { 0, false, 120.0f }, HeightCase { 0, true, 152.0f },
                           HeightCase { 3, false, 174.0f }, HeightCase { 5, true, 242.0f } })
        EXPECT_EQ(Dialog::designHeight(c.lines, c.withName), c.height) << c.lines << " " << c.withName;

    struct SkipCase
    {
        juce::String name;
        float dot, width;
        int skip;
    };
    // The tail plus one dot must fit the width less the caret (5 dots) and two dots of space.
    const SkipCase cases[] = {
        { "", 2.0f, 100.0f, 0 },
        { "AAAA", 2.0f, 100.0f, 0 },              // 46 + 2 <= 86
        { "AAAAAAAAAA", 2.0f, 100.0f, 3 },        // 7 letters: 82 + 2 <= 86; 8: 94 + 2 > 86
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2.0f, 172.0f, 13 }, // "N" to "Z": 77 columns
        { "abcdefghijklmnopqrstuvwxyz", 2.0f, 172.0f, 13 },
        { "ABC", 2.0f, 10.0f, 3 },                // nothing fits: nothing visible
        { juce::String::repeatedString("A", 20000), 2.0f, 100.0f, 19993 }, // the last 7 letters show
        { juce::String::repeatedString("i.", 5), 2.0f, 40.0f, 7 }, // "I" 3 and "." 2 columns: ".I." fits
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::nameSkip(c.name, c.dot, c.width), c.skip) << c.name << " in " << c.width;
}

TEST(LcdDialogPlace, OpensCentredOnTheLeftOfTheDesignArea)
{
    struct Case
    {
        int width, height;
        juce::String message;
        bool withName;
        juce::Rectangle<int> bounds;
    };
    // The dialog is centred in height: (840 - 120) / 2 = 360, and with a name (840 - 152) / 2 =
    // 344. At double size every number doubles. The 1400 wide editor keeps scale 1, since its
    // height allows no more, and the left edge is 60 + 6 = 66.
    const Case cases[] = {
        { 1280, 840, "", false, { 6, 360, 286, 120 } },
        { 1280, 840, "", true, { 6, 344, 286, 152 } },
        { 1280, 840, "Name taken", false, { 6, 351, 286, 138 } },
        { 2560, 1680, "", true, { 12, 688, 572, 304 } },
        { 1400, 840, "", false, { 66, 360, 286, 120 } }, // the design area is centred: 60 in
    };
    for (const auto& c : cases)
    {
        murktest::BareProcessor processor;
        auto editor = std::make_unique<qz::EditorBase>(processor, 1280, 840);
        editor->setSize(c.width, c.height);
        int calls = 0;
        auto* dialog = Dialog::open(*editor, "Title", c.message, c.withName, "x", "OK",
                                    [&calls](int, const juce::String&) { ++calls; });
        EXPECT_EQ(dialog->getBounds(), c.bounds) << c.width << " " << c.message << " " << c.withName;
        EXPECT_EQ(dialog->getParentComponent(), editor.get());
        EXPECT_EQ(Dialog::current(), dialog);
        EXPECT_TRUE(dialog->isCurrentlyModal(false));
        // The last child is the front one, so nothing of the editor covers the dialog.
        EXPECT_EQ(editor->getIndexOfChildComponent(dialog), editor->getNumChildComponents() - 1);
        // The field exists in both cases, but it is a child of the dialog only when a name is
        // asked for, and otherwise the initial text is not put into it.
        EXPECT_EQ(dialog->field.getParentComponent() == dialog, c.withName);
        EXPECT_EQ(dialog->field.getText(), c.withName ? "x" : "");
        // Turns null when the dialog is deleted, which tells that the editor took its dialog
        // along. No answer is given on that way out.
        const juce::Component::SafePointer<Dialog> watch(dialog);
        editor.reset();
        EXPECT_EQ(watch, nullptr);
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(Dialog::current(), nullptr);
    // Runs messages the dialogs may have left queued, now that dialogs and editors are gone.
    murktest::pumpMessages(50);
}

TEST_F(DialogTest, KeysAndFieldCarryTheirTexts)
{
    auto* dialog = open("Keep this?", true, "Warm Pad");
    EXPECT_EQ(dialog->getTitle(), "Save preset");
    EXPECT_EQ(dialog->getDescription(), "Keep this?");
    EXPECT_TRUE(dialog->getWantsKeyboardFocus());
    EXPECT_TRUE(dialog->isKeyboardFocusContainer());
    ASSERT_NE(dialog->getAccessibilityHandler(), nullptr);
    EXPECT_EQ(dialog->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::dialogWindow);
    struct Case
    {
        juce::Component* c;
        const char *title, *description, *help;
        int focusOrder;
    };
    // The description of the OK key joins its caption and the message. The focus order runs from
    // the name over OK to Cancel.
    const Case cases[] = {
        { &dialog->okKey, "Save", "Save: Keep this?", "Does it. Enter does the same.", 2 },
        { &dialog->cancelKey, "Cancel", "Closes this and changes nothing.", "Changes nothing. Escape does the same.", 3 },
        { &dialog->field, "Preset name", "The name the preset is saved under.",
          "Type a name; Enter does it, Escape cancels.", 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.c->getTitle(), c.title);
        EXPECT_EQ(c.c->getDescription(), c.description);
        EXPECT_EQ(c.c->getHelpText(), c.help);
        EXPECT_EQ(c.c->getExplicitFocusOrder(), c.focusOrder) << c.title;
    }
    EXPECT_EQ(dialog->okKey.shownLabel(), "SAVE");
    EXPECT_EQ(dialog->cancelKey.shownLabel(), "CANCEL");
    EXPECT_EQ(dialog->okKey.style, 0);
    EXPECT_FALSE(dialog->okKey.getClickingTogglesState());
    // One message line and a name: 170 high. The keys sit on the key strip, (14.2, H - 47,
    // (W - 32.4) / 2, 24) and beside it; the field below the message line.
    EXPECT_EQ(dialog->getHeight(), 170);
    // For a width of 286 a key is (286 - 32.4) / 2 = 126.8 wide, rounded to 127, and its top is
    // 170 - 47 = 123. The second key starts 4 after the first, at 14.2 + 126.8 + 4 = 145.
    EXPECT_EQ(dialog->okKey.getBounds(), juce::Rectangle<int>(14, 123, 127, 24));
    EXPECT_EQ(dialog->cancelKey.getBounds(), juce::Rectangle<int>(145, 123, 127, 24));
    EXPECT_EQ(dialog->field.getBounds(), juce::Rectangle<int>(25, 81, 236, 24));
    // The field takes the keys and holds the text but is not seen. The dialog draws the name line
    // itself, which the paint tests below look at.
    EXPECT_EQ(dialog->field.getAlpha(), 0.0f);
    dialog->finish(0);
}

TEST_F(DialogTest, ReturnConfirmsAndEscapeCancels)
{
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        Results results;
    };
    // Only the bare keys answer. With Shift or Ctrl held, or for a letter, the dialog reports the
    // key as not used and stays open.
    const Case cases[] = {
        { returnKey, true, { { 1, "" } } },
        { escapeKey, true, { { 0, "" } } },
        { juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false, {} },
        { juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, {} },
        { juce::KeyPress('x', {}, 'x'), false, {} },
    };
    for (const auto& c : cases)
    {
        results.clear();
        auto* dialog = open("Replace it?", false);
        ASSERT_TRUE(dialog->hasKeyboardFocus(false));
        EXPECT_EQ(murktest::pressKey(c.key), c.consumed) << c.key.getTextDescription();
        murktest::pumpMessages(20);
        EXPECT_EQ(results, c.results) << c.key.getTextDescription();
        // The last three cases leave the dialog open. It is closed here because dialogs stack, and
        // the next case would otherwise open on top of it.
        if (Dialog::current() == dialog)
            dialog->finish(0);
    }
}

TEST_F(DialogTest, TheNameFieldTakesTheKeyboard)
{
    struct Case
    {
        juce::String typed;
        juce::KeyPress key;
        std::pair<int, juce::String> result;
    };
    const Case cases[] = {
        { "", returnKey, { 1, "Warm Pad" } },
        { "Deep", returnKey, { 1, "Deep" } },   // the whole name is selected: typing replaces it
        { "Deep", escapeKey, { 0, "Deep" } },   // Escape cancels, with the text as it stands
    };
    for (const auto& c : cases)
    {
        results.clear();
        auto* dialog = open("", true, "Warm Pad");
        ASSERT_TRUE(dialog->field.hasKeyboardFocus(false));
        // All 8 characters of "Warm Pad" are selected on opening.
        EXPECT_EQ(dialog->field.getHighlightedRegion(), juce::Range<int>(0, 8));
        murktest::typeText(c.typed);
        murktest::pressKey(c.key);
        // The field answers on a later message, so results may still be empty right after the key.
        ASSERT_TRUE(waitForResult());
        EXPECT_EQ(results, Results { c.result }) << c.typed << " " << c.key.getTextDescription();
        EXPECT_EQ(Dialog::current(), nullptr);
    }
}

TEST_F(DialogTest, ClicksOnTheKeysAnswerOnce)
{
    struct Case
    {
        bool ok;
        int result;
    };
    for (const auto& c : { Case { true, 1 }, Case { false, 0 } })
    {
        results.clear();
        auto* dialog = open("Replace it?", true, "Pad");
        const juce::Component::SafePointer<Dialog> watch(dialog);
        murktest::click(c.ok ? dialog->okKey : dialog->cancelKey);
        // Cancel hands back the name as well, so a caller has to go by the number and not by the
        // text.
        EXPECT_EQ(results, Results({ { c.result, "Pad" } }));
        // The dialog is closed but still exists, so the pointer may be used until messages run
        // again.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->isCurrentlyModal(false));
        EXPECT_EQ(Dialog::current(), nullptr);
        // A second answer before the dialog is gone changes nothing.
        dialog->finish(1);
        dialog->keyPressed(returnKey);
        // Neither finish() nor a key gets a second answer through, although the dialog object
        // still takes both calls.
        EXPECT_EQ(results.size(), 1u);
        EXPECT_TRUE(murktest::pumpMessages(1000, [&watch] { return watch == nullptr; })) << "deleted after closing";
    }
}

TEST_F(DialogTest, TheFaceBelowTakesNoInputWhileTheDialogIsOpen)
{
    juce::TextButton below("below");
    int clicks = 0;
    below.onClick = [&clicks] { ++clicks; };
    face.editor->addAndMakeVisible(below);
    below.setBounds(600, 600, 100, 40);
    auto* dialog = open("Replace it?", false);
    murktest::click(below);
    // The click is swallowed by the modal dialog, and it does not count as an answer either.
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(results.empty());
    murktest::click(dialog->cancelKey);
    EXPECT_EQ(results, Results({ { 0, "" } }));
    // Lets the closing finish before the button is tried again.
    murktest::pumpMessages(50);
    murktest::click(below);
    EXPECT_EQ(clicks, 1);
    face.editor->removeChildComponent(&below);
}

TEST_F(DialogTest, DialogsStackAndACallbackMayOpenTheNext)
{
    auto* first = open("First?", false);
    auto* second = open("Second?", false);
    EXPECT_EQ(Dialog::current(), second);
    second->finish(1);
    // current() knows only the dialog opened last. Closing that one does not bring back the first,
    // although it is still open and modal.
    EXPECT_EQ(Dialog::current(), nullptr);
    EXPECT_TRUE(first->isCurrentlyModal(false));

    Dialog* next = nullptr;
    // Replaces the callback that fills results, so the first dialog's own answer is not recorded.
    first->callback = [this, &next](int, const juce::String&) { next = open("Then?", true, "B"); };
    first->finish(1);
    ASSERT_NE(next, nullptr);
    // The new dialog is opened inside the first one's finish(). If finish() forgot the current
    // dialog only after the callback, the new one would be lost here.
    EXPECT_EQ(Dialog::current(), next);
    EXPECT_TRUE(next->field.hasKeyboardFocus(false));
    murktest::pressKey(escapeKey);
    ASSERT_TRUE(murktest::pumpMessages(2000, [this] { return results.size() == 2; }));
    // The first pair comes from the second dialog, the other from the dialog opened in the
    // callback.
    EXPECT_EQ(results, Results({ { 1, "" }, { 0, "B" } }));
}

TEST_F(DialogTest, ADialogGoesWithItsEditorAndNeverAnswersAfterIt)
{
    // Three moments: open, Return pressed with its answer still on the way, closed but not yet freed.
    for (int moment = 0; moment < 3; ++moment)
    {
        // An editor of its own for each round, since it is deleted while the fixture's editor
        // lives on.
        TestEditor owner;
        ASSERT_TRUE(murktest::showOnDesktop(*owner.editor));
        int calls = 0;
        auto* dialog = Dialog::open(*owner.editor, "Rename", "New name?", true, "Pad", "Rename",
                                    [&calls](int, const juce::String&) { ++calls; });
        const juce::Component::SafePointer<Dialog> watch(dialog);
        if (moment == 1)
            murktest::pressKey(returnKey); // the field answers on a later message
        if (moment == 2)
        {
            dialog->finish(0); // freed by the modal manager only on a later message
            EXPECT_EQ(calls, 1);
        }
        // The count is 1 already in the last round, so the check compares with this value and not
        // with 0. In the second round the answer still queued has to be dropped.
        const int before = calls;
        owner.editor.reset();
        // The dialog goes with its editor even when it is closed and waiting to be freed.
        EXPECT_EQ(watch, nullptr) << moment;
        EXPECT_EQ(Dialog::current(), nullptr);
        murktest::pumpMessages(100);
        EXPECT_EQ(calls, before) << moment;
    }
}

TEST_F(DialogTest, PaintsTitleMessageAndTheNameLine)
{
    auto* dialog = open("Name taken", true, "AB");
    const auto image = paintComponent(*dialog);
    // Title at dot 3 from x 25, centred in (25, 25, 236, 26); the message line at dot 2 in mid.
    EXPECT_EQ(boundsOf(image, lcd::mid), juce::Rectangle<int>(25, 60, 112, 14));
    // The search starts at x 20, left of where the title should begin, so a title set too far left
    // is found as well. The start value of 1000 lies beyond every column looked at.
    int titleInk = 0, leftmost = 1000;
    for (int y = 25; y < 51; ++y)
        for (int x = 20; x < 261; ++x)
            if (image.getPixelAt(x, y) == lcd::ink)
                ++titleInk, leftmost = juce::jmin(leftmost, x);
    EXPECT_GT(titleInk, 0);
    EXPECT_EQ(leftmost, 25);
    dialog->finish(0);
}

TEST_F(DialogTest, NameLineShowsTheSelectionThenTheCaret)
{
    auto* dialog = open("", true, "AB");
    // Field (25, 63, 236, 24), dot 2: glyph tops at 68; "NAME> " ends at 87, the name starts at 89.
    const juce::Point<int> barTop(100, 67), letterDot(90, 77), caret(117, 81), caretAfterC(105, 81);
    auto selected = paintComponent(*dialog);
    // "A" ends at 99 and "B" starts at 101, and the point is one pixel above the letters, so only
    // the bar can colour it.
    EXPECT_EQ(selected.getPixelAt(barTop.x, barTop.y), lcd::ink) << "the selection bar";
    // The point lies in the left leg of "A", in its fifth row.
    EXPECT_EQ(selected.getPixelAt(letterDot.x, letterDot.y), lcd::glass) << "dark letters on it";
    EXPECT_NE(selected.getPixelAt(caret.x, caret.y), lcd::ink) << "no caret while selected";

    murktest::typeText("c");
    // The selected "AB" is replaced. The field keeps the small letter, and only the drawing uses
    // capitals.
    EXPECT_EQ(dialog->field.getText(), "c");
    auto typed = paintComponent(*dialog);
    EXPECT_EQ(typed.getPixelAt(caretAfterC.x, caretAfterC.y), lcd::ink) << "the caret after the text";
    // With one letter the caret moves to 89 + 10 + 2 = 101, where the point at 105 meets it. The
    // point at (90, 71) is in the left stroke of "C", second row.
    EXPECT_EQ(typed.getPixelAt(90, 71), lcd::ink) << "C in ink";
    EXPECT_NE(typed.getPixelAt(barTop.x, barTop.y), lcd::ink);

    // Takes the focus from the field, which hides the caret but not the name.
    dialog->okKey.grabKeyboardFocus();
    auto unfocused = paintComponent(*dialog);
    EXPECT_NE(unfocused.getPixelAt(caretAfterC.x, caretAfterC.y), lcd::ink) << "no caret without focus";
    EXPECT_EQ(unfocused.getPixelAt(90, 71), lcd::ink);
    dialog->finish(0);
}

TEST_F(DialogTest, ALongNameScrollsToShowItsEnd)
{
    auto* dialog = open("", true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The name is selected on opening. Without focus the letters are drawn in ink on the plain
    // ground, so ink can be compared with the glyph dot by dot.
    dialog->okKey.grabKeyboardFocus();
    const auto image = paintComponent(*dialog);
    // Thirteen characters are hidden: "N" comes first, at the name's start.
    const auto* n = lcdfont::findGlyph('N');
    // Each dot is a square of 2 by 2 pixels, and the added 1 picks its lower right pixel. The
    // strip runs from 89 to the field's end at 261, which is 172 wide as in the scrolling cases
    // above.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(image.getPixelAt(89 + 2 * c + 1, 68 + 2 * r + 1) == lcd::ink, n->rows[r][c] == '#')
                << r << "," << c;
    // Nothing is drawn past the strip's end, one dot short of the field's right edge.
    for (int y = 63; y < 87; ++y)
        for (int x = 259; x < 262; ++x)
            EXPECT_NE(image.getPixelAt(x, y), lcd::ink) << x << "," << y;
    dialog->finish(0);
}

TEST_F(DialogTest, APastedNameIsCutToWhatASaveKeepsAndPaintsAtOnce)
{
    auto* dialog = open("", true, "Warm Pad");
    ASSERT_TRUE(dialog->field.hasKeyboardFocus(false));
    // 1819 times 11 characters are 20,009, enough to cut 20,000 from.
    const auto pasted = juce::String::repeatedString("Deep Space ", 1819).substring(0, 20000);
    juce::SystemClipboard::copyTextToClipboard(pasted);
    // The old name is selected, so the paste takes its place and the limit applies to the pasted
    // text alone.
    murktest::pressKey(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0));
    const auto kept = pasted.substring(0, VeltspireProcessor::presetNameLength);
    EXPECT_EQ(dialog->field.getText(), kept) << "the paste replaces the selected name, cut to 60 characters";
    murktest::typeText("xyz");
    EXPECT_EQ(dialog->field.getText(), kept) << "a full field takes no more typing";

    // The time would grow with the pasted length if the cut came only when the name is saved.
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto image = paintComponent(*dialog);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 200.0) << "a paint of the dialog";
    EXPECT_GT(countColour(image, lcd::ink, dialog->field.getBounds()), 0) << "the name's end and the caret show";

    // However long a name is, finding how much of it to hide is one pass over it.
    const auto longName = juce::String::repeatedString("ABCDEFGHIJ", 2000);
    const double measured = juce::Time::getMillisecondCounterHiRes();
    // 236 less the caret and space is 222. The last 19 letters hold two narrow I, so they are 113
    // - 4 = 109 columns and need 218 + 2. One more A would need 230 + 2.
    EXPECT_EQ(Dialog::nameSkip(longName, 2.0f, 236.0f), longName.length() - 19);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - measured, 200.0) << "20,000 characters measured";

    murktest::pressKey(returnKey);
    ASSERT_TRUE(waitForResult());
    // The answer carries the cut name, the same text the field showed.
    EXPECT_EQ(results, Results({ { 1, kept } }));
}
