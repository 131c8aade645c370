/*
 * Gives the face its knobs, clickable key areas and spoken announcements. CapKnob::place() rounds
 * a knob to whole pixels and keeps the lost fraction as an offset and a scale, which the slider's
 * transform and the focus ring both use. The ring appears when the focus comes by Tab or a key is
 * pressed, and goes at a mouse press. Keys ties a radio group to one parameter: a click writes the
 * parameter, and the parameter's link sets which button is lit, whoever made the change. The group
 * has no buttons and no parameter until build() has run.
 */
#include "editor/FaceControls.h"
#include <cmath>

namespace vsface
{

std::function<void(const juce::String&, Priority)>& announcementListener()
{
    static std::function<void(const juce::String&, Priority)> listener;
    return listener;
}

void announce(const juce::String& text, Priority priority)
{
    if (text.isEmpty())
        return;
    // The cast goes by number, so the values of Priority have to match JUCE's own.
    juce::AccessibilityHandler::postAnnouncement(text, static_cast<juce::AccessibilityHandler::AnnouncementPriority>(
                                                           static_cast<int>(priority)));
    if (auto& listener = announcementListener())
        listener(text, priority);
}

// ---------------------------------------------------------------------------------------------
// Cap knob

CapPlacement capPlacement(juce::Rectangle<float> r)
{
    CapPlacement p;
    p.bounds = { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
                 juce::roundToInt(r.getHeight()) };
    const auto b = p.bounds.toFloat();
    // What rounding moved. With x 10.3 and width 40.4 the bounds become 10 and 40, so the centre
    // was 30.5, is now 30, and the offset is 0.5.
    p.centreOffset = { r.getX() + r.getWidth() / 2.0f - (b.getX() + b.getWidth() / 2.0f),
                       r.getY() + r.getHeight() / 2.0f - (b.getY() + b.getHeight() / 2.0f) };
    const float exact = juce::jmin(r.getWidth(), r.getHeight()) - 12.0f;
    const float whole = juce::jmin(b.getWidth(), b.getHeight()) - 12.0f;
    // The 12 taken off above is the 6-pixel margin on both sides. Sides of 40.4 and 40 leave caps
    // of 28.4 and 28, a scale of about 1.014; caps of a pixel or less keep 1.
    p.scale = (exact > 1.0f && whole > 1.0f) ? exact / whole : 1.0f;
    return p;
}

bool capHit(int width, int height, float hitScale, float x, float y)
{
    const float w = (float) width - 12.0f;
    const float h = (float) height - 12.0f;
    const float r = (w > 0.0f && h > 0.0f) ? juce::jmin(w, h) / 2.0f : 0.0f;
    const float cx = 6.0f + (w > 0.0f ? w / 2.0f : 0.0f);
    const float cy = 6.0f + (h > 0.0f ? h / 2.0f : 0.0f);
    // A 52 by 52 knob with hitScale 1 has radius 20, so points up to 22 pixels from (26, 26)
    // count. When both sides are 12 pixels or less the radius is 0 and the test is 2 pixels around
    // (6, 6).
    return std::hypot(x - cx, y - cy) <= r * hitScale + 2.0f;
}

CapKnob::CapKnob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title)
    : qz::Knob(state, parameterID, title)
{
    slider.addKeyListener(&cueKeys);
}

CapKnob::~CapKnob()
{
    // Removed before cueKeys is destroyed, or the slider would keep a pointer to it.
    slider.removeKeyListener(&cueKeys);
}

void CapKnob::paintOverChildren(juce::Graphics& g)
{
    if (!showCue || !slider.hasKeyboardFocus(false))
        return;
    // The cap's circle: the bounds inset by the 6-pixel margin, at the exact centre and size.
    const auto b = getLocalBounds().toFloat();
    const float side = juce::jmax(0.0f, juce::jmin(b.getWidth(), b.getHeight()) - 12.0f) * capScale;
    const auto c = b.getCentre() + centreOffset;
    const juce::Rectangle<float> ring { c.x - side / 2.0f - 3.0f, c.y - side / 2.0f - 3.0f, side + 6.0f, side + 6.0f };
    drawKeyboardCue(g, ring, ring.getWidth() / 2.0f);
}

