// The yimble's motion and the overlay that paints it with the drag feedback of plates and parts.
#include "editor/Yimble.h"

#include "editor/FaceGeometry.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include <cmath>

namespace vsface
{

const char* Yimble::eyeArt(int pose)
{
    // The index is the pose number, so the order here has to follow the numbers that advance()
    // queues and keyPose() returns. A new pose needs an entry and a larger poseCount.
    static const char* const eyeNames[poseCount] = { "",
                                                     "yimbleBlinkHalf",
                                                     "yimbleBlinkClosed",
                                                     "yimbleLookUp",
                                                     "yimbleLookDown",
                                                     "yimbleLookLeft",
                                                     "yimbleLookRight" };
    return juce::isPositiveAndBelow(pose, poseCount) ? eyeNames[pose] : "";
}

int Yimble::keyPose(int key)
{
    // The negative test has to come first: -1 would otherwise pass the `key <= 52` test, and the
    // eyes would look down with no key held.
    if (key < 0)
        return 0;
    // At the edges, 67 looks up, 66 and 53 look ahead and 52 looks down.
    if (key > 66)
        return 3;
    if (key <= 52)
        return 4;
    return 0;
}

float Yimble::levelTarget(float peak)
{
    // Written as a negated comparison so that NaN gives 0 too, and log10 gets neither zero nor a
    // negative number.
    if (!(peak > 0.0f))
        return 0.0f;
    const float db = 20.0f * std::log10(peak);
    if (!(db > -100.0f))
        return 0.0f;
    // A peak of 0.1 is -20 dB and gives (-20 + 42) / 36 = 0.61; full scale at 0 dB would give 1.17
    // and is held at 1.
    return juce::jlimit(0.0f, 1.0f, (db + 42.0f) / 36.0f);
}

void Yimble::start(int keyEvents)
{
    // Taking over the present count keeps notes played before the start from setting off a wobble
    // in the first frame.
    seenKeyEvents = keyEvents;
    blinkTimer = 2.0f + 8.0f * random.nextFloat();
    glanceTimer = 5.0f + 5.0f * random.nextFloat();
}

int Yimble::poseFor(int key) const
{
    // An empty queue ends up here as well, since eyeStep is then 0 and so is the size.
    if (eyeStep >= eyeQueue.size())
        return keyPose(key);
    const int pose = eyeQueue[eyeStep].pose;
    // A held key overrides a queued glance but not a blink: with key 70, a queued 5 turns into 3
    // while a queued 2 stays 2.
    if (key < 0 || pose == 1 || pose == 2)
        return pose;
    return keyPose(key);
}

// Both timers run down first; then the eye queue is stepped or, if empty, perhaps refilled; last
// come the level and the feelers, which don't depend on the eyes.
bool Yimble::advance(float dt, int heldKey, int keyEvents, float peak, double clock)
{
    const int k = heldKey;
    // Several notes within one frame make a single wobble at full strength, because the flash is
    // set to 1 rather than added to.
    if (keyEvents != seenKeyEvents)
    {
        seenKeyEvents = keyEvents;
        keyFlash = 1.0f;
    }
    idleTime = k < 0 ? idleTime + dt : 0.0f;
    // The timers keep running while poses are queued but are looked at only when the queue is
    // empty, so a blink that falls due during a glance waits for its end.
    blinkTimer -= dt;
    glanceTimer -= dt;

    int target = keyPose(k);
    if (!eyeQueue.empty())
    {
        stepLeft -= dt;
        // The time overrun is carried into the next step, so a slow frame doesn't stretch a blink.
        // After a first step of 0.07 s, a frame of 0.1 s leaves -0.03 + 0.05 = 0.02 s of the
        // second; a longer frame skips whole steps.
        while (stepLeft <= 0.0f)
        {
            ++eyeStep;
            if (eyeStep >= eyeQueue.size())
            {
                eyeQueue.clear();
                eyeStep = 0;
                stepLeft = 0.0f;
                break;
            }
            stepLeft += eyeQueue[eyeStep].seconds;
        }
        target = poseFor(k);
    }
    else
    {
        // A blink goes before a glance when both are due. The glance timer stays below zero
        // meanwhile, so the glance can follow once the queue has run out.
        if (blinkTimer <= 0.0f)
        {
            eyeQueue = { { 1, 0.07f }, { 2, 0.05f }, { 1, 0.12f } };
            // In 15 of 100 cases a second blink follows after 0.25 to 0.35 s, counted from the
            // start of this one, which lasts 0.24 s. Otherwise short waits are likelier than long
            // ones: a draw of 0.5 gives about 3.4 s. The factor 0.999 keeps the logarithm away
            // from zero.
            if (random.nextFloat() < 0.15f)
                blinkTimer = 0.25f + 0.1f * random.nextFloat();
            else
                blinkTimer = juce::jlimit(2.0f, 10.0f, 1.7f - 2.4f * std::log(1.0f - 0.999f * random.nextFloat()));
        }
        else if (glanceTimer <= 0.0f && idleTime > 2.5f)
        {
            const int first = random.nextBool() ? 5 : 6;
            const int second = first == 5 ? 6 : 5;
            eyeQueue.clear();
            // Four glances in ten begin with the eyes closing for 0.1 s, so that they open already
            // turned aside.
            if (random.nextFloat() < 0.4f)
            {
                eyeQueue.push_back({ 1, 0.05f });
                eyeQueue.push_back({ 2, 0.05f });
            }
            eyeQueue.push_back({ first, 0.4f + 1.2f * random.nextFloat() });
            if (random.nextFloat() < 0.3f)
                eyeQueue.push_back({ second, 0.4f + 0.9f * random.nextFloat() });
            glanceTimer = 5.0f + 5.0f * random.nextFloat();
            // Keeps a blink from falling due within a second of the glance's start.
            blinkTimer = juce::jmax(1.0f, blinkTimer);
        }
        eyeStep = 0;
        // The first step gets its full time, and this frame's dt is not taken from it. With
        // nothing queued, poseFor() falls back to the held key.
        stepLeft = eyeQueue.empty() ? 0.0f : eyeQueue.front().seconds;
        target = poseFor(k);
    }

    const bool changed = target != eyePose;
    eyePose = target;

    const float t = levelTarget(peak);
    // The level rises fast and falls slowly: at 30 frames a second it covers about 67 percent of
    // the distance upwards but 9 percent downwards. The exponential form keeps the speed the same
    // at 60.
    const float tau = t > level ? 0.03f : 0.35f;
    level += (1.0f - std::exp(-dt / tau)) * (t - level);
    // The exponential fall would approach zero without reaching it.
    if (level < 0.005f)
        level = 0.0f;

    // The wobble dies out in about 0.8 s, when the flash has shrunk to a hundredth.
    keyFlash *= std::exp(-dt / 0.18f);
    if (keyFlash < 0.01f)
        keyFlash = 0.0f;
    const float c = (float) clock;
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float w = keyFlash > 0.0f ? 6.0f * keyFlash * std::sin(twoPi * 9.0f * c) : 0.0f;
    const float s = 1.0f + 0.8f * level;
    const float ph = twoPi * c;
    // Degrees. Two slow sines with different periods on each side keep the feelers out of step;
    // together they reach 5.8 degrees in silence and 10.4 at full level. The wobble enters with
    // opposite signs, so a new note moves the feelers in opposite senses.
    feelerAngle[0] = s * (4.3f * std::sin(ph / 5.3f) + 1.5f * std::sin(ph / 2.9f + 0.7f)) - w;
    feelerAngle[1] = s * (4.3f * std::sin(ph / 6.1f + 2.1f) + 1.5f * std::sin(ph / 3.4f + 4.0f)) + w;
    return changed;
}

} // namespace vsface

