/*
 * Draws the small controls of the interface and keeps their accessible texts in step with what
 * they show. Painting tries the skin's art first where a control has some, and otherwise uses
 * plain shapes or the stock JUCE look. The skin is a borrowed pointer that may be null and must
 * outlive its use here. Layout arithmetic sits in free functions that take bounds and return
 * rectangles or lengths. The button group alone talks to a parameter, through a ParameterLink
 * whose callback sets the toggle states and whose gestures carry clicks back.
 */
#include "qz/Widgets.h"
#include "qz/Knob.h"
#include "qz/LookAndFeel.h"
#include <cmath>

namespace qz
{

namespace
{
juce::Colour lampColour(Lamp::State state)
{
    switch (state)
    {
        case Lamp::State::warn: return colours::warn;
        case Lamp::State::good: return colours::good;
        case Lamp::State::accent: return colours::accent;
        case Lamp::State::off: break;
    }
    // Off lands here, as would a number outside the enum.
    return colours::outline;
}

void notifyValueChanged(juce::Component& component)
{
    // There is no handler while the component has no window or is not accessible; the event is
    // then dropped.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Lamp

LampGeometry lampGeometry(juce::Rectangle<float> bounds)
{
    // Sizes follow the shorter side. For 100 by 50, d is 50: the lamp is 38 across, the glow adds
    // 7 on each side to make 52, and the outline is 3 thick. At d = 10 the outline would be 0.6
    // and is held at 1.
    LampGeometry geometry;
    const float d = juce::jmin(bounds.getWidth(), bounds.getHeight());
    const float diameter = juce::jmax(0.0f, d - 0.24f * d);
    geometry.lamp = juce::Rectangle<float>(diameter, diameter).withCentre(bounds.getCentre());
    geometry.glow = geometry.lamp.expanded(0.14f * d);
    geometry.outlineThickness = juce::jmax(1.0f, 0.06f * d);
    return geometry;
}

Lamp::Lamp(const juce::String& title)
{
    setTitle(title);
    setDescription(title + ": off");
    setInterceptsMouseClicks(false, false);
}

Lamp::~Lamp() = default;

void Lamp::setState(State newState, const juce::String& label)
{
    const auto description = getTitle() + ": " + (label.isNotEmpty() ? label : juce::String("off"));
    // The description is compared too, so a new label under the same state still gets through,
    // while repeated calls cost neither a repaint nor an accessibility event.
    if (newState == state && description == getDescription())
        return;
    state = newState;
    // Set before the event goes out, so a screen reader that asks in response gets the new text.
    setDescription(description);
    notifyValueChanged(*this);
    repaint();
}

void Lamp::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (skin != nullptr && skin->lamp != nullptr)
    {
        // A strip may have fewer frames than there are states: with 3 frames, accent (3) shows
        // frame 2. If the frame is not drawn, the shapes below take over.
        const int n = skin->manifest.frames("lamp", 3);
        if (skin->lamp->drawFrame(g, bounds, skin->pixelScale(g), juce::jmin(static_cast<int>(state), n - 1), n))
            return;
    }

    const auto geometry = lampGeometry(bounds);
    const auto colour = lampColour(state);
    g.setColour(colour);
    g.fillEllipse(geometry.lamp);
    if (state != State::off)
    {
        // The glow is a translucent disc laid over the lamp as well as around it; the outline
        // comes last and stays on top.
        g.setColour(colour.withAlpha(0.25f));
        g.fillEllipse(geometry.glow);
    }
    g.setColour(colours::background.withAlpha(0.6f));
    g.drawEllipse(geometry.lamp, geometry.outlineThickness);
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
}

// ---------------------------------------------------------------------------------------------
// Lane

LaneGeometry laneGeometry(juce::Rectangle<float> r, float value, bool bipolar)
{
    LaneGeometry geometry;
    // The inset depends on height alone and applies to all four sides: a lane of 100 by 20 has an
    // inset of 4.4 and a bar of 91.2 by 11.2. A lane too narrow for its height gets an empty fill.
    const float inset = 0.22f * r.getHeight();
    geometry.bar = { r.getX() + inset, r.getY() + inset, r.getWidth() - 2.0f * inset, r.getHeight() - 2.0f * inset };
    const auto& bar = geometry.bar;
    if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
        return geometry;
    if (!bipolar)
    {
        geometry.fill = { bar.getX(), bar.getY(), value * bar.getWidth(), bar.getHeight() };
    }
    else
    {
        // On that 100 by 20 lane the centre is at 50. A value of 0.75 fills 22.8 to the right of
        // it, 0.25 fills from 27.2 up to it, and 0.5 fills nothing.
        const float centre = bar.getX() + bar.getWidth() / 2.0f;
        const float width = std::abs(value - 0.5f) * bar.getWidth();
        geometry.fill = { value >= 0.5f ? centre : centre - width, bar.getY(), width, bar.getHeight() };
    }
    return geometry;
}

Lane::Lane(const juce::String& title) : fillColour(colours::accent)
{
    setTitle(title);
    setInterceptsMouseClicks(true, false);
}

Lane::~Lane() = default;

void Lane::setValue(float newValue, const juce::String& text)
{
    // A NaN would stick in the fill; it reads as the bottom of the range.
    const float v = std::isnan(newValue) ? 0.0f : juce::jlimit(0.0f, 1.0f, newValue);
    // Tiny steps are skipped but not lost, since the stored value stays put: from 0.5, a move to
    // 0.501 is ignored and a further one to 0.503 is taken. A call with text goes through
    // regardless of the step.
    if (std::abs(v - value) < 0.002f && text.isEmpty())
        return;
    value = v;
    // An empty text leaves the previous description standing.
    if (text.isNotEmpty())
        setDescription(getTitle() + ": " + text);
    repaint();
}

void Lane::setMark(int index, float position, juce::Colour colour, const juce::String& label)
{
    // The limit matches the size of the marks array; other indexes are ignored.
    if (index < 0 || index > 3)
        return;
    auto& mark = marks[index];
    mark.active = true;
    mark.colour = colour;
    mark.label = label;
    mark.position = std::isnan(position) ? 0.0f : juce::jlimit(0.0f, 1.0f, position);
    repaint();
}

void Lane::clearMarks()
{
    for (auto& mark : marks)
    {
        mark.active = false;
        mark.position = 0.0f;
        mark.label.clear();
    }
    repaint();
}

void Lane::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const float px = skin != nullptr ? skin->pixelScale(g) : 1.0f;
    drawReadoutBox(g, skin, r, 3.0f, px);

