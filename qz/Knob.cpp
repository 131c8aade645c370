/*
 * Joins a rotary slider to one plugin parameter and shows its value in a small readout while the
 * pointer is over the control. setSkin picks between two looks: with art, the slider loses its
 * text box and the hover readout takes over; without art, the text box comes back and the readout
 * stays hidden. Value changes and pointer entry then update the readout while valueWindowActive
 * holds. Skins are held as plain pointers, so a skin must outlive its use here or be replaced
 * through setSkin first.
 */
#include "qz/Knob.h"
#include "qz/LookAndFeel.h"
#include <cmath>

namespace qz
{

namespace
{
// The look and feel reads the art name back under the same string, so both definitions must stay
// equal.
const juce::Identifier knobArtProperty { "qzKnobArt" };

// drawValueText takes its skin by reference; this shared instance, built on first use, serves
// windows whose skin pointer is null.
const Skin& emptySkin()
{
    static const Skin skin;
    return skin;
}
} // namespace

void drawReadoutBox(juce::Graphics& g, const Skin* skin, juce::Rectangle<float> r, float corner, float pixelScale)
{
    if (skin != nullptr && skin->bezel != nullptr && !r.isEmpty())
    {
        const auto& image = skin->bezel->forScale(pixelScale);
        if (image.isValid())
        {
            g.drawImage(image, r, juce::RectanglePlacement::stretchToFit, false);
            return;
        }
    }
    if (skin != nullptr && skin->panel != nullptr)
        return;
    g.setColour(colours::background.darker(0.4f));
    g.fillRoundedRectangle(r, corner);
    g.setColour(colours::outline);
    // Half a pixel in on each side keeps the one-pixel stroke, which is centred on its path,
    // inside r: a width of 60 gives an edge 59 wide.
    const juce::Rectangle<float> edge { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax(0.0f, r.getWidth() - 1.0f),
                                        juce::jmax(0.0f, r.getHeight() - 1.0f) };
    g.drawRoundedRectangle(edge, corner, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// ValueWindow

ValueWindow::ValueWindow(const juce::String& title)
{
    setTitle(title);
    setInterceptsMouseClicks(true, false);
}

ValueWindow::~ValueWindow() = default;

void ValueWindow::setText(const juce::String& newText, const juce::String& spokenText)
{
    // The title is part of the description, so a new title with unchanged text still gets past the
    // check below.
    const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : newText);
    if (newText == text && description == getDescription())
        return;
    text = newText;
    setDescription(description);
    // The handler can be null, for instance while the component is not in a window.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
    repaint();
}

void ValueWindow::setDimmed(bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const float px = skin != nullptr ? skin->pixelScale(g) : 1.0f;
    drawReadoutBox(g, skin, r, 4.0f, px);

    if (text.isEmpty())
        return;
    // The text area keeps textFraction of the height: a box of 100 by 24 gives insets of 6 and
    // 4.56, so an area of 88 by 14.88.
    const float dx = 0.06f * r.getWidth();
    const float dy = (1.0f - textFraction) * r.getHeight() / 2.0f;
    const juce::Rectangle<float> area { r.getX() + dx, r.getY() + dy, juce::jmax(0.0f, r.getWidth() - 2.0f * dx),
                                        juce::jmax(0.0f, r.getHeight() - 2.0f * dy) };
    drawValueText(g, skin != nullptr ? *skin : emptySkin(), text, area, juce::Justification::centred, px,
                  dimmed ? colours::textDim : colours::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::staticText);
}

// ---------------------------------------------------------------------------------------------
// Knob

KnobLayout knobLayout(juce::Rectangle<int> bounds, bool labelVisible)
{
    // The readout is sized from what the label leaves over and sits below its middle. With a
    // label, bounds of 80 by 98 give a label 18 high, a slider of 80 by 80 at y 18 and a readout
    // of 50 by 19 at (15, 66). Bounds lower than 18 go wholly to the label and leave the slider
    // empty.
    KnobLayout layout;
    auto rest = bounds;
    if (labelVisible)
        layout.label = rest.removeFromTop(juce::jmin(18, bounds.getHeight()));
    layout.slider = rest;

    const float x = static_cast<float>(rest.getX()), y = static_cast<float>(rest.getY());
    const float w = static_cast<float>(rest.getWidth()), h = static_cast<float>(rest.getHeight());
    layout.valueWindow = { juce::roundToInt(x + (w - 0.62f * w) / 2.0f),
                           juce::roundToInt(y + (h - 0.24f * h) / 2.0f + 0.22f * h), juce::roundToInt(0.62f * w),
                           juce::roundToInt(0.24f * h) };
    return layout;
}

bool artKnobRange(const ArtManifest& manifest, float currentStart, float currentEnd, float& start, float& end)
{
    const auto range = manifest.knobAngles({ currentStart, juce::jmax(currentStart, currentEnd) });
    float a = range.getStart();
    float b = range.getEnd();
    // An infinite end would pass the a < b test further down, so it has to be caught here.
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    constexpr float twoPi = 6.2831855f;
    // Angles far below zero would take many turns to lift; such a range is not used.
    for (int turns = 0; a < 0.0f && turns < 16; ++turns)
    {
        // Whole turns leave the picture as it is, and Slider::setRotaryParameters asserts that its
        // angles are not negative. A range of -2.4 to 2.4 becomes about 3.88 to 8.68.
        a += twoPi;
        b += twoPi;
    }
    // On failure start and end keep the caller's values.
    if (a < 0.0f || !(a < b))
        return false;
    start = a;
    end = b;
    return true;
}

Knob::Knob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title)
    : valueWindow("Value")
{
    // An unknown ID leaves the attachment null, and the slider then runs unbound.
    if (state.getParameter(parameterID) != nullptr)
        attachment = std::make_unique<SliderAttachment>(state, parameterID, slider);

    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    showTextBox();
    slider.setTitle(title);
    slider.setDescription(title);
    addAndMakeVisible(slider);

    if (auto* parameter = state.getParameter(parameterID))
    {
        const int index = parameter->getParameterIndex();
        if (index >= 0)
        {
            // Both components carry the index, so a lookup that lands on either one finds it.
            getProperties().set(qzControlParameterIndex(), index);
            slider.getProperties().set(qzControlParameterIndex(), index);
        }
    }

    nameLabel.setText(title, juce::dontSendNotification);
    nameLabel.setJustificationType(juce::Justification::centred);
    nameLabel.setFont(LookAndFeel::bodyFont(14.0f));
    nameLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(nameLabel);

    valueWindow.setTitle(title);
    // The readout lies over the slider. If it took the mouse, it would block drags and end the
    // very hover that shows it.
    valueWindow.setInterceptsMouseClicks(false, false);
    addChildComponent(valueWindow);

    // Listening to the slider and its children brings their enter and exit events to mouseEnter
    // and mouseExit here.
    slider.addMouseListener(this, true);
    slider.onValueChange = [this] { updateValueText(); };
}

Knob::~Knob()
{
    // The attachment works on the slider, so it goes while the slider is still whole.
    attachment.reset();
    slider.removeMouseListener(this);
}

void Knob::showTextBox()
{
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 72, 18);
}