VeltspireEditor::Overlay::Overlay(VeltspireEditor& e) : editor(&e)
{
    // The overlay only paints, so clicks have to fall through to what lies beneath it.
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    setWantsKeyboardFocus(false);
}

void VeltspireEditor::Overlay::paint(juce::Graphics& g)
{
    editor->paintOverlay(g);
}

namespace
{
const juce::Colour amber(0xffffb347);
// The feelers turn in quarter degrees.
constexpr float feelerStep = 0.25f;
constexpr float radiansPerDegree = 0.017453292f;

juce::String feelerName(int side) { return side == 0 ? "feelerL" : "feelerR"; }

void ringsAround(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float s)
{
    g.setColour(colour);
    // The strokes are centred on the outline and overlap, so a translucent colour is densest along
    // it and fades outwards in three steps.
    for (int n = 3; n >= 1; --n)
        g.strokePath(shape, juce::PathStrokeType((float) n * 2.0f * s));
}
} // namespace

float VeltspireEditor::feelerAngleShown(int side) const
{
    // An angle of 1.3 shows as 1.25. Motion too small to change the rounded angle costs no repaint
    // of the feeler, so painting and animateYimble() both have to take the angle from here.
    return feelerStep * std::round(yimble.feelerAngle[(size_t) side] / feelerStep);
}

