/*
 * Takes a modal dialog from construction to a single result. open() builds it, wraps the message,
 * places it and makes it modal; the keys, Return and Escape all lead to finish(), which empties
 * the callback before running it. The name is typed into a real but fully transparent text editor,
 * while paintName() draws its text, selection and caret in the LCD font, so each change in the
 * field has to trigger a repaint. The dialog also listens to its editor, to delete itself when the
 * editor goes first.
 */
#include "browser/LcdDialog.h"
#include "browser/LcdDraw.h"
#include "browser/LcdFont.h"
#include "processor/PluginProcessor.h"
#include "qz/EditorBase.h"

namespace vsbrowse
{

namespace
{
// Set by open() and cleared by finish() or the destructor, each time only if it still points to
// the dialog concerned, so an older dialog that closes late does not clear a newer one.
Dialog* openDialog = nullptr;

// The 286 units of the dialog's width less a margin of 25 on each side, as paint() lays the lines
// out.
constexpr float lineWidth = 236.0f; // design units for one message line at dot 2
constexpr float messageDot = 2.0f;
const char* const namePrompt = "NAME> ";

float messageWidth(const juce::String& word)
{
    // Stays in design units without the UI scale, so a message breaks at the same words at every
    // editor size.
    return messageDot * lcdfont::detail::measure(lcdfont::drawable(word, false));
}

// A design rectangle in editor pixels.
juce::Rectangle<float> toEditor(const qz::EditorBase& editor, juce::Rectangle<float> design)
{
    const auto area = editor.getDesignArea().toFloat();
    const float s = editor.getUiScale();
    return { area.getX() + design.getX() * s, area.getY() + design.getY() * s, design.getWidth() * s,
             design.getHeight() * s };
}

// The dot of the name line: two design units on whole display pixels.
float nameDot(float u)
{
    return lcd::displayDot(2.0f * u);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Name field

bool Dialog::Field::keyPressed(const juce::KeyPress& key)
{
    // The base class may run onReturnKey or onEscapeKey, which close the dialog. The safe pointer
    // shows whether this field still exists before its callback is read.
    const juce::Component::SafePointer<Field> self(this);
    const bool used = juce::TextEditor::keyPressed(key);
    if (self != nullptr && onKeyOrFocus)
        onKeyOrFocus();
    return used;
}

void Dialog::Field::focusGained(FocusChangeType cause)
{
    juce::TextEditor::focusGained(cause);
    if (onKeyOrFocus)
        onKeyOrFocus();
}

void Dialog::Field::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    if (onKeyOrFocus)
        onKeyOrFocus();
}

// ---------------------------------------------------------------------------------------------
// Dialog

Dialog::Dialog(qz::EditorBase& owner, const juce::String& titleText, const juce::String& messageText, bool name,
               const juce::String& okLabel, Callback onResult)
    : editor(owner),
      title(titleText),
      message(messageText),
      withName(name),
      callback(std::move(onResult)),
      okKey(okLabel, owner, false),
      cancelKey("Cancel", owner, false)
{
    setTitle(title);
    setDescription(message);
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    okKey.keyLabel = okLabel.toUpperCase();
    okKey.setTitle(okLabel);
    okKey.setDescription(okLabel + ": " + message);
    okKey.setHelpText("Does it. Enter does the same.");
    cancelKey.keyLabel = "CANCEL";
    cancelKey.setTitle("Cancel");
    cancelKey.setDescription("Closes this and changes nothing.");
    cancelKey.setHelpText("Changes nothing. Escape does the same.");
    okKey.onClick = [this] { finish(1); };
    cancelKey.onClick = [this] { finish(0); };
    okKey.setExplicitFocusOrder(2);
    cancelKey.setExplicitFocusOrder(3);
    addAndMakeVisible(okKey);
    addAndMakeVisible(cancelKey);

    if (withName)
    {
        field.setMultiLine(false);
        field.setReturnKeyStartsNewLine(false);
        field.setSelectAllWhenFocused(true);
        // No more than a saved name keeps: a long paste is cut as it goes in.
        field.setInputRestrictions(VeltspireProcessor::presetNameLength);
        // Invisible but still a working component: it keeps focus, typing, selection and
        // accessibility, while paintName() supplies the picture.
        field.setAlpha(0.0f);
        field.setTitle("Preset name");
        field.setDescription("The name the preset is saved under.");
        field.setHelpText("Type a name; Enter does it, Escape cancels.");
        field.setExplicitFocusOrder(1);
        field.onReturnKey = [this] { finish(1); };
        field.onEscapeKey = [this] { finish(0); };
        // Moving the caret or the selection does not change the text, so onTextChange alone would
        // leave the drawn selection stale.
        field.onKeyOrFocus = [this] { repaint(); };
        field.onTextChange = [this] { repaint(); };
        addAndMakeVisible(field);
    }

    // Goes with the editor when the editor goes first.
    editor.addComponentListener(this);
}

Dialog::~Dialog()
{
    editor.removeComponentListener(this);
    if (openDialog == this)
        openDialog = nullptr;
}

void Dialog::componentBeingDeleted(juce::Component& component)
{
    if (&component != &editor)
        return;
    callback = nullptr;
    // The destructor takes the listener off the editor and the base class takes the dialog out of
    // its parent. No member may be touched after this.
    delete this;
}

Dialog* Dialog::open(qz::EditorBase& editor, const juce::String& title, const juce::String& message, bool withName,
                     const juce::String& initialText, const juce::String& okLabel, Callback callback)
{
    auto* dialog = new Dialog(editor, title, message, withName, okLabel, std::move(callback));
    dialog->u = editor.getUiScale();
    // Needed before place(), because the height depends on the number of lines and setBounds()
    // leads to resized(), which puts the field below them.
    dialog->lines = messageLines(message);
    if (withName)
        dialog->field.setText(initialText.substring(0, VeltspireProcessor::presetNameLength),
                              juce::dontSendNotification);

    dialog->place();

    editor.addAndMakeVisible(dialog);
    dialog->toFront(false);
    openDialog = dialog;
    // The last argument makes JUCE delete the dialog once its modal state has ended, so nothing
    // here deletes it on a normal close.
    dialog->enterModalState(true, nullptr, true);
    // Follows enterModalState(), which takes the focus for the dialog itself.
    if (withName)
        dialog->field.grabKeyboardFocus();

    juce::AccessibilityHandler::postAnnouncement(title + ". " + message,
                                                 juce::AccessibilityHandler::AnnouncementPriority::high);
    return dialog;
}

Dialog* Dialog::current()
{
    return openDialog;
}

void Dialog::placeAll(qz::EditorBase& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* dialog = dynamic_cast<Dialog*>(child))
            dialog->place();
}

void Dialog::place()
{
    // A dialog 138 units high gets its top at 6 + (828 - 138) / 2 = 351 units.
    const float h = designHeight(lines.size(), withName);
    setBounds(toEditor(editor, { 6.0f, 6.0f + (828.0f - h) / 2.0f, 286.0f, h }).toNearestInt());
}

juce::StringArray Dialog::messageLines(const juce::String& message)
{
    auto words = juce::StringArray::fromTokens(message.toUpperCase(), " ", "");
    words.removeEmptyStrings();
    juce::String text;
    for (auto rest : words)
    {
        // Cuts the longest head that fits off a word that is too wide and goes on with the rest.
        // At least one character goes each time, so the loop ends even if a single glyph is wider
        // than the line. The blank after each piece lets wrap() treat it as a word of its own.
        while (rest.length() >= 2 && messageWidth(rest) > lineWidth)
        {
            int n = rest.length() - 1;
            while (n > 1 && messageWidth(rest.substring(0, n)) > lineWidth)
                --n;
            text << rest.substring(0, n) << " ";
            rest = rest.substring(n);
        }
        text << rest << " ";
    }
    return lcd::wrap(text.trimEnd(), lineWidth, messageDot);
}

float Dialog::designHeight(int lineCount, bool name)
{
    // Two lines with a name field give 36 + 59 + 32 + 8 + 40 + 13 = 188 units. The 40 and 13 match
    // the key strip and bezel that paint() passes to drawPanel(), and resized() uses the same
    // numbers, so they have to change together.
    return 18.0f * static_cast<float>(lineCount) + 59.0f + (name ? 32.0f : 0.0f) + 8.0f + 40.0f + 13.0f;
}

int Dialog::nameSkip(const juce::String& text, float dot, float width)
{
    const float caret = lcdfont::detail::measure("_") * dot;
    const float limit = width - dot - caret - dot;
    // Each tail is one glyph and one gap wider than the tail after it: measured from the end, the
    // first that fits is found in one pass. A character shows as drawable() shows it: in capitals,
    // or as "?" when the font has no glyph for it.
    const auto* unknown = lcdfont::findGlyph('?');
    const auto begin = text.getCharPointer();
    auto p = begin.findTerminatingNull();
    // Columns start at -1 because the last glyph has no gap after it. With glyphs 5 columns wide,
    // a dot of 2 and a limit of 30, the tails of "ABC" need 12, 24 and 36; the third is too wide,
    // so skip is 1 and "BC" stays. An empty text gives 0.
    int j = text.length(), skip = j, columns = -1;
    while (p != begin)
    {
        --p;
        --j;
        const auto* glyph = lcdfont::findGlyph(juce::CharacterFunctions::toUpperCase(*p));
        columns += lcdfont::glyphWidth(glyph != nullptr ? *glyph : *unknown) + 1;
        if (static_cast<float>(columns) * dot + dot > limit)
            break;
        skip = j;
    }
    return skip;
}

void Dialog::finish(int result)
{
    // Copied up front, so the callback gets the text without reading the field after the dialog
    // has closed.
    const auto text = field.getText();
    // A cancel is not put to accepts, and neither is a call after the dialog has closed, when the
    // callback is already empty.
    if (result == 1 && callback && accepts && !accepts(text))
    {
        if (withName)
        {
            field.grabKeyboardFocus();
            field.selectAll();
        }
        return;
    }
    // Moved to a local and emptied before anything else happens, so a finish() reached from inside
    // the callback has nothing left to call. A moved-from std::function has no guaranteed state,
    // hence the explicit null.
    auto onResult = std::move(callback);
    callback = nullptr;
    // Cleared before the callback runs, so that a dialog opened by the callback stays the current
    // one.
    if (openDialog == this)
        openDialog = nullptr;
    exitModalState(result);
    setVisible(false);
    if (onResult)
        onResult(result, text);
}

bool Dialog::keyPressed(const juce::KeyPress& key)
{
    // Reached when the focused child has not used the key; the name field reports Return and
    // Escape through its own callbacks.
    if (key == juce::KeyPress(juce::KeyPress::returnKey))
    {
        finish(1);
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::escapeKey))
    {
        finish(0);
        return true;
    }
    return false;
}

