/*
 * Lets the cable layer and the route panel be tested without the real editor. Face answers their
 * questions from plain fields and notes what they ask of it, and Rig fills those fields, then
 * calls the layer's mouse handlers directly. Routes live in a real processor, which has to outlive
 * both the face and a GestureLog listening to it. Announcements arrive through one listener shared
 * by the whole program, so two rigs cannot listen at the same time.
 */
#include "PatchFixture.h"

#include "browser/LcdDraw.h"

namespace patchtest
{
Face::Face(VeltspireProcessor& p) : processor(p)
{
    layer = std::make_unique<CableLayer>(*this, p);
    panel = std::make_unique<RoutePanel>(*this, p);
    // This is the design size at scale 1, so design units and layer pixels are the same in the
    // tests. It has to be set before the layer copies the local bounds.
    setSize(1280, 840);
    addAndMakeVisible(*layer);
    layer->setBounds(getLocalBounds());
    addChildComponent(*panel);
}

Face::~Face()
{
    // Both views were given this face as their host, so they go while the fields behind its
    // answers still exist.
    panel.reset();
    layer.reset();
}

bool Face::patchJack(int source, juce::Point<float>& out) const
{
    // Source 0 marks an empty route and has no jack. On false, out keeps its old value.
    if (source < 1 || source > 9 || ! hasJack[(size_t) source])
        return false;
    out = jacks[(size_t) source];
    return true;
}

juce::String Face::patchRouteText(int route) const
{
    const auto x = processor.route(route);
    if (x.source == 0)
        return "ROUTE " + juce::String(route + 1) + " EMPTY";
    // Rounding before choosing the sign makes a depth of -0.004 read "+0%" and not "-0%".
    const int p = juce::roundToInt(x.depth * 100.0f);
    return (VeltspireProcessor::sourceName(x.source) + " TO " + processor.destinationName(x.destination).replace(" > ", " "))
               .toUpperCase()
           + " " + (p < 0 ? "-" : "+") + juce::String(std::abs(p)) + "%";
}

void Face::patchSetRoutingView(bool on)
{
    if (routing == on)
        return;
    // Set before the views are called, so they already see the new state if they ask for it, and a
    // nested call with the same value returns at once.
    routing = on;
    if (on)
    {
        layer->setVisible(true);
        layer->describeSockets();
        panel->openPanel();
    }
    else
    {
        layer->cancel();
        layer->setVisible(false);
        panel->closePanel(true);
    }
}

juce::Rectangle<float> Face::patchDrawPanel(juce::Graphics& g, juce::Rectangle<float> area, float bezel, float keys,
                                            float unit) const
{
    vsbrowse::paintDrawerFrame(g, area, unit);
    // Bezel and key strip are given in design units. With a 200 x 100 area, bezel 5, keys 20 and
    // unit 2, the glass is 180 x 80 and the part returned 180 x 40.
    auto glass = area.reduced(bezel * unit);
    return glass.withTrimmedBottom(keys * unit);
}

void Face::addKnob(int slot, int knob, juce::Point<float> centre, float radius)
{
    KnobSpot s;
    // Eight codes per slot, starting at 1: slot 4, knob 0 is 33. Twelve slots end at 96, so the
    // frame sockets can use 97 and 98.
    s.destination = slot * 8 + knob + 1;
    s.slot = slot;
    s.knob = knob;
    s.centre = s.socketPoint = centre;
    s.radius = radius;
    s.startAngle = -2.6f;
    s.endAngle = 2.6f;
    spots.push_back(s);
}

void Face::addFrameSocket(int destination, juce::Point<float> centre, float radius)
{
    // Slot and knob keep their defaults, since this socket belongs to no plate; the flag below
    // tells it apart.
    KnobSpot s;
    s.destination = destination;
    s.centre = s.socketPoint = centre;
    s.radius = radius;
    s.startAngle = -2.35f;
    s.endAngle = 2.35f;
    s.frameSocket = true;
    spots.push_back(s);
}

// ---------------------------------------------------------------------------------------------

GestureLog::GestureLog(VeltspireProcessor& p) : processor(p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);
}

GestureLog::~GestureLog()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void GestureLog::parameterValueChanged(int, float)
{
    // Gestures of all parameters share one counter, so a change counts as outside only while no
    // gesture at all is open.
    if (open == 0)
        ++changesOutside;
}

void GestureLog::parameterGestureChanged(int index, bool starting)
{
    if (starting)
    {
        ++open;
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]))
            begun.push_back(p->paramID);
    }
    else
    {
        --open;
        ++ended;
    }
}

// ---------------------------------------------------------------------------------------------

int filterKnob(int knob)
{
    return 4 * 8 + knob + 1;
}