// Both drawFeeler() and feelerPixels() come through here, so the area marked for repainting
// matches what gets drawn. Null means there is nothing to draw: no art, no usable physical scale
// or no valid image.
const qz::ArtImage::Turn* VeltspireEditor::feelerTurn(int side, float angle, float physical, juce::Point<int>& at) const
{
    const auto name = feelerName(side);
    const auto* art = layer(name);
    if (art == nullptr || !(physical > 0.0f))
        return nullptr;
    const float s = getUiScale();
    const auto& image = art->forScale(physical * s);
    if (!image.isValid())
        return nullptr;
    // As the face draws a turned layer (drawLayer): the art stretched over its rect, turned about
    // its pivot, to the editor's pixels.
    const auto pivot = rect(name + "Pivot").getPosition();
    const auto o = getDesignArea().getPosition();
    // The turn has to come before the scaling because the pivot is in design units. With s = 1.5,
    // an origin of 10 and a physical scale of 2, an unturned design x of 100 goes to 150, 160 and
    // then 320.
    const auto transform = juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit(image.getBounds().toFloat(), rect(name))
                               .followedBy(juce::AffineTransform::rotation(angle * radiansPerDegree, pivot.x, pivot.y)
                                               .scaled(s)
                                               .translated((float) o.x, (float) o.y)
                                               .scaled(physical));
    return art->turnOnGrid(physical * s, transform, {}, at);
}

juce::RectangleList<int> VeltspireEditor::feelerPixels(int side, float angle, float physical) const
{
    juce::Point<int> at;
    juce::RectangleList<int> pixels;
    // The bands are in physical pixels and are divided back to the component's units, by the same
    // sum as in drawFeeler(), so that old and new areas can be joined.
    if (const auto* turn = feelerTurn(side, angle, physical, at))
        for (const auto& band : turn->shape)
            pixels.add(vsface::enclosingPixels((band + at).toFloat() / physical));
    return pixels;
}

