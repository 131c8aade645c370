#pragma once
#include "editor/PatchHost.h"
#include "editor/SocketCard.h"
#include "engine/Engine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class VeltspireProcessor;

// The patch cables drawn over the face in routing view: one cable per used route, laid out afresh
// from the processor's routes and the face's geometry whenever it is asked, never stored.
class CableLayer : public juce::Component
{
public:
    // One plug end of a cable.
    struct Plug
    {
        juce::Point<float> socket;
        juce::Point<float> at;
        float size = 0.0f;
        float angle = 0.0f; // radians from straight down, positive towards +x
    };

    // One route laid out.
    struct Cable
    {
        bool used = false;
        bool plugged = false;
        bool loose = false;
        int route = -1;
        int source = 0;
        int destination = 0;
        juce::Colour colour;
        Plug jack;
        Plug plug;
        juce::Point<float> dangle;
    };
    using Cables = std::array<Cable, 16>;

    // A place where plugs sit, as the pointer sees it.
    struct Socket
    {
        juce::Point<float> at;
        float radius = 0.0f;
        bool jack = false;
        int code = 0;
        std::vector<int> routes;
    };

    struct Hit
    {
        enum Kind
        {
            Nothing,
            Jack,
            Plug,
            Target
        };
        Kind kind = Nothing;
        int code = 0;
        int route = -1;
    };

    enum State
    {
        Idle = 0,
        NewCable = 1,
        MovePlug = 2,
        FanOpen = 3
    };

    class ArmTimer : public juce::Timer
    {
    public:
        void timerCallback() override;
        std::function<void()> function;
    };

    CableLayer(PatchHost& editor, VeltspireProcessor& processor);
    ~CableLayer() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics&) override;
    // The layer itself is skipped by screen readers; its socket card is not.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Layout -------------------------------------------------------------------------------------
    Cables layout() const;
    std::vector<Socket> sockets(const Cables&) const;
    static juce::Colour colourFor(int source);
    void describeSockets();
    void tickLive();

    // Drawing --------------------------------------------------------------------------------------
    void drawPlugFace(juce::Graphics&, juce::Point<float> at, float size, juce::Colour colour, int number,
                      bool highlighted, float pixelScale, float scale) const;
    void drawMultiPlug(juce::Graphics&, juce::Point<float> at, float size, const std::vector<juce::Colour>& colours,
                       int index, bool highlighted, float pixelScale, float scale) const;

    // Interaction ----------------------------------------------------------------------------------
    Hit hitAt(juce::Point<float>) const;
    bool plugOf(int route, juce::Point<float>& at, float& size) const;
    static int socketAt(const std::vector<Socket>&, juce::Point<float> p, float reach);
    int highlightedRoute() const;
    void setHoverRoute(int route);
    void selectRoute(int route);
    // A click on a route's plug or row (or PICK): picks its cable, or lets it go when it is the
    // picked one; either way the route list's soft keys act on that route from then on.
    void togglePick(int route);
    void finishCable(juce::Point<float>);
    void openCard(const Socket&, bool pinned);
    void closeCard();
    void hoverCard(juce::Point<float>);
    void tapCard(juce::Point<float>);
    void cancel();

    // Fans -----------------------------------------------------------------------------------------
    std::vector<juce::Point<float>> fanPositions(juce::Point<float> centre, int n) const;
    void openFan(const Socket&);
    void announceFan();
    void armFanPlug(int route);
    void disarmFan();
    float fanArmProgress() const;
    void takeFanPlug(int route);

    // Milliseconds; the high-resolution counter unless a test sets another clock.
    double now() const;
    std::function<double()> clock;

    PatchHost& editor;
    VeltspireProcessor& processor;
    int state = Idle;
    juce::Point<float> fanCentre;
    std::vector<int> fanRoutes;
    int fanHover = -1;
    int armedRoute = -1;
    double armStart = 0.0;
    ArmTimer armTimer;
    int dragSource = 0;
    int movingRoute = -1;
    juce::Point<float> pointer;
    juce::Point<float> pressPoint;
    int hoverRoute = -1;
    int selectedRoute = -1;
    float meterShown[16] = {};
    uint64_t liveHash = 0;
    bool touchPress = false;
    SocketCard socketCard;

private:
    void armStep();
    void say(const juce::String& message);
    void repaintBoth();
    // The centre of the first knob spot that accepts the source within reach of p, else p.
    juce::Point<float> snapPoint(int source, juce::Point<float> p) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableLayer)
};

// Pure layout of the cables, shared by the layer and its tests.
namespace cable
{
extern const juce::uint32 palette[11];

// What the layout reads of the rack and the face.
struct Rack
{
    float scale = 1.0f;
    std::vector<PatchHost::KnobSpot> spots;
    std::array<velt::Route, 16> routes {};
    std::array<bool, 16> loose {};
    std::array<bool, 10> hasJack {};
    std::array<juce::Point<float>, 10> jacks {};
    std::array<juce::Rectangle<float>, 12> bays {};
};

CableLayer::Cables layOut(const Rack&);
std::vector<CableLayer::Socket> socketsOf(const CableLayer::Cables&);
// The spread of plug p of n in a stack, in radians.
float stackAngle(int p, int n);
float colourDistance(juce::Colour, juce::Colour);
juce::Path hangingPath(juce::Point<float> from, float fromAngle, juce::Point<float> to, float toAngle, float scale,
                       float floorY);
// The screen-reader text of a knob's socket from the routes plugged there.
juce::String socketText(const std::array<velt::Route, 16>& routes, int destination);
// The index of the accepting spot whose reach (10 x scale + radius) holds p with the smallest gap,
// -1 when none; `accepts` is asked per destination.
int dropTarget(const std::vector<PatchHost::KnobSpot>& spots, const std::function<bool(int)>& accepts,
               juce::Point<float> p, float scale);
// The plug positions of a fan of n round a centre, kept inside the bounds.
std::vector<juce::Point<float>> fanPositions(juce::Point<float> centre, int n, float scale,
                                             juce::Rectangle<float> bounds);
// One step of 64-bit FNV-1a on a sign-extended 32-bit value.
uint64_t hashStep(uint64_t hash, int32_t v);
constexpr uint64_t hashBasis = (uint64_t) 14695981039346656037u;

juce::Rectangle<float> disc(juce::Point<float> centre, float r);
// Where the routing view writes a frame socket's name: a line at the left of the socket.
juce::Rectangle<float> socketLabelBox(juce::Point<float> centre, float scale);
juce::PathStrokeType stroke(float width, float scale);
void drawCodeJack(juce::Graphics&, juce::Point<float> centre, float r, float scale);
void drawSocket(juce::Graphics&, const qz::ArtImage* art, juce::Point<float> centre, float r, float pixelScale,
                float scale);
void drawCableShadow(juce::Graphics&, const juce::Path&, float scale, float alpha);
void drawCableBody(juce::Graphics&, const juce::Path&, juce::Colour, float scale, float alpha, bool highlighted);
void drawDangling(juce::Graphics&, const qz::ArtImage* art, juce::Point<float> from, juce::Point<float> to,
                  juce::Colour, float pixelScale, float scale, float alpha);
} // namespace cable
