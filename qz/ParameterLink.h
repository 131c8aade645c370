#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qz
{

// Binds a control to a parameter as juce::ParameterAttachment does, with its interface: the control
// follows the parameter and writes it in gestures. A change made on the message thread reaches the
// control at once. A change made on another thread (a host's automation, on its audio thread) only
// marks the link, and the control catches up at the next poll, once a frame: juce's attachment
// posts a message from that thread for every change, one per attachment at a time, and a host that
// automates every parameter in every audio block posts them faster than any message loop delivers
// them. Here the audio thread posts nothing, takes no lock of the message queue and allocates
// nothing, and a control moves at most once a frame however often its parameter changes.
class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterLink(juce::RangedAudioParameter& parameter, std::function<void(float)> parameterChanged,
                  juce::UndoManager* undoManager = nullptr);
    ~ParameterLink() override;

    // Calls back with the parameter's present value (denormalised), as juce's attachment does.
    void sendInitialUpdate();
    void setValueAsCompleteGesture(float newDenormalisedValue);
    void beginGesture();
    void setValueAsPartOfGesture(float newDenormalisedValue);
    void endGesture();

    // Calls back when the parameter changed on another thread since the last call. The poller does
    // it once a frame; a caller may do it sooner.
    void catchUp();

    // How often the poller looks for changes made on other threads: the face's own frame rate.
    static constexpr int pollHz = 30;

    // The links of the process and the timer that polls them (message thread).
    class Poller : private juce::Timer
    {
    public:
        Poller();
        ~Poller() override;
        void add(ParameterLink* link);
        void remove(ParameterLink* link);
        // Brings every marked link up to its parameter now.
        void pollNow();
        std::atomic<bool> pending { false };

    private:
        void timerCallback() override { pollNow(); }
        std::vector<ParameterLink*> links; // a removed link leaves a gap while a poll walks the list
        int walking = 0;
    };

private:
    void parameterValueChanged(int, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    std::function<void(float)> setValue;
    std::atomic<bool> changedElsewhere { false };
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE(ParameterLink)
};

// A slider bound to a parameter of the state, as juce::AudioProcessorValueTreeState::SliderAttachment
// binds it (range, texts, double-click value, a gesture per drag), through a ParameterLink.
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void setValue(float newValue);
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    juce::Slider& slider;
    std::unique_ptr<ParameterLink> link; // none when the state has no such parameter
    bool ignoreCallbacks = false;
};

// A toggle button bound to a parameter of the state, as
// juce::AudioProcessorValueTreeState::ButtonAttachment binds it (a click is one gesture), through a
// ParameterLink.
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void setValue(float newValue);
    void buttonClicked(juce::Button*) override;

    juce::Button& button;
    std::unique_ptr<ParameterLink> link;
    bool ignoreCallbacks = false;
};

} // namespace qz
