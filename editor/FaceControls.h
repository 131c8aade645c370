#pragma once
#include "browser/KeyboardCue.h"
#include "qz/Knob.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

// The small controls of the face. The face is a picture: these components lie invisibly over
// the painted art and take the mouse and the keyboard, the art shows the state.
namespace vsface
{

// A timer that calls a function (JUCE 7.0.5 has no such class of its own).
class TimedCallback : private juce::Timer
{
public:
    explicit TimedCallback(std::function<void()> callbackIn) : callback(std::move(callbackIn)) {}
    ~TimedCallback() override { stopTimer(); }

    void startTimerHz(int hz) { juce::Timer::startTimerHz(hz); }
    void stopTimer() { juce::Timer::stopTimer(); }
    bool isTimerRunning() const { return juce::Timer::isTimerRunning(); }
    int getTimerInterval() const { return juce::Timer::getTimerInterval(); }

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }
};

// Screen-reader announcements: priorities low 0, medium 1, high 2. JUCE 7 on Linux drops
// them, so every announcement of the face goes through here, where a listener can hear it.
enum class Priority { low = 0, medium = 1, high = 2 };
void announce(const juce::String& text, Priority priority);
// The one listener (tests, diagnostics); empty by default.
std::function<void(const juce::String&, Priority)>& announcementListener();

// What the LCD is asked to describe: a parameter with its label, a slot's module, or a text.
struct LcdTarget
{
    juce::String paramId;
    juce::String label;
    int slot = -1;
    juce::String text;

    bool isEmpty() const { return paramId.isEmpty() && slot < 0 && text.isEmpty(); }
    bool operator==(const LcdTarget& o) const
    {
        return paramId == o.paramId && label == o.label && slot == o.slot && text == o.text;
    }
    bool operator!=(const LcdTarget& o) const { return !(*this == o); }
};

// Where a cap knob goes for an exact (fractional) rectangle: whole-pixel bounds, the offset of
// the exact centre from the bounds' centre and the scale that keeps the cap at the exact size.
struct CapPlacement
{
    juce::Rectangle<int> bounds;
    juce::Point<float> centreOffset;
    float scale = 1.0f;
};
CapPlacement capPlacement(juce::Rectangle<float> r);

// Whether (x, y) hits a cap knob of the given size: inside the circle of the bounds inset by 6.
bool capHit(int width, int height, float hitScale, float x, float y);

// A rotary knob turning a cap image. The component's bounds are whole pixels; the slider's
// transform turns the cap about the exact centre at the exact size.
// While its slider has the keyboard focus from the keyboard (Tab, or a key pressed on it), the
// knob draws the keyboard cue round its cap; a mouse press hides it again.
class CapKnob : public qz::Knob
{
public:
    CapKnob(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& title);
    ~CapKnob() override;

    bool hitTest(int x, int y) override;
    void place(juce::Rectangle<float> r);
    void paintOverChildren(juce::Graphics&) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void mouseDown(const juce::MouseEvent&) override;

    juce::Point<float> centreOffset;
    float hitScale = 1.0f;
    float capScale = 1.0f; // the slider's scale from the last placement
    bool showCue = false;

private:
    struct CueKeys : juce::KeyListener
    {
        explicit CueKeys(CapKnob& k) : knob(k) {}
        bool keyPressed(const juce::KeyPress&, juce::Component*) override;
        CapKnob& knob;
    };
    CueKeys cueKeys { *this };
};

// An invisible button over a lit piece of art; it draws only the keyboard cue.
class HitButton : public juce::Button
{
public:
    HitButton() : juce::Button({}) {}
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};

// One radio row of hit buttons bound to a choice parameter.
class Keys
{
public:
    Keys() = default;
    ~Keys();

    void build(juce::RangedAudioParameter& parameter, const juce::StringArray& texts, const juce::String& group,
               const juce::String& help, int radioGroupId);
    int litIndex() const;

    juce::RangedAudioParameter* param = nullptr;
    std::vector<std::unique_ptr<HitButton>> buttons;
    juce::StringArray litNames;
    std::vector<juce::Rectangle<float>> litRects;
    std::function<float(int)> indexToValue = [](int i) { return (float) i; };
    std::function<int(float)> valueToIndex = [](float v) { return juce::roundToInt(v); };
    std::unique_ptr<qz::ParameterLink> attachment;

private:
    void parameterChanged(float value);
    JUCE_DECLARE_NON_COPYABLE(Keys)
};

// Sets the host-parameter index property on a control when the parameter exists.
void setParameterIndex(juce::Component& c, juce::AudioProcessorValueTreeState& state, const juce::String& id);

} // namespace vsface