    const auto geometry = laneGeometry(r, value, bipolar);
    if (geometry.bar.getWidth() > 0.0f && geometry.bar.getHeight() > 0.0f)
    {
        g.setColour(fillColour);
        g.fillRect(geometry.fill);
    }
    for (const auto& mark : marks)
    {
        if (!mark.active)
            continue;
        g.setColour(mark.colour);
        // The mark is 2 wide and centred on its position, hence the 1 taken off. It is placed
        // along the bar but runs the full height of the lane.
        g.fillRect(juce::Rectangle<float>(geometry.bar.getX() + mark.position * geometry.bar.getWidth() - 1.0f, r.getY(),
                                          2.0f, r.getHeight()));
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
}

// ---------------------------------------------------------------------------------------------
// Selector

Selector::Selector(const juce::String& title, Mode newMode) : juce::ComboBox(juce::String()), mode(newMode)
{
    setTitle(title);
    setDescription(title);
}

Selector::~Selector() = default;

bool Selector::hasArt() const
{
    return skin != nullptr && skin->store != nullptr && skin->store->find(artName) != nullptr;
}

void Selector::setSkin(const Skin* newSkin, const juce::String& newArtName)
{
    skin = newSkin;
    artName = newArtName;
    // With art, the combo box's own text turns transparent so that it does not print over the
    // frame. The choice is made only here, so writing skin or artName directly does not update the
    // colour.
    setColour(juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::text);
    repaint();
}

void Selector::paint(juce::Graphics& g)
{
    if (hasArt())
    {
        const auto* image = skin->store->find(artName);
        const int n = skin->manifest.frames(artName, juce::jmax(1, getNumItems()));
        // With nothing selected the index is -1, which shows frame 0; an index past the strip
        // shows the last frame.
        const int frame = juce::jlimit(0, juce::jmax(0, n - 1), getSelectedItemIndex());
        if (image->drawFrame(g, getLocalBounds().toFloat(), skin->pixelScale(g), frame, n))
            return;
    }
    juce::ComboBox::paint(g);
}

void Selector::mouseDown(const juce::MouseEvent& e)
{
    if (mode == Mode::cycle && !e.mods.isRightButtonDown() && getNumItems() > 0)
    {
        // The step wraps: with 3 items, 2 goes to 0, and no selection (-1) goes to the first. The
        // item check above keeps the remainder from dividing by zero.
        setSelectedItemIndex((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
        return;
    }
    juce::ComboBox::mouseDown(e);
}

// ---------------------------------------------------------------------------------------------
// ArtButton

ArtButton::ArtButton(const juce::String& title) : juce::TextButton(title)
{
    setTitle(title);
    setDescription(title);
}

ArtButton::~ArtButton() = default;

void ArtButton::setLetteringFrame(int frame, int frames)
{
    letteringFrame = frame;
    letteringFrames = frames;
    repaint();
}

void ArtButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (skin == nullptr || skin->button == nullptr)
    {
        juce::TextButton::paintButton(g, highlighted, down);
        return;
    }
    const auto bounds = getLocalBounds().toFloat();
    const float px = skin->pixelScale(g);
    const bool on = getToggleState();
    const int n = skin->manifest.frames("button", 2);
    skin->button->drawFrame(g, bounds, px, buttonFrame(n, down, on, highlighted), n);

    // Lettering from the art replaces the button's text, so this branch returns before the text is
    // drawn. The default frame of -1 turns it off.
    if (letteringFrame >= 0 && letteringFrames > 0 && skin->store != nullptr)
        if (const auto* words = skin->store->find("words"))
        {
            words->drawFrame(g, bounds, px, letteringFrame, letteringFrames);
            return;
        }

    // The text area leaves out a tenth at each side and three tenths above and below: 100 by 40
    // leaves 80 by 16.
    const float dx = 0.1f * bounds.getWidth();
    const float dy = 0.3f * bounds.getHeight();
    const juce::Rectangle<float> area { bounds.getX() + dx, bounds.getY() + dy, juce::jmax(0.0f, bounds.getWidth() - 2.0f * dx),
                                        juce::jmax(0.0f, bounds.getHeight() - 2.0f * dy) };
    drawValueText(g, *skin, getButtonText(), area, juce::Justification::centred, px,
                  on ? colours::background : colours::text);
}

// ---------------------------------------------------------------------------------------------
// ButtonGroup

std::atomic<int> ButtonGroup::nextRadioGroupId { 39680 };

// Divides what is left by the buttons still to come, so rounding never loses a pixel: 100 among 3
// gives 100/3 = 33, 67/2 = 33, then 34. A count of 0 returns an empty list without dividing.
std::vector<int> shareLength(int total, int count)
{
    std::vector<int> lengths;
    int remaining = total;
    for (int j = 0; j < count; ++j)
    {
        const int length = juce::jmin(remaining, remaining / (count - j));
        lengths.push_back(length);
        remaining -= length;
    }
    return lengths;
}

ButtonGroup::ButtonGroup(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                         const juce::String& title)
{
    setTitle(title);
    setDescription(title);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);

    parameter = state.getParameter(parameterID);
    // An unknown parameter leaves a group with no buttons and no link, which the other methods
    // accept.
    if (parameter == nullptr)
        return;

    if (parameter->getParameterIndex() >= 0)
        getProperties().set(qzControlParameterIndex(), parameter->getParameterIndex());

    // A fresh id for each group keeps its buttons from switching off those of another group.
    const int radioGroup = nextRadioGroupId.fetch_add(1);
    const auto values = parameter->getAllValueStrings();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* button = buttons.add(new ArtButton(values[i]));
        button->setTitle(values[i]);
        button->setDescription(title + ": " + values[i]);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(radioGroup, juce::dontSendNotification);
        // Of three buttons the first joins on its right, the middle one on both sides and the last
        // on its left; a single button joins nothing.
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i < values.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges(edges);
        // Switching one radio button on also sends a click from the one that goes off, so only the
        // button now on writes its index. Clicking the lit button again changes nothing, as the
        // link skips equal values.
        button->onClick = [this, i, button] {
            if (button->getToggleState() && attachment != nullptr)
                attachment->setValueAsCompleteGesture(static_cast<float>(i));
        };
        addAndMakeVisible(button);
    }