// The default name matches the one in LookAndFeel::drawRotarySlider, so both ask for the same art.
bool Knob::artMode() const
{
    if (skin == nullptr || skin->store == nullptr)
        return false;
    const auto artName = slider.getProperties().getWithDefault(knobArtProperty, "knob").toString();
    return skin->store->find(artName) != nullptr;
}

void Knob::updateValueText()
{
    if (!valueWindowActive)
        return;
    const auto t = slider.getTextFromValue(slider.getValue());
    valueWindow.setText(t, t);
}

void Knob::setSkin(const Skin* newSkin, const juce::String& artName)
{
    skin = newSkin;
    valueWindow.skin = newSkin;
    // Has to be set before artMode is called, which looks the art up by this property.
    slider.getProperties().set(knobArtProperty, artName);
    valueWindow.repaint();

    if (artMode())
    {
        nameLabel.setVisible(skin->panel == nullptr);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        valueWindowActive = valueWindowEnabled;
        const auto current = slider.getRotaryParameters();
        float start = 0.0f, end = 0.0f;
        if (artKnobRange(skin->manifest, current.startAngleRadians, current.endAngleRadians, start, end))
            slider.setRotaryParameters(start, end, true);
        // A single image is turned to the value, and TurnedArtRepaints limits its repaints to the
        // square it fills. A filmstrip fills the whole knob area, so it must not keep that object.
        if (skin->manifest.frames(artName, 1) <= 1)
        {
            // An object already in place is kept, with its record of the last turn drawn. The
            // slider owns the new one.
            if (dynamic_cast<TurnedArtRepaints*>(slider.getCachedComponentImage()) == nullptr)
                slider.setCachedComponentImage(new TurnedArtRepaints(slider));
        }
        else if (dynamic_cast<TurnedArtRepaints*>(slider.getCachedComponentImage()) != nullptr)
            slider.setCachedComponentImage(nullptr);
    }
    else
    {
        // The type check leaves a cached image of another kind alone.
        if (dynamic_cast<TurnedArtRepaints*>(slider.getCachedComponentImage()) != nullptr)
            slider.setCachedComponentImage(nullptr);
        nameLabel.setVisible(true);
        showTextBox();
        valueWindowActive = false;
        valueWindow.setVisible(false);
    }
    // The label may have appeared or gone, which changes the space left for the slider.
    resized();
    repaint();
}

// The wish is stored apart from the active state, so that a later setSkin can apply it once there
// is art. Switching on shows nothing until the pointer next enters.
void Knob::setValueWindowEnabled(bool on)
{
    valueWindowEnabled = on;
    valueWindowActive = on && artMode();
    if (!valueWindowActive)
        valueWindow.setVisible(false);
}

// Holds until the next setSkin, which sets the label's visibility itself.
void Knob::setNameVisible(bool visible)
{
    nameLabel.setVisible(visible);
    resized();
}

void Knob::mouseEnter(const juce::MouseEvent&)
{
    if (!valueWindowActive)
        return;
    // The text is refreshed before showing, since updateValueText does nothing while the window is
    // inactive.
    const auto t = slider.getTextFromValue(slider.getValue());
    valueWindow.setText(t, t);
    valueWindow.setVisible(true);
}

bool Knob::pointerOverOrDragging() const
{
    return isMouseOverOrDragging(true);
}

void Knob::mouseExit(const juce::MouseEvent&)
{
    // An exit also arrives when the pointer moves between the slider, its children and the knob
    // itself; the readout stays up for those and during a drag.
    if (!pointerOverOrDragging())
        valueWindow.setVisible(false);
}

void Knob::resized()
{
    const auto layout = knobLayout(getLocalBounds(), nameLabel.isVisible());
    if (nameLabel.isVisible())
        nameLabel.setBounds(layout.label);
    slider.setBounds(layout.slider);
    valueWindow.setBounds(layout.valueWindow);
}

} // namespace qz
