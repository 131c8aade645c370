/*
 * Carries values both ways between plugin parameters and the controls that show them. A change
 * heard on the message thread goes straight to the control's callback; one from another thread
 * sets a mark on its link and a shared pending flag, which a timer looks at later. In the other
 * direction a control's edits go to the host inside begin and end gesture calls. The slider and
 * button attachments each own a link and raise ignoreCallbacks while the parameter moves the
 * control, so that the value is not written back.
 */
#include "qz/ParameterLink.h"
#include "qz/LookAndFeel.h"
#include <algorithm>

namespace qz
{

ParameterLink::Poller::Poller() { startTimerHz(pollHz); }

ParameterLink::Poller::~Poller() { stopTimer(); }

void ParameterLink::Poller::add(ParameterLink* link) { links.push_back(link); }

void ParameterLink::Poller::remove(ParameterLink* link)
{
    const auto found = std::find(links.begin(), links.end(), link);
    if (found == links.end())
        return;
    // Erasing during a walk would shift the later links down and the walk would miss one: with the
    // walk at index 1, erasing index 0 moves the link at 2 to 1, and the next step reads index 2.
    if (walking > 0)
        *found = nullptr;
    else
        links.erase(found);
}

void ParameterLink::Poller::pollNow()
{
    // The flag is cleared before the walk, so a change that arrives during the walk raises it
    // again for the next poll instead of being lost.
    if (!pending.exchange(false, std::memory_order_acq_rel))
        return;
    // A control's callback may make or remove links: new ones join the end, removed ones leave gaps.
    ++walking;
    // An index and a freshly read size survive a push_back that reallocates the list; iterators
    // would not.
    for (size_t i = 0; i < links.size(); ++i)
        if (auto* link = links[i])
            link->catchUp();
    // The count covers a callback that polls again: the inner walk goes from 2 to 1 and keeps the
    // gaps, because the outer one still depends on its index.
    if (--walking == 0)
        links.erase(std::remove(links.begin(), links.end(), nullptr), links.end());
}

// ---------------------------------------------------------------------------------------------

ParameterLink::ParameterLink(juce::RangedAudioParameter& p, std::function<void(float)> parameterChanged,
                             juce::UndoManager* um)
    : parameter(p), undoManager(um), setValue(std::move(parameterChanged))
{
    poller->add(this);
    parameter.addListener(this);
}

ParameterLink::~ParameterLink()
{
    // After this no thread calls the listener any more.
    parameter.removeListener(this);
    // The poller holds a bare pointer, so the link must leave the list before its memory goes.
    poller->remove(this);
}

void ParameterLink::sendInitialUpdate()
{
    // Cleared before the value is read: a change that comes in between marks the link again and
    // costs at most one more callback.
    changedElsewhere.store(false);
    if (setValue != nullptr)
        setValue(parameter.convertFrom0to1(parameter.getValue()));
}

void ParameterLink::catchUp()
{
    // The callback gets the value as it is now, so ten changes since the last poll arrive as one
    // call with the newest.
    if (changedElsewhere.exchange(false, std::memory_order_acq_rel) && setValue != nullptr)
        setValue(parameter.convertFrom0to1(parameter.getValue()));
}

void ParameterLink::setValueAsCompleteGesture(float newDenormalisedValue)
{
    const float v = parameter.convertTo0to1(newDenormalisedValue);
    // An unchanged value opens no gesture and starts no undo transaction.
    if (parameter.getValue() == v)
        return;
    beginGesture();
    parameter.setValueNotifyingHost(v);
    endGesture();
}

void ParameterLink::beginGesture()
{
    // A new transaction keeps this gesture apart from earlier edits in the undo history.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture(float newDenormalisedValue)
{
    const float v = parameter.convertTo0to1(newDenormalisedValue);
    if (parameter.getValue() != v)
        parameter.setValueNotifyingHost(v);
}

void ParameterLink::endGesture() { parameter.endChangeGesture(); }

void ParameterLink::parameterValueChanged(int, float newValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The value is delivered right here, so an earlier mark is dropped and the next poll does
        // not repeat it.
        changedElsewhere.store(false);
        if (setValue != nullptr)
            setValue(parameter.convertFrom0to1(newValue));
        return;
    }
    // Any other thread: two stores, nothing else.
    changedElsewhere.store(true, std::memory_order_release);
    // Pending is raised after the link's own mark. The other way round, a poll could take the
    // flag, find no mark and leave this change waiting until some later change raised the flag
    // again.
    poller->pending.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// A slider's value that tells no one of its changes. juce's slider listens to its own value object,
// and a value object tells its listeners by posting a message: one message for every change, of
// every linked slider, which the slider takes only to see that it set the value itself. The slider
// draws, tells its own listeners and updates its text when its value is set, without that message.
class QuietValue : public juce::Value::ValueSource
{
public:
    explicit QuietValue(const juce::var& initial) : value(initial) {}
    juce::var getValue() const override { return value; }
    void setValue(const juce::var& newValue) override { value = newValue; }

private:
    juce::var value;
};
} // namespace

SliderAttachment::SliderAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                   juce::Slider& s)
    : slider(s)
{
    auto* param = state.getParameter(parameterID);
    // Without a parameter the slider stays as it was and the listener is not added, so the
    // listener methods can use the link unchecked.
    if (param == nullptr)
        return;
    link = std::make_unique<ParameterLink>(*param, [this](float v) { setValue(v); }, state.undoManager);
    slider.getValueObject().referTo(juce::Value(new QuietValue(slider.getValue())));

    // These functions stay in the slider after the attachment is gone, so the parameter must
    // outlive their use.
    slider.valueFromTextFunction = [param](const juce::String& text) {
        return (double) param->convertFrom0to1(param->getValueForText(text));
    };
    slider.textFromValueFunction = [param](double value) { return param->getText(param->convertTo0to1((float) value), 0); };
    slider.setDoubleClickReturnValue(true, param->convertFrom0to1(param->getDefaultValue()));

    // The slider's range maps through the parameter's own curve, for whatever start and end it has.
    const auto range = param->getNormalisableRange();
    auto withEnds = [range](double start, double end) {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds](double s0, double s1, double normalised) { return (double) withEnds(s0, s1).convertFrom0to1((float) normalised); },
        [withEnds](double s0, double s1, double mapped) { return (double) withEnds(s0, s1).convertTo0to1((float) mapped); },
        [withEnds](double s0, double s1, double mapped) { return (double) withEnds(s0, s1).snapToLegalValue((float) mapped); }
    };
    // The constructor taking functions leaves interval at 0 and skew at 1, so they are copied over
    // separately.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(sliderRange);

    // The range is in place by now, or the slider would clip the value to its old one. Setting an
    // equal value notifies no one, hence the direct valueChanged call; listening starts last.
    link->sendInitialUpdate();
    slider.valueChanged();
    slider.addListener(this);
}