void CapKnob::focusOfChildComponentChanged(FocusChangeType cause)
{
    showCue = slider.hasKeyboardFocus(false) && cause == focusChangedByTabKey;
    repaint();
}

void CapKnob::mouseDown(const juce::MouseEvent&)
{
    if (showCue)
    {
        showCue = false;
        repaint();
    }
}

bool CapKnob::CueKeys::keyPressed(const juce::KeyPress&, juce::Component*)
{
    if (!knob.showCue)
    {
        knob.showCue = true;
        knob.repaint();
    }
    // False lets the key go on to the slider, which still has to act on it.
    return false;
}

bool CapKnob::hitTest(int x, int y)
{
    return capHit(getWidth(), getHeight(), hitScale, (float) x, (float) y);
}

void CapKnob::place(juce::Rectangle<float> r)
{
    const auto p = capPlacement(r);
    setBounds(p.bounds);
    centreOffset = p.centreOffset;
    capScale = p.scale;
    const float hw = (float) p.bounds.getWidth() / 2.0f;
    const float hh = (float) p.bounds.getHeight() / 2.0f;
    // Scales about the middle of the rounded bounds and then shifts by the offset, so the slider
    // lands on the exact place asked for.
    slider.setTransform(juce::AffineTransform::translation(-hw, -hh)
                            .scaled(p.scale)
                            .translated(hw + centreOffset.x, hh + centreOffset.y));
}

// ---------------------------------------------------------------------------------------------
// Hit button

void HitButton::paintButton(juce::Graphics& g, bool, bool)
{
    if (hasKeyboardFocus(false))
        drawKeyboardCue(g, getLocalBounds().toFloat(), 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Keys

Keys::~Keys()
{
    // The link's callback uses the buttons, so the link goes first.
    attachment.reset();
}

void Keys::build(juce::RangedAudioParameter& parameter, const juce::StringArray& texts, const juce::String& group,
                 const juce::String& help, int radioGroupId)
{
    attachment.reset();
    param = &parameter;
    buttons.clear();
    const int index = parameter.getParameterIndex();
    for (int j = 0; j < texts.size(); ++j)
    {
        auto button = std::make_unique<HitButton>();
        button->setClickingTogglesState(true);
        button->setRadioGroupId(radioGroupId, juce::sendNotification);
        button->setMouseClickGrabsKeyboardFocus(false);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        button->setTitle(group + " " + texts[j]);
        button->setDescription(group + ": " + texts[j]);
        button->setHelpText(help);
        if (index >= 0)
            button->getProperties().set(qz::qzControlParameterIndex(), index);
        auto* b = button.get();
        button->onClick = [this, b, j] {
            // One complete gesture per click, also for the key that is lit already (the
            // attachment's own call would send nothing for an unchanged value).
            if (b->getToggleState() && attachment != nullptr && param != nullptr)
            {
                param->beginChangeGesture();
                param->setValueNotifyingHost(param->convertTo0to1(indexToValue(j)));
                param->endChangeGesture();
            }
        };
        buttons.push_back(std::move(button));
    }
    attachment = std::make_unique<qz::ParameterLink>(parameter, [this](float v) { parameterChanged(v); });
    // Sent once the buttons exist, so the one for the current value lights at once.
    attachment->sendInitialUpdate();
}

void Keys::parameterChanged(float value)
{
    const int i = valueToIndex(value);
    // No notification is sent, so lighting a button from the parameter does not write the
    // parameter back.
    for (size_t j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState((int) j == i, juce::dontSendNotification);
}

int Keys::litIndex() const
{
    // Gives -1 until build() has run; after that the answer comes from the parameter, not the
    // buttons.
    if (param == nullptr)
        return -1;
    return valueToIndex(param->convertFrom0to1(param->getValue()));
}

// ---------------------------------------------------------------------------------------------

void setParameterIndex(juce::Component& c, juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // An unknown id, or a parameter with a negative index, leaves the component unmarked.
    if (auto* p = state.getParameter(id))
        if (p->getParameterIndex() >= 0)
            c.getProperties().set(qz::qzControlParameterIndex(), p->getParameterIndex());
}

} // namespace vsface
