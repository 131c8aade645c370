// The editor's geometry: design-to-pixel mapping, the manifest's layout and plate rectangles,
// the layout of every child, and the positions the patching views ask for.
#include "browser/LcdDialog.h"
#include "editor/FaceGeometry.h"
#include "editor/PluginEditor.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"

namespace
{
// Layout turns rectangles in design units into pixels through toScreen, with the named ones looked
// up in the art's data and kept in rectMemo. layoutContent places the children from them, and
// placeSlots does the plates alone, so that a drag can move them without a full layout. knobSpots
// and jackPoint work the other way: they read the plates' placed views and answer in editor
// pixels, so they hold for the layout as it stands and must be asked again after a change.
const juce::Rectangle<float> routesButtonDesign { 16.0f, 56.0f, 236.0f, 28.0f };

// A missing property gives an empty var, and asking that for a property gives the default again,
// so these lookups can be chained without checks.
juce::var plateEntry(const juce::var& artJson, const juce::String& art)
{
    return artJson.getProperty("modules", {}).getProperty(art, {});
}

juce::var platePart(const juce::var& artJson, const juce::String& art, const juce::String& part)
{
    return plateEntry(artJson, art).getProperty("layout", {}).getProperty(part, {});
}

// Four entries are needed because moduleRect reads v[0] to v[3]; further ones are ignored.
bool isRectArray(const juce::var& v)
{
    return v.isArray() && v.size() > 3;
}
} // namespace

juce::Rectangle<float> VeltspireEditor::toScreen(juce::Rectangle<float> design) const
{
    return vsface::designToPixels(design, getDesignArea().getPosition(), getUiScale());
}

// A name the manifest lacks is remembered too, as an empty rectangle. Entries are not renewed
// here, so a change of skin needs an emptied memo to take effect.
juce::Rectangle<float> VeltspireEditor::rect(const juce::String& name) const
{
    const auto found = rectMemo.find(name);
    if (found != rectMemo.end())
        return found->second;
    const auto r = skin.manifest.rect(name, {});
    rectMemo.emplace(name, r);
    return r;
}

bool VeltspireEditor::hasModuleRect(const juce::String& art, const juce::String& part) const
{
    return isRectArray(platePart(artJson, art, part));
}

