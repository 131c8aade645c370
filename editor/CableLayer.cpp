/*
 * Draws the patch cables over the editor and turns mouse and touch gestures on jacks and plugs
 * into route changes in the processor. `layout` copies routes, jacks, knob spots and bays into a
 * rack, from which the free functions in `cable` work out plug positions, angles and colours
 * without touching the editor. Hit tests, cards and painting each ask for that layout afresh, so
 * they agree with the routes as they stand. A press leaves `Idle` for `NewCable`, `MovePlug` or
 * `FanOpen`; a release or `cancel` returns there, and routes are written in `finishCable`.
 * `tickLive` compares a hash of what the picture depends on and repaints when it differs.
 */
#include "editor/CableLayer.h"

#include "editor/FaceControls.h"
#include "editor/RoutePanel.h"
#include "processor/PluginProcessor.h"
#include "qz/LookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
constexpr float plugSize = 8.6f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// True for the codes of knobs in bays, twelve bays of eight. `layOut` relies on this before it
// computes (destination - 1) / 8, which then stays within 0 to 11; the frame sockets, such as code
// 97, have no bay.
bool knobCode(int destination)
{
    return destination >= 1 && destination <= 96;
}

// The soft shadows under a plug and, when it is highlighted, its halo.
void plugShadows(juce::Graphics& g, juce::Point<float> at, float s, float scale, bool highlighted)
{
    // Three faint discs, each further down and to the right and a little smaller, add up to a soft
    // edge. Where they overlap the black reaches about 36 %, from 1 - 0.86³.
    for (int j = 0; j < 3; ++j)
    {
        g.setColour(juce::Colours::black.withAlpha(0.14f));
        g.fillEllipse(cable::disc({ at.x + (1.0f + 0.8f * (float) j) * scale, at.y + (1.8f + 1.2f * (float) j) * scale },
                                  (1.06f - 0.03f * (float) j) * s));
    }
    // The plug's face is painted over this disc afterwards, so what remains visible is a rim 2
    // units wide.
    if (highlighted)
    {
        g.setColour(juce::Colour(0xFFFFF3D0).withAlpha(0.9f));
        g.fillEllipse(cable::disc(at, s + 2.0f * scale));
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pure layout

namespace cable
{
// The first nine entries are the colours of sources 1 to 9, as `colourFor` clamps its index to 0
// to 8. The last two come into play when `layOut` has to recolour a cable, so reordering the table
// changes the sources' own colours.
const juce::uint32 palette[11] = { 0xFFFFA23A, 0xFF5EC8FF, 0xFFB08CFF, 0xFFFF5C4D, 0xFFFFE14F, 0xFF6FDC6A,
                                   0xFFFF86CF, 0xFF2FD6BD, 0xFFE9E3D6, 0xFF4F78FF, 0xFFB8F04A };

// Angle in radians for plug `p` of `n` that share a socket, spread evenly around zero so that the
// cables part as they leave it. Zero points straight down and positive leans right, as
// `hangingPath` reads it.
float stackAngle(int p, int n)
{
    // A lone plug hangs straight, and the return also keeps n - 1 from being a zero divisor below.
    if (n < 2)
        return 0.0f;
    // The step is capped at 0.448 and the whole stack at 1.3 radians. Two plugs get -0.224 and
    // +0.224; four get a step of 1.3 / 3 = 0.433 and so run from -0.65 to +0.65.
    const float step = std::min(1.3f / (float) (n - 1), 0.448f);
    return ((float) p - (float) (n - 1) / 2.0f) * step;
}

// RGB distance with weights that shift between red and blue according to the mean red, a cheap
// approximation of how different two colours look. Black against white gives about 765, which puts
// the threshold of 150 in `layOut` into proportion.
float colourDistance(juce::Colour a, juce::Colour b)
{
    const float ra = a.getRed(), rb = b.getRed();
    const float mean = (ra + rb) / 2.0f;
    const float dr = ra - rb;
    const float dg = (float) a.getGreen() - (float) b.getGreen();
    const float db = (float) a.getBlue() - (float) b.getBlue();
    return std::sqrt((2.0f + mean / 256.0f) * dr * dr + 4.0f * dg * dg + (2.0f + (255.0f - mean) / 256.0f) * db * db);
}

// Builds the cables in three passes: ends first, then the stacks of plugs that share a socket,
// then colours. The later passes depend on the earlier ones, as stacking sorts by the far ends and
// recolouring measures distances between sockets. The result is indexed by route, and entries of
// unused routes keep `used` false.
CableLayer::Cables layOut(const Rack& rack)
{
    CableLayer::Cables cables {};
    const float scale = rack.scale;
    for (int r = 0; r < 16; ++r)
    {
        const auto& route = rack.routes[(size_t) r];
        // The range test has to come first because the source then indexes `hasJack`. Source 0
        // marks an empty route, and a cable whose jack is not on show is left out entirely.
        if (route.source < 1 || route.source > 9 || ! rack.hasJack[(size_t) route.source])
            continue;
        auto& c = cables[(size_t) r];
        c.used = true;
        c.route = r;
        c.source = route.source;
        c.destination = route.destination;
        c.jack.socket = rack.jacks[(size_t) route.source];
        c.loose = rack.loose[(size_t) r];
        // Stays null when no spot carries this destination. The loop runs to the end, so the last
        // matching spot wins.
        const PatchHost::KnobSpot* spot = nullptr;
        for (const auto& s : rack.spots)
            if (s.destination == route.destination)
                spot = &s;
        // A cable ends up plugged, dangling or neither. A route that is not loose but has no spot
        // stays `used` with no far end: its jack plug is still drawn, while `paint` leaves out the
        // cable itself.
        if (spot != nullptr && ! c.loose)
        {
            c.plugged = true;
            c.plug.socket = spot->centre;
        }
        else if (c.loose && knobCode(route.destination))
        {
            // Eight knobs to a bay: destination 17 gives 16 / 8 = bay 2. The loose end hangs in
            // the middle of that bay, 30 units above its bottom edge.
            const auto bay = rack.bays[(size_t) ((route.destination - 1) / 8)];
            c.dangle = { bay.getX() + bay.getWidth() / 2.0f, bay.getBottom() - 30.0f * scale };
        }
    }

    // Stacks: plugs whose sockets round to the same pixel, each with its far end.
    struct Entry
    {
        // Points into the local `cables`, so that what the stacking loop writes lands in the
        // result. The pointers are not used after that loop.
        CableLayer::Plug* plug;
        juce::Point<float> far;
    };
    std::map<std::pair<int, int>, std::vector<Entry>> stacks;
    // Rounding to whole pixels lets plugs on one socket share a map key, which raw floating-point
    // coordinates would not guarantee.
    auto key = [](juce::Point<float> p) { return std::make_pair(juce::roundToInt(p.x), juce::roundToInt(p.y)); };
    for (auto& c : cables)
    {
        if (! c.used)
            continue;
        // A cable that is not plugged still takes a place in its jack's stack, sorted by the point
        // where it dangles. Its other end joins no stack.
        stacks[key(c.jack.socket)].push_back({ &c.jack, c.plugged ? c.plug.socket : c.dangle });
        if (c.plugged)
            stacks[key(c.plug.socket)].push_back({ &c.plug, c.jack.socket });
    }
    for (auto& [where, plugs] : stacks)
    {
        juce::ignoreUnused(where);
        auto sorted = plugs;
        // Sorting by the far end's x gives the leftmost target the most negative angle, so cables
        // leave the socket towards their own side and cross less. The stable sort keeps route
        // order where the far ends line up, which stops plugs from swapping places between two
        // layouts.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.far.x < b.far.x; });
        const int n = (int) sorted.size();
        for (int p = 0; p < n; ++p)
        {
            auto* plug = sorted[(size_t) p].plug;
            // Stacked plugs share one centre and differ in angle alone. `socketsOf` depends on
            // that when it merges them by position.
            plug->at = plug->socket;
            plug->size = plugSize * scale;
            plug->angle = stackAngle(p, n);
        }
    }

    // Colours: a cable that comes near earlier ones with a like colour takes the palette entry
    // that stands furthest from theirs.
    for (size_t i = 0; i < cables.size(); ++i)
    {
        // Cables are coloured in route order against the final colours of those before them, so a
        // lower-numbered route does not change colour because of a higher one.
        auto& c = cables[i];
        if (! c.used)
            continue;
        c.colour = CableLayer::colourFor(c.source);
        if (i == 0)
            continue;
        // A cable that is not plugged has no plug socket to measure from, so its jack stands in
        // for both ends.
        auto endOf = [](const CableLayer::Cable& x) { return x.plugged ? x.plug.socket : x.jack.socket; };
        std::vector<juce::Colour> near;
        for (size_t e = 0; e < i; ++e)
        {
            const auto& o = cables[e];
            if (! o.used)
                continue;
            // Two cables count as neighbours when any of the four pairs of ends lies closer than
            // 60 units. Where the cables cross in mid-air plays no part.
            const float reach = 60.0f * scale;
            const auto cs = c.jack.socket, ce = endOf(c), os = o.jack.socket, oe = endOf(o);
            if (cs.getDistanceFrom(os) < reach || cs.getDistanceFrom(oe) < reach || ce.getDistanceFrom(os) < reach
                || ce.getDistanceFrom(oe) < reach)
                near.push_back(o.colour);
        }
        if (near.empty())
            continue;
        auto nearest = [&near](juce::Colour colour)
        {
            // How well a colour stands apart is decided by its closest neighbour, not by the
            // average. `near` is known to hold something here, so the starting maximum is
            // replaced.
            float best = std::numeric_limits<float>::max();
            for (auto n : near)
                best = std::min(best, colourDistance(colour, n));
            return best;
        };
        // Far enough from the neighbours: the cable keeps its source's colour, which is the normal
        // case.
        if (nearest(c.colour) >= 150.0f)
            continue;
        // Starting at -1 with a margin of 1 means an entry needs a distance above 0 to be taken,
        // so a colour that a neighbour already has is passed over. The same margin lets the
        // earlier entry win a near tie. When the neighbours use up the whole palette, the source's
        // own colour stays.
        float best = -1.0f;
        for (auto entry : palette)
        {
            const float d = nearest(juce::Colour(entry));
            if (d > best + 1.0f)
            {
                c.colour = juce::Colour(entry);
                best = d;
            }
        }
    }
    return cables;
}

// Merges plugs that sit in one place into sockets with a list of routes. The routes come out in
// ascending order, and the code and radius are those of the first plug found there.
std::vector<CableLayer::Socket> socketsOf(const CableLayer::Cables& cables)
{
    std::vector<CableLayer::Socket> result;
    auto add = [&result](const CableLayer::Plug& plug, bool jack, int code, int route)
    {
        // Half a pixel of tolerance, and a jack is not merged with a knob's socket even if the two
        // coincide.
        for (auto& s : result)
            if (s.jack == jack && s.at.getDistanceFrom(plug.at) < 0.5f)
            {
                s.routes.push_back(route);
                return;
            }
        result.push_back({ plug.at, plug.size, jack, code, { route } });
    };
    // Knob sockets go in before jacks. `socketAt` returns the first match, so a knob's plug wins
    // where the two overlap.
    for (const auto& c : cables)
        if (c.used && c.plugged)
            add(c.plug, false, c.destination, c.route);
    for (const auto& c : cables)
        if (c.used)
            add(c.jack, true, c.source, c.route);
    return result;
}

// A hanging cable as one cubic curve. Each control point lies 22 % along the straight line between
// the ends and is then pushed out by `reach` in the direction its plug points. As y grows
// downwards, a positive cosine makes the cable sag.
juce::Path hangingPath(juce::Point<float> from, float fromAngle, juce::Point<float> to, float toAngle, float scale,
                       float floorY)
{
    // At least one pixel, because the length is a divisor below and both ends can fall on the same
    // point while dragging.
    const float length = std::max(from.getDistanceFrom(to), 1.0f);
    const float dx = to.x - from.x;
    // The sag of a shallow arc whose cable is longer than the span by 15 % plus 40 units, from the
    // approximation extra = 8 sag² / (3 span). At scale 1 a span of 200 has 70 to spare, and the
    // sag is √(70 · 600 / 8), about 72.
    const float sag = std::sqrt((0.15f * length + 40.0f * scale) * 3.0f * length / 8.0f);
    const float lean = std::abs(dx) / length;
    // Steep cables swing out less: a vertical one uses 0.3 of the reach, a horizontal one all of
    // it. For the span of 200 above that is about 31 against 104.
    const float f = lean > 1.0f ? 1.0f : 0.3f + 0.7f * lean;
    const float reach = (6.0f * scale + sag) * 1.33f * f;
    // Each end leans towards the other by up to half a radian, hence the opposite signs, on top of
    // the angle the stack gave it.
    const float tiltFrom = juce::jlimit(-0.5f, 0.5f, 0.7f * dx / length);
    const float tiltTo = juce::jlimit(-0.5f, 0.5f, -0.7f * dx / length);
    auto c1 = from + (to - from) * 0.22f
              + juce::Point<float>(std::sin(fromAngle + tiltFrom), std::cos(fromAngle + tiltFrom)) * reach;
    auto c2 = to + (from - to) * 0.22f + juce::Point<float>(std::sin(toAngle + tiltTo), std::cos(toAngle + tiltTo)) * reach;
    // A cubic curve stays within the hull of its four points, so holding the control points at
    // this height keeps the whole cable above the floor, or above the lower end when that hangs
    // below the floor.
    const float limit = std::max({ from.y, to.y, floorY });
    c1.y = std::min(c1.y, limit);
    c2.y = std::min(c2.y, limit);
    juce::Path path;
    path.startNewSubPath(from);
    path.cubicTo(c1, c2, to);
    return path;
}

// The spoken description of the cables into one knob, or an empty string when there are none.
// Cables are numbered from 1 here and from 0 in the array.
juce::String socketText(const std::array<velt::Route, 16>& routes, int destination)
{
    juce::StringArray texts;
    for (int j = 1; j <= 16; ++j)
    {
        const auto& r = routes[(size_t) (j - 1)];
        if (r.source == 0 || r.destination != destination)
            continue;
        // The sign is written separately from the rounded magnitude so that positive depths carry
        // a plus: 0.5 becomes "+50%" and -0.25 becomes "-25%".
        texts.add("cable " + juce::String(j) + " from " + VeltspireProcessor::sourceName(r.source) + ", "
                  + (r.depth >= 0.0f ? "+" : "-") + juce::String(std::abs(juce::roundToInt(100.0f * r.depth))) + "%");
    }
    if (texts.isEmpty())
        return {};
    return "Socket: " + juce::String(texts.size()) + (texts.size() == 1 ? " cable in: " : " cables in: ")
           + texts.joinIntoString("; ") + ".";
}

// Returns an index into `spots`, not a destination code, or -1 when nothing in reach accepts the
// cable. Callers must test it before indexing.
int dropTarget(const std::vector<PatchHost::KnobSpot>& spots, const std::function<bool(int)>& accepts,
               juce::Point<float> p, float scale)
{
    int best = -1;
    float bestGap = 0.0f;
    for (size_t i = 0; i < spots.size(); ++i)
    {
        const auto& s = spots[i];
        const float reach = 10.0f * scale + s.radius;
        const float distance = s.centre.getDistanceFrom(p);
        if (distance > reach || ! accepts(s.destination))
            continue;
        // Compares how deep the point lies inside each spot's reach, not the bare distance, so a
        // large knob is not at a disadvantage. At scale 1 a knob of radius 20 at distance 24
        // scores 24 - 30 = -6 and beats a socket of radius 9 at distance 15, which scores 15 - 19
        // = -4. Equal scores keep the earlier spot.
        const float gap = distance - reach;
        if (best < 0 || gap < bestGap)
        {
            best = (int) i;
            bestGap = gap;
        }
    }
    return best;
}

// Spreads `n` plugs on an arc around a socket, in the order of the routes, and keeps them inside
// `bounds`. Painting and dragging both call this, so what is drawn is also what the pointer meets.
std::vector<juce::Point<float>> fanPositions(juce::Point<float> centre, int n, float scale,
                                             juce::Rectangle<float> bounds)
{
    std::vector<juce::Point<float>> result;
    if (n <= 0)
        return result;
    const float p = plugSize * scale;
    float radius = 2.8f * p;
    float step = 0.0f;
    if (n > 1)
    {
        // Neighbours stand 0.75 radians apart until the arc reaches 3 radians at five plugs;
        // beyond that the step shrinks. The radius then grows so that the chord between
        // neighbours, 2 r sin(step / 2), stays at least 2.35 plug radii. Five plugs at scale 1
        // need about 27.6, sixteen about 101.
        const float span = std::min(0.75f * (float) (n - 1), 3.0f);
        step = span / (float) (n - 1);
        radius = std::max(radius, 2.35f * p / (2.0f * std::sin(step / 2.0f)));
    }
    // The fan opens upwards unless it would come within 12 units of the top edge or cross it; then
    // it opens downwards.
    const float d = 12.0f * scale + radius > centre.y ? -1.0f : 1.0f;
    const float m = 2.0f * scale + p;
    const float left = bounds.getX() + m, top = bounds.getY() + m;
    // The width and height left after the margins are held at zero or more, so the lower limit
    // handed to `jlimit` cannot exceed the upper one in a tiny window. Plugs pushed back from an
    // edge may end up closer together than the arc had them.
    const float right = left + std::max(0.0f, bounds.getWidth() - 2.0f * m);
    const float bottom = top + std::max(0.0f, bounds.getHeight() - 2.0f * m);
    for (int j = 0; j < n; ++j)
    {
        const float theta = ((float) j - (float) (n - 1) / 2.0f) * step;
        const float x = centre.x + radius * std::sin(theta);
        const float y = centre.y - d * radius * std::cos(theta);
        result.push_back({ juce::jlimit(left, right, x), juce::jlimit(top, bottom, y) });
    }
    return result;
}

// One step of a running hash. Mixing the value in before the multiplication makes the order count,
// so swapping source and destination changes the result. Negative values are sign-extended to 64
// bits, and the unsigned product wraps without harm.
uint64_t hashStep(uint64_t hash, int32_t v)
{
    return (hash ^ (uint64_t) (int64_t) v) * (uint64_t) 1099511628211u;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

juce::Rectangle<float> disc(juce::Point<float> centre, float r)
{
    return { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r };
}

// Lies to the left of the socket: the box runs from 71 to 15 units left of the centre, and `paint`
// aligns the text to its right edge, next to the nut.
juce::Rectangle<float> socketLabelBox(juce::Point<float> centre, float scale)
{
    return { centre.x - 71.0f * scale, centre.y - 6.0f * scale, 56.0f * scale, 12.0f * scale };
}

juce::PathStrokeType stroke(float width, float scale)
{
    return { width * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The nut drawn from shapes, for when `drawSocket` has no picture to use. Each layer covers part
// of the one before, from the shadow in to the black hole and the glint, so the order is the
// picture.
void drawCodeJack(juce::Graphics& g, juce::Point<float> centre, float r, float scale)
{
    const float x = centre.x, y = centre.y;
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillEllipse(disc({ x + 0.08f * r, y + 0.16f * r }, 1.08f * r));
    juce::Path nut;
    // The last argument is 30 degrees in radians. It turns the hexagon so that flat edges face up
    // and down and corners point left and right.
    nut.addPolygon(centre, 6, r, 0.5235988f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFD9D6CF), x - 0.7f * r, y - 0.9f * r,
                                           juce::Colour(0xFF59564F), x + 0.7f * r, y + 0.9f * r, false));
    g.fillPath(nut);
    g.setColour(juce::Colour(0xFF1C1A17));
    g.strokePath(nut, juce::PathStrokeType(0.9f * scale));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFB7B3AA), x - 0.4f * r, y - 0.5f * r,
                                           juce::Colour(0xFF6A665E), x + 0.4f * r, y + 0.6f * r, false));
    g.fillEllipse(disc(centre, 0.7f * r));
    g.setColour(juce::Colours::black);
    g.fillEllipse(disc(centre, 0.42f * r));
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillEllipse(juce::Rectangle<float>(0.2f * r, 0.14f * r).withCentre({ x - 0.38f * r, y - 0.5f * r }));
}

void drawSocket(juce::Graphics& g, const qz::ArtImage* art, juce::Point<float> centre, float r, float pixelScale,
                float scale)
{
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillEllipse(disc({ centre.x + 0.6f * scale, centre.y + 1.2f * scale }, 1.05f * r));
    // Images are drawn with the current opacity, which the shadow's colour has just lowered to
    // 0.35; without this line the nut would come out faint.
    g.setOpacity(1.0f);
    if (art == nullptr || ! art->draw(g, disc(centre, r), pixelScale, juce::RectanglePlacement::stretchToFit))
        drawCodeJack(g, centre, r, scale);
}

void drawCableShadow(juce::Graphics& g, const juce::Path& path, float scale, float alpha)
{
    // The path is copied before it moves, because the caller draws the cable's body with the same
    // path later.
    auto moved = path;
    moved.applyTransform(juce::AffineTransform::translation(2.5f * scale, 5.0f * scale));
    g.setColour(juce::Colours::black.withAlpha(0.09f * alpha));
    g.strokePath(moved, stroke(7.5f, scale));
    g.setColour(juce::Colours::black.withAlpha(0.15f * alpha));
    g.strokePath(moved, stroke(4.2f, scale));
}

void drawCableBody(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float scale, float alpha,
                   bool highlighted)
{
    if (highlighted)
    {
        g.setColour(juce::Colour(0xFFFFF3D0).withAlpha(0.45f));
        g.strokePath(path, stroke(7.6f, scale));
    }
    // A dark stroke 4.4 wide under a coloured one 3.0 wide leaves an outline of 0.7 units on both
    // sides. The sheen is a third, thin stroke, shifted up and to the left.
    g.setColour(colour.darker(0.85f).withAlpha(alpha));
    g.strokePath(path, stroke(4.4f, scale));
    g.setColour(colour.withMultipliedAlpha(alpha));
    g.strokePath(path, stroke(3.0f, scale));
    auto sheen = path;
    sheen.applyTransform(juce::AffineTransform::translation(-0.6f * scale, -0.7f * scale));
    g.setColour(juce::Colours::white.withAlpha(0.3f * alpha));
    g.strokePath(sheen, stroke(0.9f, scale));
}

void drawDangling(juce::Graphics& g, const qz::ArtImage* art, juce::Point<float> from, juce::Point<float> to,
                  juce::Colour colour, float pixelScale, float scale, float alpha)
{
    juce::Path path;
    path.startNewSubPath(from);
    // The cable leaves the jack straight down and arrives at its loose end from above, which lets
    // the end piece continue the line.
    path.cubicTo({ from.x, from.y + 60.0f * scale }, { to.x, to.y - 50.0f * scale }, to);
    drawCableShadow(g, path, scale, alpha);
    const auto faded = colour.withMultipliedSaturation(0.35f).darker(0.4f);
    drawCableBody(g, path, faded, scale, 0.9f * alpha, false);
    const float w = 34.0f * scale, h = w * 14.0f / 60.0f;
    // The end piece is laid out to the right of `to` and then turned a quarter clockwise about
    // that point, so it hangs below it. Its height follows from the proportions 60 to 14. The
    // saved state undoes the turn when the function returns.
    const juce::Rectangle<float> end(to.x, to.y - h / 2.0f, w, h);
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(1.5707964f, to.x, to.y));
    g.setOpacity(alpha);
    if (art == nullptr || ! art->draw(g, end, pixelScale, juce::RectanglePlacement::stretchToFit))
    {
        g.setColour(juce::Colour(0xFFB8B2A6).withAlpha(alpha));
        g.fillRoundedRectangle(end, 2.0f * scale);
    }
}
} // namespace cable