void Dialog::resized()
{
    u = editor.getUiScale();
    // The sizes below are divided by the scale.
    if (u <= 0.0f)
        return;
    const float W = static_cast<float>(getWidth()) / u, H = static_cast<float>(getHeight()) / u;
    auto px = [this](float x, float y, float w, float h) {
        return juce::Rectangle<float>(x * u, y * u, w * u, h * u).toNearestInt();
    };

    if (withName)
    {
        field.setBounds(px(25.0f, 18.0f * static_cast<float>(lines.size()) + 59.0f + 4.0f, W - 50.0f, 24.0f));
        field.applyFontToAllText(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f * u, juce::Font::plain));
        const float g = nameDot(u);
        // Starts the transparent text about where paintName() starts the drawn name, behind the
        // prompt, so that mouse positions roughly match what is seen.
        field.setIndents(juce::roundToInt(lcdfont::width(namePrompt, g) + g), 0);
    }
    // At a width of 286 units each key is 126.8 wide; the second starts at 145 and ends at 271.8,
    // which leaves the same 14.2 margin as on the left.
    const float keyWidth = (W - 28.4f - 4.0f) / 2.0f;
    const float keyY = H - 13.0f - 40.0f + 6.0f;
    okKey.setBounds(px(14.2f, keyY, keyWidth, 24.0f));
    cancelKey.setBounds(px(keyWidth + 14.2f + 4.0f, keyY, keyWidth, 24.0f));
}

