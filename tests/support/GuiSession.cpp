#include "GuiSession.h"

namespace juce
{
// JUCE's own step of the Linux message loop (the modal loops that would wrap it are compiled out).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace murktest
{

bool pumpMessages(int milliseconds, const std::function<bool()>& until)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(juce::jmax(0, milliseconds));
    for (;;)
    {
        if (until && until())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return !until;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
}

namespace
{
// The window that showOnDesktop() last showed.
juce::Component::SafePointer<juce::Component> shownWindow;

// Gives the keyboard focus back to the shown window when another program took it; JUCE then puts it
// back on the component that had it.
void takeFocusBack()
{
    auto* peer = shownWindow != nullptr ? shownWindow->getPeer() : nullptr;
    if (peer == nullptr)
        return;
    pumpMessages(2000, [peer] {
        if (!peer->isFocused())
            peer->grabFocus();
        return peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() != nullptr;
    });
}
} // namespace

bool showOnDesktop(juce::Component& c)
{
    // Test programs run side by side on one display; the ones that need the keyboard focus take
    // turns, each holding the turn until it ends.
    static juce::InterProcessLock turn(
        "murkhollow-tests-keyboard-focus-"
        + juce::File::createLegalFileName(juce::SystemStats::getEnvironmentVariable("DISPLAY", "none")));
    static const bool haveTurn = turn.enter(120000);
    juce::ignoreUnused(haveTurn);

    shownWindow = &c;
    c.addToDesktop(0);
    c.setVisible(true);
    c.toFront(true);
    return pumpMessages(2000, [&c] {
        if (auto* peer = c.getPeer(); peer != nullptr && !peer->isFocused())
            peer->grabFocus();
        return c.getPeer() != nullptr && c.getPeer()->isFocused();
    });
}

bool sendWholeExposure(unsigned long window); // XDisplay.cpp

bool paintWholeExposure(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    // A see-through child over the whole window that notes what is painted.
    struct Probe : juce::Component
    {
        Probe() { setInterceptsMouseClicks(false, false); }
        void paint(juce::Graphics& g) override { painted.add(g.getClipBounds()); }
        juce::RectangleList<int> painted;
    } probe;
    window.addAndMakeVisible(probe);
    probe.setBounds(window.getLocalBounds());
    const auto wholly = [&probe] { return probe.painted.containsRectangle(probe.getLocalBounds()); };
    pumpMessages(2000, wholly);
    probe.painted.clear();
    const bool painted = sendWholeExposure(reinterpret_cast<unsigned long>(peer->getNativeHandle()))
                         && pumpMessages(2000, wholly);
    window.removeChildComponent(&probe);
    return painted;
}

bool pressKey(const juce::KeyPress& key)
{
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        takeFocusBack();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = focused != nullptr ? focused->getPeer() : nullptr;
    return peer != nullptr && peer->handleKeyPress(key);
}

void typeText(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        pressKey(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
    }
}

void click(juce::Component& c, juce::Point<float> local)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return;
    const auto at = peer->getComponent().getLocalPoint(&c, local);
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto orientation = juce::MouseInputSource::defaultOrientation;
    auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(mouse, at, juce::ModifierKeys(), pressure, orientation, now);
    peer->handleMouseEvent(mouse, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), pressure,
                           orientation, now + 1);
    peer->handleMouseEvent(mouse, at, juce::ModifierKeys(), pressure, orientation, now + 2);
}

} // namespace murktest