void VeltspireEditor::animateYimble(float dt)
{
    const int key = processor.lastHeldKey.load(std::memory_order_relaxed);
    const int events = processor.keyEventCount.load(std::memory_order_relaxed);
    // Reading and clearing in one atomic operation means a peak written in between is not lost,
    // nor is one counted twice.
    const float peak = processor.peakLevel.exchange(0.0f);
    // While the route panel lies over the left column it hides the yimble: nothing to repaint there.
    const auto hidden = [this](juce::Rectangle<int> area) {
        return routePanel.isVisible() && routePanel.getBounds().contains(area);
    };
    const auto repaintShown = [this, &hidden](juce::Rectangle<float> design, float margin) {
        const auto area = vsface::enclosingPixels(toScreen(vsface::grownBy(design, margin)));
        if (!hidden(area))
            repaint(area);
    };
    // Kept from before the step so that a glow which has just faded out still gets the repaint
    // that removes it.
    const float levelBefore = yimble.level;
    // This one rect stands for the eyes in each pose, here and in paintOverlay(), so the art of
    // the other poses has to lie within it.
    if (yimble.advance(dt, key, events, peak, clock))
        repaintShown(rect("yimbleBlinkHalf"), 2.0f);
    for (int side = 0; side < 2; ++side)
    {
        const auto name = feelerName(side);
        // The feeler's pixels as last painted and as they will be painted, only where they differ:
        // what it leaves and what it reaches.
        const float angle = feelerAngleShown(side);
        auto& painted = feelerPainted[(size_t) side];
        // The comparison is with the last painted angle, which drawFeeler() records, and not with
        // the last frame's: several frames may pass before a paint.
        if (painted.isEmpty() || angle != feelerPaintedAngle[(size_t) side])
        {
            auto changed = feelerPixels(side, angle, feelerPhysical);
            // With no record of the old pixels, or none to be had for the new ones, the whole
            // feeler rect with a margin is repainted instead.
            if (painted.isEmpty() || changed.isEmpty())
                repaintShown(rect(name), 12.0f);
            changed.add(painted);
            if (!hidden(changed.getBounds()))
                for (const auto& r : changed)
                    repaint(r);
        }
        // The glow, round, moves with the tip and shines with the level.
        if (levelBefore > 0.01f || yimble.level > 0.01f)
        {
            const auto pivot = rect(name + "Pivot").getPosition();
            // The glow is cleared where it was painted and drawn where it goes.
            for (float a : { feelerPaintedAngle[(size_t) side], angle })
            {
                const auto turn = juce::AffineTransform::rotation(a * radiansPerDegree, pivot.x, pivot.y);
                repaintShown(rect(name + "Glow").transformedBy(turn), 2.0f);
            }
        }
    }
    const int hz = yimble.animatorHz();
    // The timer is restarted only when the rate changes. The shortest eye step, 0.05 s, spans
    // three frames at 60 Hz but only one and a half at 30.
    if (hz != animatorHz)
    {
        animatorHz = hz;
        animator.startTimerHz(hz);
    }
}

void VeltspireEditor::drawFeeler(juce::Graphics& g, int side, float angle)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Point<int> at;
    const auto* turn = feelerTurn(side, angle, physical, at);
    if (turn == nullptr)
        return;
    if (turn->image.isValid())
        qz::copyOnGrid(g, turn->image, at, 1.0f);
    // Records what is now on the screen; animateYimble() reads it to find what the next move
    // uncovers and at which physical scale.
    auto& painted = feelerPainted[(size_t) side];
    painted.clear();
    for (const auto& band : turn->shape)
        painted.add(vsface::enclosingPixels((band + at).toFloat() / physical));
    feelerPaintedAngle[(size_t) side] = angle;
    feelerPhysical = physical;
}

int64_t VeltspireEditor::turnedFeelerBytes() const
{
    int64_t bytes = 0;
    for (int side = 0; side < 2; ++side)
        if (const auto* art = layer(feelerName(side)))
            bytes += art->turned.bytes();
    return bytes;
}