void Dialog::paint(juce::Graphics& g)
{
    // Read again because the editor's scale may differ from the one at the last layout.
    u = editor.getUiScale();
    const float W = static_cast<float>(getWidth()) / u;
    lcd::drawPanel(g, editor, getLocalBounds().toFloat(), 13.0f, 40.0f, u);
    lcd::text(g, title, { 25.0f * u, 25.0f * u, (W - 50.0f) * u, 26.0f * u }, 3.0f * u,
              juce::Justification::centredLeft, lcd::ink, true, 2.0f * u);
    for (int i = 0; i < lines.size(); ++i)
        lcd::text(g, lines[i], { 25.0f * u, (59.0f + 18.0f * static_cast<float>(i)) * u, (W - 50.0f) * u, 16.0f * u },
                  2.0f * u, juce::Justification::centredLeft, lcd::mid, false, 2.0f * u);
    if (withName)
        paintName(g);
}

void Dialog::paintName(juce::Graphics& g)
{
    const auto f = field.getBounds().toFloat();
    const float dot = nameDot(u);
    // Centres a row seven dots high in the field.
    const float y = f.getY() + f.getHeight() / 2.0f - 3.5f * dot;
    const auto glow = lcd::textGlow();
    const auto none = juce::Colours::transparentBlack;

    const float x0 = lcdfont::drawAt(g, namePrompt, f.getX(), y, dot, lcd::ink, glow) + dot;
    const auto name = field.getText();
    const int skip = nameSkip(name, dot, f.getRight() - x0);
    const auto visible = name.substring(skip);
    const auto selection = field.getHighlightedRegion();
    // The selection counts from the start of the whole name, so the hidden characters are taken
    // off and the rest is limited to what shows: with 3 hidden, a selection from 1 to 5 becomes 0
    // to 2.
    const int start = juce::jlimit(0, visible.length(), selection.getStart() - skip);
    const int end = juce::jlimit(0, visible.length(), selection.getEnd() - skip);

    juce::Graphics::ScopedSaveState state(g);
    // Keeps glyphs and the selection block off the prompt and inside the field's right edge; the
    // saved state lifts the clip on return.
    g.reduceClipRegion(
        juce::Rectangle<float>::leftTopRightBottom(x0 - dot, f.getY(), f.getRight() - dot, f.getBottom()).toNearestInt());

    const bool focused = field.hasKeyboardFocus(true);
    // Where character n starts: the width of the characters before it plus the one-dot gap that
    // follows them. The first has no gap before it, so it is at 0.
    auto offset = [&](int n) { return n == 0 ? 0.0f : lcdfont::width(visible.substring(0, n), dot) + dot; };
    // The name is drawn in three parts so that the selected one can be inverted. The block's edges
    // sit half a dot back, in the middle of the gaps, and no caret is drawn over a selection.
    if (focused && start < end)
    {
        g.setColour(lcd::ink);
        g.fillRect(juce::Rectangle<float>::leftTopRightBottom(x0 + offset(start) - dot / 2.0f, y - dot,
                                                              x0 + offset(end) - dot / 2.0f, y + 8.0f * dot));
        lcdfont::drawAt(g, visible.substring(0, start), x0, y, dot, lcd::ink, glow);
        lcdfont::drawAt(g, visible.substring(start, end), x0 + offset(start), y, dot, lcd::glass, none);
        lcdfont::drawAt(g, visible.substring(end), x0 + offset(end), y, dot, lcd::ink, glow);
        return;
    }
    const float right = lcdfont::drawAt(g, visible, x0, y, dot, lcd::ink, glow);
    // In an empty name there is no glyph to leave a gap after, so the caret stands at x0 itself.
    if (focused)
        lcdfont::drawAt(g, "_", visible.isEmpty() ? x0 : right + dot, y, dot, lcd::ink, glow);
}

std::unique_ptr<juce::AccessibilityHandler> Dialog::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::dialogWindow);
}

} // namespace vsbrowse
