/*
 * Sends synthetic mouse and wheel events into the native window peer of a component, so that
 * JUCE's own dispatch picks the receiver as it does for real input. Points come in the component's
 * coordinates and are converted to the peer's, and the events share one rising time stamp. The
 * component must therefore be in a window, except for paintedPixels, which draws offscreen.
 */
#include "editor/FaceDriver.h"

namespace facetest
{

namespace
{
juce::int64 stamp = 0;

void send(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto p = peer->getComponent().getLocalPoint(&c, at);
    // Keeps the times rising even within one millisecond: with the last stamp and the clock both
    // at 1000, this event gets 1001.
    stamp = juce::jmax(stamp + 1, juce::Time::currentTimeMillis());
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, stamp);
}
} // namespace

void press(juce::Component& c, juce::Point<float> at, juce::ModifierKeys extra)
{
    // A move without the left button comes first, so the pointer is already over the target when
    // the button goes down.
    send(c, at, extra);
    send(c, at, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
}

void dragTo(juce::Component& c, juce::Point<float> at)
{
    send(c, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
}

void release(juce::Component& c, juce::Point<float> at)
{
    send(c, at, juce::ModifierKeys());
}

void doubleClick(juce::Component& c, juce::Point<float> at)
{
    press(c, at);
    release(c, at);
    press(c, at);
    release(c, at);
}

void wheel(juce::Component& c, juce::Point<float> at, float deltaY)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    juce::MouseWheelDetails w { 0.0f, deltaY, false, false, false };
    stamp = juce::jmax(stamp + 1, juce::Time::currentTimeMillis());
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, peer->getComponent().getLocalPoint(&c, at),
                           stamp, w);
}

int paintedPixels(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, false);
    }
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

} // namespace facetest