    // The link comes after the buttons because its first update has to find them to light the
    // right one.
    attachment = std::make_unique<ParameterLink>(
        *parameter, [this](float value) { showParameterValue(value); }, state.undoManager);
    attachment->sendInitialUpdate();
}

ButtonGroup::~ButtonGroup()
{
    // The link goes first, since its callback reaches into the buttons.
    attachment.reset();
    buttons.clear();
}

void ButtonGroup::showParameterValue(float value)
{
    // Rounding absorbs float error from the normalised value: 1.9999 lights button 2. An index
    // with no button turns them all off. No notification is sent, so onClick does not write the
    // value back.
    const int index = juce::roundToInt(value);
    for (int j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState(j == index, juce::dontSendNotification);
}

void ButtonGroup::setVertical(bool on)
{
    vertical = on;
    // Changing the direction does not change the size, so JUCE would not call resized by itself.
    if (!buttons.isEmpty())
        resized();
}

void ButtonGroup::setSkin(const Skin* newSkin)
{
    // Only buttons that exist now receive the skin.
    for (auto* button : buttons)
    {
        button->skin = newSkin;
        button->repaint();
    }
}

void ButtonGroup::setHelpText(const juce::String& text)
{
    juce::Component::setHelpText(text);
    // The buttons cover the group and are what the mouse meets, so they need the text as well.
    for (auto* button : buttons)
        button->setHelpText(text);
}

void ButtonGroup::resized()
{
    if (buttons.isEmpty())
        return;
    // A group taller than it is wide becomes a column even without the flag; a square one stays a
    // row. Running offsets close the gaps: 100 wide with three buttons starts them at 0, 33 and
    // 66.
    const bool column = vertical || getHeight() > getWidth();
    const auto lengths = shareLength(column ? getHeight() : getWidth(), buttons.size());
    int offset = 0;
    for (int j = 0; j < buttons.size(); ++j)
    {
        if (column)
            buttons[j]->setBounds(0, offset, getWidth(), lengths[static_cast<size_t>(j)]);
        else
            buttons[j]->setBounds(offset, 0, lengths[static_cast<size_t>(j)], getHeight());
        offset += lengths[static_cast<size_t>(j)];
    }
}

// ---------------------------------------------------------------------------------------------
// DevReadout

DevReadout::DevReadout()
{
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    setVisible(false);
}

DevReadout::~DevReadout() = default;

// Text passed in is dropped, so the text field is not touched by it.
void DevReadout::setText(const juce::String&) {}
void DevReadout::paint(juce::Graphics&) {}

} // namespace qz
