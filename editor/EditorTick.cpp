// The frame tick: thirty times a second the face polls what its attachments do not carry and
// repaints only what changed, each in its own rectangle.
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include <cmath>

bool VeltspireEditor::shownForTick(double nowMs)
{
    // Whether the face and its parents are visible on a window is asked at every tick; whether the
    // window is minimised costs a round trip to the window system, and is asked once a second (and
    // at once when the face has come onto a window).
    bool onWindow = getPeer() != nullptr;
    for (const juce::Component* c = this; c != nullptr && onWindow; c = c->getParentComponent())
        onWindow = c->isVisible();
    if (!onWindow)
    {
        windowAskedMs = -1.0e9;
        return false;
    }
    if (nowMs - windowAskedMs >= 1000.0 || nowMs < windowAskedMs)
    {
        windowAskedMs = nowMs;
        windowShown = isShowing();
    }
    return windowShown;
}

void VeltspireEditor::tick()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (!shownForTick(now))
        return;
    const float dt = lastTickMs > 0.0 ? (float) juce::jlimit(0.001, 0.1, (now - lastTickMs) * 0.001) : 1.0f / 30.0f;
    clock += dt;
    lastTickMs = now;

    for (int s = 0; s < 12; ++s)
    {
        auto& view = *slotViews[(size_t) s];
        if (s != draggedSlot)
            view.refresh(false);
        view.updateLit();
    }

    for (auto& lamp : panelLits)
    {
        const bool v = lamp.test();
        if (v != lamp.lit)
        {
            lamp.lit = v;
            repaintDesign(rect(lamp.name), 2.0f);
        }
    }

    const int n = juce::roundToInt(param("seq_steps"));
    if (n != shownSteps)
    {
        shownSteps = n;
        const auto a = rect("seqLamp1Lit"), b = rect("seqS16Lit");
        repaintDesign(a.isEmpty() ? b : b.isEmpty() ? a : a.getUnion(b), 6.0f);
    }

    for (int k = 0; k < 16; ++k)
    {
        auto* q = processor.apvts.getParameter("q" + juce::String(k + 1) + "_pitch");
        if (q == nullptr)
            continue;
        const float p = q->getValue();
        if (p != shownPitch[(size_t) k] || std::isnan(p) || std::isnan(shownPitch[(size_t) k]))
        {
            repaintDesign(faderCapRect(k), 2.0f);
            shownPitch[(size_t) k] = p;
            repaintDesign(faderCapRect(k), 2.0f);
        }
    }

    cableLayer.tickLive();

    int used = 0;
    for (int r = 0; r < 16; ++r)
        if (processor.route(r).source != 0)
            ++used;
    if (used != usedRoutes)
    {
        usedRoutes = used;
        repaintDesign({ 16.0f, 56.0f, 236.0f, 28.0f }, 1.0f);
    }

    if (routePanel.open)
        routePanel.refresh(false);

    updateLcd();
    animateYimble(dt);
}