juce::Rectangle<float> VeltspireEditor::moduleRect(const juce::String& art, const juce::String& part) const
{
    // The slash keeps plate parts apart from the plain names that rect stores in the same memo.
    const auto key = art + "/" + part;
    const auto found = rectMemo.find(key);
    if (found != rectMemo.end())
        return found->second;
    juce::Rectangle<float> r;
    const auto v = platePart(artJson, art, part);
    // A part without a usable array stays an empty rectangle; hasModuleRect tells that case from a
    // part that is really listed.
    if (isRectArray(v))
        r = { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
    rectMemo.emplace(key, r);
    return r;
}

juce::String VeltspireEditor::capsFor(const juce::String& art) const
{
    const auto v = plateEntry(artJson, art).getProperty("caps", {});
    return v.isString() ? v.toString() : juce::String("capBlack");
}

float VeltspireEditor::capRadiusFor(const juce::String& art) const
{
    const auto v = plateEntry(artJson, art).getProperty("capRadius", {});
    // A number written as text does not count and gives 0, like a missing entry.
    return (v.isInt() || v.isInt64() || v.isDouble()) ? (float) v : 0.0f;
}

juce::Rectangle<float> VeltspireEditor::capRect(const juce::String& art, const juce::String& part) const
{
    return vsface::capSquare(moduleRect(art, part), capRadiusFor(art));
}

// An image with no usable scale is reported as null, so callers have one test for both cases.
const qz::ArtImage* VeltspireEditor::layer(const juce::String& name) const
{
    const auto* image = skin.art(name);
    return (image != nullptr && image->maxScale > 0) ? image : nullptr;
}

void VeltspireEditor::drawLayer(juce::Graphics& g, const juce::String& art, juce::Rectangle<float> design,
                                juce::AffineTransform t, float alpha) const
{
    const auto* image = layer(art);
    if (image == nullptr || alpha <= 0.0f || design.getWidth() <= 0.0f || design.getHeight() <= 0.0f)
        return;
    const float s = getUiScale();
    // The root of the determinant is the transform's mean enlargement: doubling both sides gives
    // 4, so 2, and a plain turn gives 1. The abs is for mirrored transforms, whose determinant is
    // negative.
    const float px = skin.pixelScale(g) * std::sqrt(std::abs(t.getDeterminant()));
    const auto o = getDesignArea().getPosition();
    juce::Graphics::ScopedSaveState state(g);
    // The transform works in design units, then comes the scale, then the move to the design area.
    // At scale 1.5 with the area at x = 10, a design x of 16 lands on 34.
    g.addTransform(t.scaled(s).translated((float) o.x, (float) o.y));
    // Unturned, on the pixel grid: resampled once for its place and copied after that.
    if (t.isIdentity() && qz::onPixelGrid(*this))
        image->drawOnGrid(g, design, px, juce::RectanglePlacement::stretchToFit, juce::jmin(alpha, 1.0f));
    else
    {
        g.setOpacity(juce::jmin(alpha, 1.0f));
        image->draw(g, design, px, juce::RectanglePlacement::stretchToFit);
    }
}

// The margin is in design units and takes in what is drawn beyond the rectangle. Rounding outwards
// to whole pixels leaves no stale edge.
void VeltspireEditor::repaintDesign(juce::Rectangle<float> design, float margin)
{
    repaint(vsface::enclosingPixels(toScreen(vsface::grownBy(design, margin))));
}

void VeltspireEditor::placeSlots()
{
    const auto o = getDesignArea().getPosition();
    const float s = getUiScale();
    for (int i = 0; i < 12; ++i)
    {
        auto* view = slotViews[(size_t) i].get();
        // The zoomed plate has its own placing in applyZoomLayout, which this would overwrite.
        if (view == nullptr || i == zoomedSlot)
            continue;
        const auto b = vsface::slotViewBounds(view->rect, view->shift, o, s);
        // JUCE does not call resized when the bounds stay the same, yet the scale or a fraction of
        // the shift may have changed within the same whole pixels, so it is called by hand.
        if (b == view->getBounds())
            view->resized();
        else
            view->setBounds(b);
    }
}

void VeltspireEditor::layoutContent(juce::Rectangle<int>)
{
    const auto mapped = [this](juce::Rectangle<float> design) { return vsface::roundedRect(toScreen(design)); };

    overlay.setBounds(getLocalBounds());
    cableLayer.setBounds(getLocalBounds());
    routesButton.setBounds(mapped(routesButtonDesign));
    if (routePanel.open)
        routePanel.setBounds(mapped({ 6.0f, 4.0f, 286.0f, 834.0f }));
    dragVeil.setBounds(getLocalBounds());
    zoomVeil.setBounds(getLocalBounds());

    for (const auto& p : placed)
    {
        auto r = toScreen(rect(p.rectName));
        if (p.knob)
        {
            r = vsface::grownBy(r, 6.0f);
            if (auto* knob = dynamic_cast<vsface::CapKnob*>(p.component))
            {
                // The knob gets the unrounded rectangle to place itself by; the other children are
                // rounded to whole pixels below.
                knob->place(r);
                continue;
            }
        }
        p.component->setBounds(vsface::roundedRect(r));
    }

    const float s = getUiScale();
    for (int k = 1; k <= 16; ++k)
    {
        const auto travel = rect("seqFader" + juce::String(k) + "Travel");
        const auto cap = rect("seqFader" + juce::String(k));
        auto& fader = faders[(size_t) k - 1];
        fader.setBounds(mapped(vsface::faderBounds(travel)));
        // The drag length depends on the scale, so it has to be worked out again at each layout.
        fader.setMouseDragSensitivity(vsface::faderDragPixels(travel, cap, s));
    }

    placeSlots();
    // The zoomed bay comes after the others, which placeSlots has just set without it.
    if (zoomedSlot >= 0)
        applyZoomLayout();

    partsDrawer.setBounds(mapped({ 6.0f, 6.0f, 286.0f, 828.0f }));
    presetDrawer.setBounds(mapped({ 8.0f, 90.0f, 284.0f, 748.0f }));
    prevPresetButton.setBounds(mapped({ 790.0f, 791.0f, 32.0f, 41.0f }));
    nextPresetButton.setBounds(mapped({ 1089.0f, 791.0f, 32.0f, 41.0f }));
    if (draggedPart >= 0)
        placeGhost();
    vsbrowse::Dialog::placeAll(*this);
}

// The step counts from 0 and the names from 1, so step 0 reads seqFader1. The answer is in design
// units and follows the pitch shown, not the fader component's bounds.
juce::Rectangle<float> VeltspireEditor::faderCapRect(int step) const
{
    if (!juce::isPositiveAndBelow(step, 16))
        return {};
    const auto n = juce::String(step + 1);
    return vsface::faderCap(rect("seqFader" + n + "Travel"), rect("seqFader" + n), shownPitch[(size_t) step]);
}

std::vector<VeltspireEditor::KnobSpot> VeltspireEditor::knobSpots() const
{
    std::vector<KnobSpot> spots;
    for (int slot = 0; slot < 12; ++slot)
    {
        const auto* view = slotViews[(size_t) slot].get();
        if (view == nullptr || view->shownType == 0)
            continue;
        for (int k = 0; k < 8; ++k)
        {
            const auto& knob = *view->knobs[(size_t) k];
            if (!knob.isVisible())
                continue;
            const auto a = getLocalArea(view, knob.getBounds().toFloat());
            KnobSpot spot;
            // Destinations count from 1, eight to a bay: bay 0 knob 0 is 1, and bay 11 knob 7 is
            // 96. The two frame sockets below go on with 97 and 98.
            spot.destination = slot * 8 + k + 1;
            spot.slot = slot;
            spot.knob = k;
            spot.centre = a.getPosition() + juce::Point<float>(a.getWidth(), a.getHeight()) / 2.0f + knob.centreOffset;
            // Takes 12 pixels off the shorter side before halving: 60 by 52 gives (52 - 12) / 2 =
            // 20. The floor of 4 keeps a tiny knob from a zero or negative radius.
            spot.radius = juce::jmax(4.0f, (juce::jmin(a.getWidth(), a.getHeight()) - 12.0f) / 2.0f);
            const auto rotary = knob.slider.getRotaryParameters();
            spot.startAngle = rotary.startAngleRadians;
            spot.endAngle = rotary.endAngleRadians;
            spot.socketPoint = spot.centre;
            spots.push_back(spot);
        }
    }
    const float s = getUiScale();
    for (const auto& [name, destination] : { std::pair<const char*, int> { "socketPitch", 97 }, { "socketVolume", 98 } })
    {
        const auto r = rect(name);
        // A skin without this socket gives an empty rectangle, and the socket is then left out.
        if (!(r.getWidth() > 0.0f && r.getHeight() > 0.0f))
            continue;
        KnobSpot spot;
        spot.destination = destination;
        spot.centre = toScreen(r).getCentre();
        spot.radius = s * r.getWidth() / 2.0f;
        spot.startAngle = -2.35f;
        spot.endAngle = 2.35f;
        spot.socketPoint = spot.centre;
        spot.frameSocket = true;
        spots.push_back(spot);
    }
    return spots;
}

// Gives the jack's centre in editor pixels. When it returns false, out is left as it was, so
// callers must test the result before using the point.
bool VeltspireEditor::jackPoint(int source, juce::Point<float>& out) const
{
    static const char* const frameJacks[] = { "jackAmpEnv", "jackVel", "jackKey", "jackWheel", "jackAftertouch",
                                              "jackRandom" };
    if (source >= 4 && source <= 9)
    {
        out = toScreen(rect(frameJacks[source - 4])).getCentre();
        return true;
    }
    if (source < 1 || source > 3)
        return false;
    // Sources 1 to 3 belong to the plates in slots 6 to 8.
    const auto* view = slotViews[(size_t) source + 5].get();
    if (view == nullptr || view->shownType == 0)
        return false;
    const float w = view->rect.getWidth(), h = view->rect.getHeight();
    // Whether the plate lists a jack is passed separately, because moduleRect gives an empty
    // rectangle for a missing one. The plate's size goes along too.
    const auto j = vsface::plateJack(hasModuleRect(view->artName, "jack"), moduleRect(view->artName, "jack"), w, h);
    const auto local = view->toLocal(j).getCentre();
    // Going through the view's own coordinates makes the jack follow a plate that is being dragged
    // or shown zoomed.
    out = getLocalPoint(view, local);
    return true;
}