juce::Point<float> filterKnobCentre(int knob)
{
    return { 545.0f + 35.0f * (float) knob, 480.0f };
}

juce::Point<float> jackOf(int source)
{
    // Indexed by source; the empty entries belong to sources for which the rig sets no jack.
    static const juce::Point<float> points[10] = { {},
                                                   { 353.6f, 757.0f },
                                                   {},
                                                   {},
                                                   { 367.0f, 816.1f },
                                                   { 426.5f, 816.0f },
                                                   { 488.5f, 815.9f },
                                                   { 552.9f, 816.2f },
                                                   { 624.5f, 816.1f },
                                                   { 701.8f, 816.0f } };
    return points[juce::jlimit(0, 9, source)];
}

Rig::Rig()
{
    // Installed before the processor and the face are made, so that announcements during their
    // construction are heard too.
    vsface::announcementListener() = [this](const juce::String& text, vsface::Priority priority)
    { heard.emplace_back(text, priority); };
    processor = std::make_unique<VeltspireProcessor>();
    face = std::make_unique<Face>(*processor);
    const juce::Rectangle<float> bays[12] = { { 310, 215, 229, 187 }, { 548, 215, 229, 187 }, { 783, 215, 229, 187 },
                                              { 308, 411, 192, 158 }, { 514, 411, 192, 158 }, { 716, 411, 192, 158 },
                                              { 300, 577, 114, 196 }, { 416, 577, 114, 196 }, { 542, 577, 114, 196 },
                                              { 670, 577, 189, 196 }, { 862, 577, 189, 196 }, { 1058, 577, 189, 196 } };
    for (int s = 0; s < 12; ++s)
        face->bays[(size_t) s] = bays[s];
    for (int k = 0; k < 5; ++k)
        face->addKnob(4, k, filterKnobCentre(k));
    face->addFrameSocket(97, { 1223.0f, 231.0f });
    face->addFrameSocket(98, { 1088.0f, 231.0f });
    for (int s : { 1, 4, 5, 6, 7, 8, 9 })
    {
        face->hasJack[(size_t) s] = true;
        face->jacks[(size_t) s] = jackOf(s);
    }
    // Set directly, so the views' opening steps do not run. A later patchSetRoutingView(true)
    // returns at once; a test that wants the panel opened has to switch the view off first.
    face->routing = true;
}

Rig::~Rig()
{
    // The listener holds a pointer to this rig, so it goes first; the face follows before the
    // processor it refers to.
    vsface::announcementListener() = nullptr;
    face.reset();
    processor.reset();
}

void Rig::press(juce::Point<float> p)
{
    pressedAt = p;
    layer().mouseDown(mouseAt(layer(), p, p));
}

void Rig::drag(juce::Point<float> p)
{
    layer().mouseDrag(mouseAt(layer(), p, pressedAt, true));
}

void Rig::release(juce::Point<float> p)
{
    // Releasing at the pressed point counts as a click, even if the pointer moved away and came
    // back in between.
    layer().mouseUp(mouseAt(layer(), p, pressedAt, p != pressedAt));
}

void Rig::move(juce::Point<float> p)
{
    layer().mouseMove(mouseAt(layer(), p, p));
}

void Rig::dragFromTo(juce::Point<float> from, juce::Point<float> to)
{
    press(from);
    // The halfway step gives the layer a drag event on the way, before the one at the target.
    drag(from + (to - from) * 0.5f);
    drag(to);
    release(to);
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, juce::Point<float> downAt, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The left button is set for moves and releases as well, and press and event carry the same
    // time, so no hold time ever shows.
    return juce::MouseEvent(source, p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                            now, downAt, now, 1, dragged);
}

juce::Image paintLayer(CableLayer& layer)
{
    juce::Image image(juce::Image::ARGB, layer.getWidth(), layer.getHeight(), true);
    juce::Graphics g(image);
    layer.paintEntireComponent(g, true);
    return image;
}

bool colourNear(const juce::Image& image, juce::Point<float> p, float radius, juce::Colour colour, int tolerance)
{
    // The search covers a square, not a circle: a radius of 2 looks at 5 x 5 pixels, and 2.5 is
    // rounded up to 7 x 7.
    const int r = (int) std::ceil(radius);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            const int x = juce::roundToInt(p.x) + dx, y = juce::roundToInt(p.y) + dy;
            if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
                continue;
            const auto c = image.getPixelAt(x, y);
            // Fainter pixels, such as the soft edge of a line, do not count even when their colour
            // matches.
            if (c.getAlpha() > 200 && std::abs(c.getRed() - colour.getRed()) <= tolerance
                && std::abs(c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs(c.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}
} // namespace patchtest