SliderAttachment::~SliderAttachment()
{
    if (link != nullptr)
        slider.removeListener(this);
}

void SliderAttachment::setValue(float newValue)
{
    // The synchronous notification reaches sliderValueChanged before setValue returns; the flag
    // stops it there.
    const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
    const TurnedArtRepaints::ValueChange valueOnly(slider);
    slider.setValue(newValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged(juce::Slider*)
{
    if (!ignoreCallbacks)
        link->setValueAsPartOfGesture((float) slider.getValue());
}

void SliderAttachment::sliderDragStarted(juce::Slider*) { link->beginGesture(); }

void SliderAttachment::sliderDragEnded(juce::Slider*) { link->endGesture(); }

// ---------------------------------------------------------------------------------------------

ButtonAttachment::ButtonAttachment(juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                   juce::Button& b)
    : button(b)
{
    auto* param = state.getParameter(parameterID);
    if (param == nullptr)
        return;
    link = std::make_unique<ParameterLink>(*param, [this](float v) { setValue(v); }, state.undoManager);
    link->sendInitialUpdate();
    button.addListener(this);
}

ButtonAttachment::~ButtonAttachment()
{
    if (link != nullptr)
        button.removeListener(this);
}

void ButtonAttachment::setValue(float newValue)
{
    const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
    // Exactly 0.5 counts as on, 0.49 as off.
    button.setToggleState(newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked(juce::Button*)
{
    if (!ignoreCallbacks)
        link->setValueAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace qz