void VeltspireEditor::paintOverlay(juce::Graphics& g)
{
    const auto area = getDesignArea();
    // The clip is set while coordinates are still the overlay's own; the translation after it lets
    // the rest draw in the editor's coordinates.
    g.reduceClipRegion(area - overlay.getPosition());
    if (overlay.getPosition() != juce::Point<int>())
        g.addTransform(juce::AffineTransform::translation(-overlay.getPosition().toFloat()));
    const float s = getUiScale();
    const auto meets = [this, &g](juce::Rectangle<float> design, float margin) {
        // The empty test looks at the rect before it grows, since a margin would give a missing
        // rect an area.
        return !design.isEmpty() && g.clipRegionIntersects(vsface::enclosingPixels(toScreen(vsface::grownBy(design, margin))));
    };

    const int family = dragFamilyIndex();
    if (family >= 0)
    {
        const int target = dropTarget();
        for (int slot = 0; slot < 12; ++slot)
        {
            // Frames appear only on the other slots of the dragged module's family.
            if (slot == draggedSlot || velt::slotFamily[slot] != family)
                continue;
            const auto r = toScreen(vsface::grownBy(slotViews[(size_t) slot]->rect, 3.0f));
            juce::Path shape;
            shape.addRoundedRectangle(r, 6.0f * s);
            if (slot == target)
            {
                g.setColour(amber.withAlpha(0.12f));
                g.fillPath(shape);
                ringsAround(g, shape, amber.withAlpha(0.35f), s);
            }
            else
            {
                // createDashedStroke() yields the outlines of the dashes, hence the fill below
                // rather than a stroke.
                juce::Path dashed;
                const float dashes[] = { 7.0f * s, 5.0f * s };
                juce::PathStrokeType(1.6f * s).createDashedStroke(dashed, shape, dashes, 2);
                g.setColour(amber.withAlpha(0.35f));
                g.fillPath(dashed);
            }
        }
    }

    const auto body = rect("yimble");
    if (meets(body, 0.0f))
        drawLayer(g, "yimble", body, {}, 1.0f);
    const auto eyes = rect("yimbleBlinkHalf");
    // Pose 0 has no art of its own: the body drawn before already shows it.
    if (yimble.eyePose != 0 && meets(eyes, 0.0f))
        drawLayer(g, vsface::Yimble::eyeArt(yimble.eyePose), rect(vsface::Yimble::eyeArt(yimble.eyePose)), {}, 1.0f);

    for (int side = 0; side < 2; ++side)
    {
        const juce::String name = side == 0 ? "feelerL" : "feelerR";
        const auto r = rect(name);
        if (!meets(r, 12.0f))
            continue;
        const auto pivot = rect(name + "Pivot").getPosition();
        const float angle = feelerAngleShown(side);
        const auto turn = juce::AffineTransform::rotation(angle * 0.017453292f, pivot.x, pivot.y);
        drawFeeler(g, side, angle);
        if (yimble.level > 0.01f)
        {
            // The glow is round: turned about the far pivot it is the same glow moved, and moved to
            // whole pixels it is copied rather than resampled.
            const auto glow = rect(name + "Glow");
            const auto centre = glow.getCentre().transformedBy(turn);
            const auto o = getDesignArea().getPosition().toFloat();
            // Rounding is done in editor pixels and then taken back to design units: with s = 1.5
            // and no offset, 10.3 becomes 15.45, then 15, then 10.
            const auto at = ((glow.withCentre(centre).getPosition() * s + o).roundToInt().toFloat() - o) / s;
            drawLayer(g, name + "Glow", glow.withPosition(at), {}, yimble.level);
        }
    }

    if (draggedSlot >= 0)
    {
        // The enlarged bin is a fixed square of design units centred on (120, 430). The cross is
        // sized from the circle's width and so grows with it.
        const auto bin = overBin ? juce::Rectangle<float>(37.0f, 347.0f, 166.0f, 166.0f) : binRect();
        const auto r = toScreen(bin);
        const float d = r.getWidth();
        juce::Path circle;
        circle.addEllipse(r);
        g.setColour(juce::Colour(0xff1a1611).withAlpha(overBin ? 0.8f : 0.58f));
        g.fillPath(circle);
        const auto ring = overBin ? juce::Colour(0xffff5a3c) : amber;
        ringsAround(g, circle, ring.withAlpha(overBin ? 0.55f : 0.35f), s);
        const auto c = r.getCentre();
        const float a = 0.22f * d;
        juce::Path cross;
        cross.startNewSubPath(c.x - a, c.y - a);
        cross.lineTo(c.x + a, c.y + a);
        cross.startNewSubPath(c.x + a, c.y - a);
        cross.lineTo(c.x - a, c.y + a);
        g.setColour(ring);
        g.strokePath(cross, juce::PathStrokeType(0.075f * d, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