// ---------------------------------------------------------------------------------------------
// The layer

void CableLayer::ArmTimer::timerCallback()
{
    if (function)
        function();
}

CableLayer::CableLayer(PatchHost& e, VeltspireProcessor& p) : editor(e), processor(p), socketCard(e, p, *this)
{
    setInterceptsMouseClicks(true, false);
    setWantsKeyboardFocus(false);
    addChildComponent(socketCard);
    // The callback reaches into the layer, so the timer must not outlive it; the destructor stops
    // it first.
    armTimer.function = [this] { armStep(); };
}

CableLayer::~CableLayer()
{
    armTimer.stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> CableLayer::createAccessibilityHandler()
{
    // Keeps the layer itself out of the accessibility tree. What happens to cables reaches a
    // screen reader through `say` and `announceFan`.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::ignored);
}

double CableLayer::now() const
{
    // A replacement clock has to count in milliseconds too, since the hold time of a fanned plug
    // is compared with 1000.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

juce::Colour CableLayer::colourFor(int source)
{
    // Sources count from 1 and the palette from 0. The clamp keeps a stray source inside the
    // table: 0 gives the first colour and 12 the ninth.
    return juce::Colour(cable::palette[juce::jlimit(0, 8, source - 1)]);
}

// Takes a fresh snapshot for `cable::layOut` at each call. Nothing is cached, so a caller that
// needs sockets and cables to match should derive both from one result, as `hitAt` and `paint` do.
CableLayer::Cables CableLayer::layout() const
{
    cable::Rack rack;
    rack.scale = editor.patchScale();
    rack.spots = editor.patchSpots();
    for (int r = 0; r < 16; ++r)
    {
        rack.routes[(size_t) r] = processor.route(r);
        rack.loose[(size_t) r] = processor.routeLoose(r);
    }
    // Sources are numbered from 1, so entry 0 of `hasJack` and `jacks` is left alone. The return
    // value says whether the jack is on show, and `layOut` drops the cables of those that are not.
    for (int s = 1; s <= 9; ++s)
        rack.hasJack[(size_t) s] = editor.patchJack(s, rack.jacks[(size_t) s]);
    for (int slot = 0; slot < 12; ++slot)
        rack.bays[(size_t) slot] = editor.patchBay(slot);
    return cable::layOut(rack);
}

std::vector<CableLayer::Socket> CableLayer::sockets(const Cables& cables) const
{
    return cable::socketsOf(cables);
}

// The first socket within reach of its rim, not the nearest one, or -1. With the order `socketsOf`
// gives, knob sockets come before jacks.
int CableLayer::socketAt(const std::vector<Socket>& sockets, juce::Point<float> p, float reach)
{
    for (size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i].at.getDistanceFrom(p) <= reach + sockets[i].radius)
            return (int) i;
    return -1;
}

void CableLayer::describeSockets()
{
    std::array<velt::Route, 16> routes {};
    for (int r = 0; r < 16; ++r)
        routes[(size_t) r] = processor.route(r);
    // Frame sockets belong to no slot and knob, so they are skipped. A knob without cables still
    // gets its call, with an empty text.
    for (const auto& spot : editor.patchSpots())
        if (! spot.frameSocket)
            editor.patchKnobCables(spot.slot, spot.knob, cable::socketText(routes, spot.destination));
}

// Called repeatedly to notice changes made elsewhere, such as a new preset's routes or a moved
// knob. It hashes what the layer shows: an unchanged hash costs at most the card and a few meters,
// a changed one repaints the lot.
void CableLayer::tickLive()
{
    // The stored hash stays as it was during a gesture, so a change that happens meanwhile is
    // still noticed at the first tick after the return to `Idle`.
    if (editor.patchZoomed() || state != Idle)
        return;
    uint64_t hash = cable::hashBasis;
    for (int r = 0; r < 16; ++r)
    {
        const auto x = processor.route(r);
        hash = cable::hashStep(hash, x.source);
        hash = cable::hashStep(hash, x.destination);
        // Depths, and the knob values below, are hashed in thousandths: a movement too small to
        // alter the rounded figure causes no repaint.
        hash = cable::hashStep(hash, juce::roundToInt(x.depth * 1000.0f));
    }
    for (int s = 0; s < 12; ++s)
        hash = cable::hashStep(hash, processor.slotType(s));
    for (const auto& spot : editor.patchSpots())
    {
        hash = cable::hashStep(hash, juce::roundToInt(spot.centre.x));
        hash = cable::hashStep(hash, juce::roundToInt(spot.centre.y));
        if (! spot.frameSocket)
        {
            auto* parameter = processor.apvts.getParameter(VeltspireProcessor::knobID(spot.slot, spot.knob));
            hash = cable::hashStep(hash, juce::roundToInt(1000.0f * (parameter != nullptr ? parameter->getValue() : 0.0f)));
        }
    }

    auto& panel = editor.patchPanel();
    if (hash == liveHash)
    {
        if (socketCard.isVisible())
            socketCard.repaint();
        if (panel.open)
        {
            for (int r = 0; r < 16; ++r)
            {
                const int source = processor.route(r).source;
                if (source == 0)
                    continue;
                // The range test guards the array index, and other sources show as 0. Relaxed
                // order is enough because each value is a meter reading that nothing else is
                // synchronised with.
                const float v = source >= 1 && source <= 9
                                    ? processor.engine.sourceValues[source].load(std::memory_order_relaxed)
                                    : 0.0f;
                // Compares with the value last drawn, not the last one read, so a slow drift adds
                // up and is drawn once it passes 0.004. Just the meter's own rectangle is
                // repainted.
                if (std::abs(v - meterShown[r]) > 0.004f)
                {
                    meterShown[r] = v;
                    panel.repaint(panel.meterRect(r).expanded(2.0f).getSmallestIntegerContainer());
                }
            }
        }
        return;
    }

    liveHash = hash;
    describeSockets();
    if (socketCard.isVisible())
    {
        // The change may have moved the card's socket or altered its cables, so the socket is
        // looked up again at the card's anchor. If one is found the card opens anew and stays
        // pinned if it was; otherwise it closes.
        const auto all = sockets(layout());
        int found = -1;
        for (size_t i = 0; i < all.size() && found < 0; ++i)
            if (all[i].at.getDistanceFrom(socketCard.anchor) <= 0.5f + all[i].radius)
                found = (int) i;
        if (found >= 0)
            openCard(all[(size_t) found], socketCard.pinned);
        else
            closeCard();
    }
    repaint();
    panel.repaint();
}

// Interaction ----------------------------------------------------------------------------------

CableLayer::Hit CableLayer::hitAt(juce::Point<float> p) const
{
    // Tests plugs first, then jacks, then knob and frame sockets, so a plug wins over the socket
    // beneath it. Outside `Idle` plugs are not considered, which leaves jacks and sockets as hits
    // during a drag.
    Hit hit;
    if (! isVisible() || editor.patchZoomed())
        return hit;
    const float scale = editor.patchScale();
    if (state == Idle)
    {
        const auto cables = layout();
        for (const auto& s : sockets(cables))
        {
            // Plugs in jacks are passed over: pressing there falls through to the jack test and
            // starts a new cable.
            if (s.jack || s.at.getDistanceFrom(p) > 1.5f * scale + s.radius)
                continue;
            // Among several cables in one socket the selected one is picked up first; otherwise it
            // is the one with the highest route number, as the list is ascending.
            const bool holdsSelected = std::find(s.routes.begin(), s.routes.end(), selectedRoute) != s.routes.end();
            hit.kind = Hit::Plug;
            hit.route = holdsSelected ? selectedRoute : s.routes.back();
            hit.code = cables[(size_t) hit.route].source;
            return hit;
        }
    }
    for (int source = 1; source <= 9; ++source)
    {
        juce::Point<float> jack;
        if (editor.patchJack(source, jack) && jack.getDistanceFrom(p) <= 15.0f * scale)
        {
            hit.kind = Hit::Jack;
            hit.code = source;
            return hit;
        }
    }
    // The extra 3 units are the rim of the plate that `paint` draws around a knob's socket; frame
    // sockets have no plate.
    for (const auto& spot : editor.patchSpots())
        if (spot.centre.getDistanceFrom(p) <= spot.radius + (spot.frameSocket ? 0.0f : 3.0f * scale))
        {
            hit.kind = Hit::Target;
            return hit;
        }
    return hit;
}

bool CableLayer::hitTest(int x, int y)
{
    // Returning false lets the mouse through to the controls underneath, so the layer takes just
    // the spots `hitAt` knows and, while it is open, the card's rectangle.
    if (socketCard.isVisible())
        return socketCard.getBounds().contains(x, y) || hitAt({ (float) x, (float) y }).kind != Hit::Nothing;
    return hitAt({ (float) x, (float) y }).kind != Hit::Nothing;
}

// Gives the plug at the knob's end. For a route out of range or a cable that is not plugged it
// returns false and leaves `at` and `size` untouched.
bool CableLayer::plugOf(int route, juce::Point<float>& at, float& size) const
{
    if (route < 0 || route >= 16)
        return false;
    const auto cables = layout();
    const auto& c = cables[(size_t) route];
    if (! c.plugged)
        return false;
    at = c.plug.at;
    size = c.plug.size;
    return true;
}

int CableLayer::highlightedRoute() const
{
    // The gesture in progress outranks the pointer, and the pointer outranks the selection. An
    // open fan may answer -1, which lights nothing even if a route is selected. The selection
    // counts only while its route still has a source, as the route may have been cleared since.
    if (state == FanOpen)
        return fanHover;
    if (state == MovePlug)
        return movingRoute;
    if (hoverRoute >= 0)
        return hoverRoute;
    if (selectedRoute >= 0 && processor.route(selectedRoute).source != 0)
        return selectedRoute;
    return -1;
}

void CableLayer::repaintBoth()
{
    repaint();
    editor.patchPanel().repaint();
}

// For results of an action: the text goes to the editor's display and is announced as well.
// Hovering and selecting use `patchSay` alone.
void CableLayer::say(const juce::String& message)
{
    editor.patchSay(message);
    vsface::announce(message, vsface::Priority::medium);
}

void CableLayer::setHoverRoute(int route)
{
    // `mouseMove` calls this for each movement, and without this test every one of them would
    // repaint both the layer and the panel.
    if (route == hoverRoute)
        return;
    hoverRoute = route;
    if (route >= 0)
        editor.patchSay(editor.patchRouteText(route));
    repaintBoth();
}

void CableLayer::selectRoute(int route)
{
    selectedRoute = route;
    if (route >= 0)
    {
        editor.patchSay(editor.patchRouteText(route));
        if (editor.patchPanel().open)
            editor.patchPanel().showRow(route);
    }
    repaintBoth();
}

// Picking the selected route again deselects it. The panel's keyboard position follows in both
// cases.
void CableLayer::togglePick(int route)
{
    editor.patchPanel().keyboardRoute = route;
    if (selectedRoute != route)
    {
        selectRoute(route);
        return;
    }
    selectedRoute = -1;
    repaintBoth();
}

void CableLayer::openCard(const Socket& socket, bool pinned)
{
    socketCard.show(socket.at, socket.routes, socket.jack, socket.code, pinned);
}

void CableLayer::closeCard()
{
    if (! socketCard.isVisible())
        return;
    socketCard.hide();
    // The highlight goes with the card, and a repaint is requested only if there was one to
    // remove.
    if (hoverRoute >= 0)
    {
        hoverRoute = -1;
        repaintBoth();
    }
}

void CableLayer::hoverCard(juce::Point<float> p)
{
    if (state != Idle)
        return;
    const float scale = editor.patchScale();
    const auto all = sockets(layout());
    const int i = socketAt(all, p, 1.5f * scale);
    if (i >= 0)
    {
        // Opens a card for a new socket; back on the same socket it merely cancels the countdown
        // started below.
        if (! socketCard.isVisible() || socketCard.anchor != all[(size_t) i].at)
            openCard(all[(size_t) i], false);
        else
            socketCard.stopTimer();
    }
    else if (socketCard.isVisible() && ! socketCard.pinned && socketCard.anchor.getDistanceFrom(p) > 16.6f * scale
             && ! socketCard.isTimerRunning())
    {
        // The countdown starts once the pointer is more than 16.6 units from the anchor, while a
        // card opens within about 10.1 (1.5 plus the plug's 8.6); the gap stops flicker at the
        // edge. A running countdown is not restarted, or a pointer in motion would postpone it for
        // ever.
        socketCard.startTimer(250);
    }
}

void CableLayer::tapCard(juce::Point<float> p)
{
    const auto all = sockets(layout());
    const int i = socketAt(all, p, 1.5f * editor.patchScale());
    if (i < 0)
        return;
    const auto& socket = all[(size_t) i];
    // A second tap on the same socket closes its pinned card. A card that was merely hovering
    // there becomes pinned instead.
    if (socketCard.isVisible() && socketCard.pinned && socketCard.anchor == socket.at)
        closeCard();
    else
        openCard(socket, true);
}

void CableLayer::mouseMove(const juce::MouseEvent& e)
{
    const auto hit = hitAt(e.position);
    setMouseCursor(hit.kind == Hit::Jack || hit.kind == Hit::Plug ? juce::MouseCursor::DraggingHandCursor
                                                                   : juce::MouseCursor::NormalCursor);
    if (hit.kind == Hit::Plug && hit.route >= 0)
    {
        const auto all = sockets(layout());
        const int i = socketAt(all, e.position, 1.5f * editor.patchScale());
        // With several cables in the socket, `hit.route` stands for just one of them, so none is
        // highlighted and the card lists them.
        setHoverRoute(i >= 0 && all[(size_t) i].routes.size() > 1 ? -1 : hit.route);
    }
    else if (hoverRoute >= 0)
    {
        setHoverRoute(-1);
    }
    if (! e.source.isTouch())
        hoverCard(e.position);
}

void CableLayer::mouseExit(const juce::MouseEvent& e)
{
    if (state != Idle)
        return;
    // The pointer has moved onto the card itself, so the card and the highlight stay.
    if (socketCard.isVisible() && socketCard.getBounds().toFloat().contains(e.position))
        return;
    if (hoverRoute >= 0)
        setHoverRoute(-1);
    if (! e.source.isTouch() && socketCard.isVisible() && ! socketCard.pinned && ! socketCard.isTimerRunning())
        socketCard.startTimer(250);
}

void CableLayer::mouseDown(const juce::MouseEvent& e)
{
    const auto hit = hitAt(e.position);
    // `pressPoint` is kept until the release, where the distance from it tells a tap from a drag.
    // `pointer` is what `paint` hangs the free end from.
    pressPoint = pointer = e.position;
    touchPress = e.source.isTouch();
    if ((hit.kind == Hit::Jack || hit.kind == Hit::Plug) && socketCard.isVisible() && ! socketCard.pinned)
    {
        socketCard.hide();
        hoverRoute = -1;
    }
    if (hit.kind == Hit::Plug)
    {
        const auto all = sockets(layout());
        const int i = socketAt(all, e.position, 1.5f * editor.patchScale());
        // Several cables in one socket open as a fan, since the press does not say which is meant.
        // The editor is not told of a drag yet; `takeFanPlug` does that once a plug is chosen.
        if (i >= 0 && ! all[(size_t) i].jack && all[(size_t) i].routes.size() > 1)
        {
            openFan(all[(size_t) i]);
            repaint();
            return;
        }
        state = MovePlug;
        dragSource = hit.code;
        movingRoute = hit.route;
        editor.patchDragBegan(dragSource);
        editor.patchSay(editor.patchRouteText(movingRoute));
    }
    else if (hit.kind == Hit::Jack)
    {
        state = NewCable;
        dragSource = hit.code;
        editor.patchDragBegan(dragSource);
        editor.patchSay(VeltspireProcessor::sourceName(dragSource).toUpperCase() + " CABLE");
    }
    repaint();
}

void CableLayer::mouseDrag(const juce::MouseEvent& e)
{
    pointer = e.position;
    const float scale = editor.patchScale();
    // The same 4 units separate a tap from a drag in `mouseUp`. A pinned card, which survived the
    // press, gives way here.
    if ((state == NewCable || state == MovePlug) && pointer.getDistanceFrom(pressPoint) >= 4.0f * scale
        && socketCard.isVisible())
    {
        socketCard.hide();
        hoverRoute = -1;
    }
    if (state == FanOpen)
    {
        const auto positions = fanPositions(fanCentre, (int) fanRoutes.size());
        int nearest = -1;
        for (size_t i = 0; i < positions.size(); ++i)
            if (nearest < 0 || positions[i].getDistanceFrom(pointer) < positions[(size_t) nearest].getDistanceFrom(pointer))
                nearest = (int) i;
        if (nearest >= 0)
        {
            const int route = fanRoutes[(size_t) nearest];
            // Within 1.4 plug radii (12.04 units) the nearest plug is armed and its hold time
            // runs. `armFanPlug` does nothing for a plug that is already armed, so small movements
            // do not restart the time.
            if (positions[(size_t) nearest].getDistanceFrom(pointer) <= 12.04f * scale)
            {
                armFanPlug(route);
                fanHover = route;
                // `armStep` makes the same test from the timer, because a pointer held still sends
                // no drag events. This has to follow the line that sets `fanHover`, which
                // `takeFanPlug` resets.
                if (now() - armStart >= 1000.0)
                    takeFanPlug(route);
            }
            else
            {
                disarmFan();
                // Further away the nearest plug is still highlighted but no longer armed, and
                // within 3 units of the socket's centre nothing is.
                fanHover = pointer.getDistanceFrom(fanCentre) > 3.0f * scale ? route : -1;
            }
        }
    }
    repaint();
}

void CableLayer::mouseUp(const juce::MouseEvent& e)
{
    const float scale = editor.patchScale();
    const float d = e.position.getDistanceFrom(pressPoint);
    // Released before a plug was taken: the fan folds up and no route changes. A touch counts as a
    // tap and opens the socket's card.
    if (state == FanOpen)
    {
        disarmFan();
        state = Idle;
        fanRoutes.clear();
        fanHover = -1;
        if (touchPress)
            tapCard(e.position);
        repaint();
        return;
    }
    if ((state == NewCable || state == MovePlug) && d < 4.0f * scale)
    {
        // Both values are read before the reset below wipes them. A tap on a jack, or any tap by
        // touch, opens a card; a mouse click on a single plug selects its route.
        const bool fromJack = state == NewCable;
        const int route = movingRoute;
        editor.patchDragEnded();
        state = Idle;
        movingRoute = -1;
        if (touchPress || fromJack)
            tapCard(e.position);
        else
            togglePick(route);
        repaintBoth();
        return;
    }
    if (state == NewCable || state == MovePlug)
    {
        // Must run before the state is reset, as it reads `state` and `movingRoute` to decide what
        // the drop means.
        finishCable(e.position);
        editor.patchDragEnded();
    }
    state = Idle;
    movingRoute = -1;
    repaintBoth();
}

void CableLayer::finishCable(juce::Point<float> p)
{
    const auto spots = editor.patchSpots();
    const int source = dragSource;
    const int i = cable::dropTarget(spots, [this, source](int d) { return processor.routeAccepts(source, d); }, p,
                                    editor.patchScale());
    const int target = i >= 0 ? spots[(size_t) i].destination : 0;
    if (state == NewCable)
    {
        // A new cable dropped on nothing leaves no trace.
        if (i < 0)
            return;
        // New cables start at half depth. A negative result means that no route was free.
        const int r = processor.addRoute(source, target, 0.5f);
        say(r < 0 ? juce::String("ALL 16 CABLES USED") : editor.patchRouteText(r));
    }
    else if (state == MovePlug)
    {
        if (i < 0)
        {
            processor.clearRoute(movingRoute);
            say("CABLE REMOVED");
            return;
        }
        // If another route already joins this source to the target, the moved cable is removed so
        // that the pair is not doubled, and the existing route keeps its depth. Dropping a cable
        // back where it was finds the route itself and moves it in place.
        const int other = processor.findRoute(source, target);
        if (other < 0 || other == movingRoute)
            processor.moveRoute(movingRoute, target);
        else
            processor.clearRoute(movingRoute);
        say(editor.patchRouteText(processor.findRoute(source, target)));
    }
}

// Abandons any gesture. A moved cable is still in its old socket, because routes are written at
// the drop and not during the drag. `patchDragEnded` is called just for the two states that
// reported a beginning; an open fan has not.
void CableLayer::cancel()
{
    if (state == NewCable || state == MovePlug)
        editor.patchDragEnded();
    disarmFan();
    state = Idle;
    movingRoute = -1;
    fanRoutes.clear();
    fanHover = -1;
    closeCard();
    repaint();
}

// Fans -----------------------------------------------------------------------------------------

std::vector<juce::Point<float>> CableLayer::fanPositions(juce::Point<float> centre, int n) const
{
    return cable::fanPositions(centre, n, editor.patchScale(), getLocalBounds().toFloat());
}

void CableLayer::openFan(const Socket& socket)
{
    state = FanOpen;
    fanCentre = socket.at;
    // A copy, as `socket` refers to an element of a list local to `mouseDown`, while the fan lasts
    // until the release.
    fanRoutes = socket.routes;
    fanHover = -1;
    announceFan();
}

void CableLayer::announceFan()
{
    juce::StringArray plugs;
    for (int r : fanRoutes)
        plugs.add("plug " + juce::String(r + 1) + ", cable from " + VeltspireProcessor::sourceName(processor.route(r).source));
    vsface::announce("Cables fanned out: " + plugs.joinIntoString("; ") + ". Drag one to another input.",
             vsface::Priority::low);
}

void CableLayer::armFanPlug(int route)
{
    // Keeps the start time of a plug that is already armed; without this the hold would begin
    // again at each drag event.
    if (route == armedRoute)
        return;
    armedRoute = route;
    armStart = now();
    armTimer.startTimerHz(30);
}

void CableLayer::disarmFan()
{
    armedRoute = -1;
    armTimer.stopTimer();
}

float CableLayer::fanArmProgress() const
{
    if (state != FanOpen || armedRoute < 0)
        return 0.0f;
    // Runs from 0 to 1 over the one-second hold, so 250 ms give 0.25, a quarter of the ring in
    // `paint`.
    return juce::jlimit(0.0f, 1.0f, (float) ((now() - armStart) / 1000.0));
}

void CableLayer::armStep()
{
    // A tick can still arrive after the fan has closed, so the timer ends itself here.
    if (state != FanOpen || armedRoute < 0)
    {
        armTimer.stopTimer();
        return;
    }
    if (now() - armStart >= 1000.0)
        takeFanPlug(armedRoute);
    repaint();
}

// Turns the open fan into an ordinary plug drag. The source is read from the route here because
// opening a fan does not set `dragSource`, and from now on `mouseUp` finishes the move as for a
// single plug.
void CableLayer::takeFanPlug(int route)
{
    disarmFan();
    movingRoute = route;
    state = MovePlug;
    dragSource = processor.route(route).source;
    fanHover = -1;
    fanRoutes.clear();
    editor.patchDragBegan(dragSource);
    editor.patchSay(editor.patchRouteText(route));
    repaint();
}

// Painting ---------------------------------------------------------------------------------------

juce::Point<float> CableLayer::snapPoint(int source, juce::Point<float> p) const
{
    const float scale = editor.patchScale();
    // Uses the reach and the acceptance test of `cable::dropTarget`, so a dragged plug snaps where
    // a release would connect it.
    for (const auto& spot : editor.patchSpots())
        if (spot.centre.getDistanceFrom(p) <= 10.0f * scale + spot.radius && processor.routeAccepts(source, spot.destination))
            return spot.centre;
    return p;
}

// `s` is the plug's radius. A `number` of 0 draws a blank hub, as for a new cable that has no
// route yet.
void CableLayer::drawPlugFace(juce::Graphics& g, juce::Point<float> at, float s, juce::Colour colour, int number,
                              bool highlighted, float pixelScale, float scale) const
{
    const float x = at.x, y = at.y;
    plugShadows(g, at, s, scale, highlighted);
    juce::ColourGradient body(colour.brighter(0.5f), x - 0.45f * s, y - 0.55f * s, colour.darker(0.9f), x + 0.75f * s,
                              y + 0.85f * s, true);
    body.addColour(0.45, colour);
    g.setGradientFill(body);
    g.fillEllipse(cable::disc(at, s));
    g.setColour(colour.darker(0.55f).withAlpha(0.8f));
    g.drawEllipse(cable::disc(at, 0.86f * s), 0.7f * scale);
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.drawEllipse(cable::disc(at, s), 0.9f * scale);
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.fillEllipse(juce::Rectangle<float>(0.36f * s, 0.2f * s).withCentre({ x - 0.5f * s, y - 0.66f * s }));
    // At the normal radius of 8.6 units the dark hub comes to 5.4.
    const float hub = 0.627907f * s;
    g.setColour(juce::Colour(0xFF15120F));
    g.fillEllipse(cable::disc(at, hub));
    g.setColour(juce::Colours::black);
    g.drawEllipse(cable::disc(at, hub), 0.6f * scale);
    if (number > 0)
    {
        g.setOpacity(1.0f);
        const auto box = juce::Rectangle<float>(2.6f * hub, 1.22f * hub).withCentre({ x, y + 0.1f * scale });
        qz::drawValueText(g, editor.patchSkin(), juce::String(number), box, juce::Justification::centred, pixelScale,
                          juce::Colour(0xFFF2EAD6));
    }
}

// One plug for several cables, cut into equal slices, one colour each, clockwise from the top:
// with three cables each slice takes 120 degrees. `index` is the slice to outline, or -1 for none.
void CableLayer::drawMultiPlug(juce::Graphics& g, juce::Point<float> at, float s, const std::vector<juce::Colour>& colours,
                               int index, bool highlighted, float pixelScale, float scale) const
{
    juce::ignoreUnused(pixelScale);
    const float x = at.x, y = at.y;
    const int n = (int) colours.size();
    plugShadows(g, at, s, scale, highlighted);
    const auto box = cable::disc(at, s);
    for (int j = 0; j < n; ++j)
    {
        juce::Path pie;
        pie.addPieSegment(box, (float) j * twoPi / (float) n, (float) (j + 1) * twoPi / (float) n, 0.0f);
        g.setColour(colours[(size_t) j]);
        g.fillPath(pie);
    }
    juce::ColourGradient gloss(juce::Colours::white.withAlpha(0.42f), x - 0.45f * s, y - 0.55f * s,
                               juce::Colours::black.withAlpha(0.5f), x + 0.75f * s, y + 0.85f * s, true);
    // Clear in the middle of the gradient, so the light and dark ends shape the plug while the
    // slices keep their colours.
    gloss.addColour(0.45, juce::Colours::transparentBlack);
    g.setGradientFill(gloss);
    g.fillEllipse(box);
    g.setColour(juce::Colour(0xFF15120F).withAlpha(0.85f));
    for (int j = 0; j < n; ++j)
    {
        const float a = (float) j * twoPi / (float) n;
        // Pie angles start at twelve o'clock and run clockwise, hence sine for x and minus cosine
        // for y; the lines then fall on the borders between slices.
        g.drawLine(x, y, x + std::sin(a) * s, y - std::cos(a) * s, 0.9f * scale);
    }
    if (index >= 0 && index < n)
    {
        juce::Path pie;
        pie.addPieSegment(cable::disc(at, s - 0.6f * scale), (float) index * twoPi / (float) n,
                          (float) (index + 1) * twoPi / (float) n, 0.0f);
        g.setColour(juce::Colour(0xFFFFF3D0));
        g.strokePath(pie, juce::PathStrokeType(1.3f * scale));
    }
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.drawEllipse(box, 0.9f * scale);
    g.setColour(juce::Colours::white.withAlpha(0.45f));
    g.fillEllipse(juce::Rectangle<float>(0.36f * s, 0.2f * s).withCentre({ x - 0.5f * s, y - 0.66f * s }));
    g.setColour(juce::Colour(0xFF15120F));
    g.fillEllipse(cable::disc(at, 0.3f * s));
    g.setColour(juce::Colours::black);
    g.drawEllipse(cable::disc(at, 0.3f * s), 0.6f * scale);
}

void CableLayer::paint(juce::Graphics& g)
{
    if (editor.patchZoomed())
        return;
    g.reduceClipRegion(editor.patchDesignArea());
    const float scale = editor.patchScale();
    const auto& skin = editor.patchSkin();
    const float px = skin.pixelScale(g);
    const auto spots = editor.patchSpots();
    const auto* plateArt = skin.art("jackPlate");
    const auto* nutArt = skin.art("jackNut");
    const auto* endArt = skin.art("cableEnd");
    const float nut = 9.0f * scale;
    // A repaint of a small region (a meter, a lamp) draws only what crosses it.
    const auto clip = g.getClipBounds().toFloat();

    for (int slot = 0; slot < 12; ++slot)
    {
        const auto bay = editor.patchBay(slot);
        if (! editor.patchBayShown(slot) || ! bay.expanded(2.0f * scale).intersects(clip))
            continue;
        g.setColour(juce::Colours::black.withAlpha(0.3f));
        g.fillRoundedRectangle(bay, 6.0f * scale);
        // Pulled in by half the line width of 1.5, so the border stays within the bay.
        const auto inset = juce::Rectangle<float>(bay.getX() + 0.75f * scale, bay.getY() + 0.75f * scale,
                                                  std::max(0.0f, bay.getWidth() - 1.5f * scale),
                                                  std::max(0.0f, bay.getHeight() - 1.5f * scale));
        g.setColour(juce::Colour(0xFFFFE9A8).withAlpha(0.28f));
        g.drawRoundedRectangle(inset, 6.0f * scale, 1.5f * scale);
    }

    for (const auto& spot : spots)
    {
        if (! cable::disc(spot.centre, std::max(spot.radius + 3.0f * scale, nut) + 3.0f * scale).intersects(clip))
            continue;
        if (! spot.frameSocket)
        {
            g.setOpacity(1.0f);
            const auto plate = cable::disc(spot.centre, spot.radius + 3.0f * scale);
            if (plateArt == nullptr || ! plateArt->draw(g, plate, px, juce::RectanglePlacement::stretchToFit))
            {
                g.setColour(juce::Colour(0xFF1A1611));
                g.fillEllipse(plate);
                g.setColour(juce::Colour(0xFF4A4132));
                g.drawEllipse(plate, 1.0f * scale);
            }
        }
        cable::drawSocket(g, nutArt, spot.centre, nut, px, scale);
    }
    for (int source = 1; source <= 9; ++source)
    {
        juce::Point<float> jack;
        if (editor.patchJack(source, jack) && cable::disc(jack, nut + 3.0f * scale).intersects(clip))
            cable::drawSocket(g, nutArt, jack, nut, px, scale);
    }

    const int lit = highlightedRoute();
    const float floorY = (float) getHeight() - 6.0f * scale;
    const auto cables = layout();
    // Indexed by route, like the cables. Those that are not plugged leave an empty path, so
    // `plugged` has to be tested before one is used.
    std::array<juce::Path, 16> paths;
    for (const auto& c : cables)
    {
        if (! c.used || ! c.plugged)
            continue;
        // The cable being moved hangs from its jack to the pointer, or to the socket the pointer
        // is near, although its route still names the old one.
        if (state == MovePlug && c.route == movingRoute)
            paths[(size_t) c.route] = cable::hangingPath(c.jack.at, c.jack.angle, snapPoint(c.source, pointer), 0.0f,
                                                         scale, floorY);
        else
            paths[(size_t) c.route] = cable::hangingPath(c.jack.at, c.jack.angle, c.plug.at, c.plug.angle, scale, floorY);
    }
    const auto crossesClip = [&](const Cable& c)
    {
        if (c.plugged)
            return paths[(size_t) c.route].getBounds().expanded(12.0f * scale).intersects(clip);
        // A dangling cable has no stored path, so its box is built from both ends and the point 60
        // units below the jack. The margin of 40 covers the end piece, which is 34 long.
        const juce::Point<float> corners[] = { c.jack.at, c.dangle, { c.jack.at.x, c.jack.at.y + 60.0f * scale } };
        return juce::Rectangle<float>::findAreaContainingPoints(corners, 3).expanded(40.0f * scale).intersects(clip);
    };
    // The cables hang behind the LCD's window: the route texts it shows stay whole.
    g.saveState();
    g.excludeClipRegion(editor.patchLcdWindow().getSmallestIntegerContainer());
    // Shadows go down before the first body, so no cable's shadow darkens another cable. With a
    // route lit, the rest fade to 0.3.
    for (const auto& c : cables)
        if (c.used && c.plugged && crossesClip(c))
            cable::drawCableShadow(g, paths[(size_t) c.route], scale, lit < 0 || c.route == lit ? 1.0f : 0.3f);
    const auto drawBody = [&](const Cable& c, float alpha, bool highlighted)
    {
        if (! crossesClip(c))
            return;
        if (c.plugged)
            cable::drawCableBody(g, paths[(size_t) c.route], c.colour, scale, alpha, highlighted);
        else if (c.loose && c.dangle != juce::Point<float>())
            cable::drawDangling(g, endArt, c.jack.at, c.dangle, c.colour, px, scale, alpha);
    };
    for (const auto& c : cables)
        if (c.used && c.route != lit)
            drawBody(c, lit < 0 ? 1.0f : 0.3f, false);
    // The lit cable comes last and lies over the others at full strength. The plugs follow once
    // the clip around the display is lifted.
    if (lit >= 0 && cables[(size_t) lit].used)
        drawBody(cables[(size_t) lit], 1.0f, true);
    g.restoreState();

    for (const auto& socket : sockets(cables))
    {
        std::vector<int> shown;
        // A plug on the move is left out of its old socket, as it is drawn at the pointer further
        // down. Its end in the jack stays.
        for (int r : socket.routes)
            if (socket.jack || state != MovePlug || r != movingRoute)
                shown.push_back(r);
        if (shown.empty() || ! cable::disc(socket.at, socket.radius + 6.0f * scale).intersects(clip))
            continue;
        const bool holds = std::find(shown.begin(), shown.end(), lit) != shown.end();
        // Looks at the socket's full list, not at `shown`, so the socket that a moving plug came
        // from is not dimmed.
        const bool dim = lit >= 0 && std::find(socket.routes.begin(), socket.routes.end(), lit) == socket.routes.end();
        // Fades the finished plug as one picture. Fading its layers one by one would let the lower
        // ones show through.
        if (dim)
            g.beginTransparencyLayer(0.55f);
        if (shown.size() == 1)
        {
            drawPlugFace(g, socket.at, socket.radius, cables[(size_t) shown[0]].colour, shown[0] + 1, shown[0] == lit,
                         px, scale);
        }
        else
        {
            std::vector<juce::Colour> colours;
            int index = -1;
            for (size_t k = 0; k < shown.size(); ++k)
            {
                colours.push_back(cables[(size_t) shown[k]].colour);
                if (shown[k] == lit)
                    index = (int) k;
            }
            drawMultiPlug(g, socket.at, socket.radius, colours, index, holds, px, scale);
        }
        if (dim)
            g.endTransparencyLayer();
    }

    if (state == MovePlug && movingRoute >= 0 && cables[(size_t) movingRoute].used)
        drawPlugFace(g, snapPoint(dragSource, pointer), plugSize * scale, cables[(size_t) movingRoute].colour,
                     movingRoute + 1, true, px, scale);

    if (state == FanOpen)
    {
        const auto positions = fanPositions(fanCentre, (int) fanRoutes.size());
        for (size_t k = 0; k < fanRoutes.size(); ++k)
        {
            // The spokes are drawn in a loop of their own, before the plugs, so that none crosses
            // a neighbour's face.
            g.setColour(cables[(size_t) fanRoutes[k]].colour.darker(0.4f).withAlpha(0.85f));
            g.drawLine({ fanCentre, positions[k] }, 2.0f * scale);
        }
        for (size_t k = 0; k < fanRoutes.size(); ++k)
        {
            const int r = fanRoutes[k];
            drawPlugFace(g, positions[k], plugSize * scale, cables[(size_t) r].colour, r + 1, r == fanHover, px, scale);
            if (r != armedRoute)
                continue;
            const float ring = 12.1f * scale;
            g.setColour(juce::Colour(0xFF1A1611).withAlpha(0.55f));
            g.drawEllipse(cable::disc(positions[k], ring), 3.6f * scale);
            const float progress = fanArmProgress();
            juce::Path arc;
            // From 2 % down the arc stays at 0.126 radians, which is 2 % of a full turn, so the
            // ring shows as soon as a plug is armed.
            arc.addCentredArc(positions[k].x, positions[k].y, ring, ring, 0.0f, 0.0f,
                              progress <= 0.02f ? 0.12566371f : progress * twoPi, true);
            g.setColour(juce::Colour(0xFFFFB347));
            g.strokePath(arc, cable::stroke(2.4f, scale));
        }
    }

    for (const auto& spot : spots)
    {
        if (! spot.frameSocket)
            continue;
        qz::drawValueText(g, skin, spot.destination == 97 ? "PITCH" : "VOLUME", cable::socketLabelBox(spot.centre, scale),
                          juce::Justification::centredRight, px, juce::Colour(0xFFEAE0C8));
    }

    juce::Point<float> jack;
    if (state == NewCable && editor.patchJack(dragSource, jack))
    {
        juce::Point<float> end = pointer;
        bool snapped = false;
        for (const auto& spot : spots)
        {
            // Sockets that would accept this source are ringed, the ones in reach with a heavier
            // line. The cable's end snaps to the first of those.
            if (! processor.routeAccepts(dragSource, spot.destination))
                continue;
            const bool near = spot.centre.getDistanceFrom(pointer) <= 10.0f * scale + spot.radius;
            g.setColour(juce::Colour(0xFFFFE9A8).withAlpha(near ? 0.95f : 0.45f));
            g.drawEllipse(cable::disc(spot.centre, spot.radius + 5.0f * scale), (near ? 3.0f : 1.6f) * scale);
            if (near && ! snapped)
            {
                end = spot.centre;
                snapped = true;
            }
        }
        const auto colour = colourFor(dragSource);
        const auto path = cable::hangingPath(jack, 0.0f, end, 0.0f, scale, floorY);
        cable::drawCableShadow(g, path, scale, 1.0f);
        cable::drawCableBody(g, path, colour, scale, 1.0f, true);
        // Both plugs are blank because the route, and with it the number, comes into being at the
        // drop.
        drawPlugFace(g, jack, plugSize * scale, colour, 0, false, px, scale);
        drawPlugFace(g, end, plugSize * scale, colour, 0, false, px, scale);
    }
}
