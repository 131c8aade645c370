#pragma once
#include "browser/BrowserHost.h"
#include "browser/PresetDrawer.h"
#include "editor/CableLayer.h"
#include "editor/FaceControls.h"
#include "editor/PartsDrawer.h"
#include "editor/PatchHost.h"
#include "editor/RoutePanel.h"
#include "editor/Yimble.h"
#include "qz/EditorBase.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class VeltspireProcessor;
class SlotView;

// The plug-in's face: the frame with its fixed controls and lamps, the twelve bays, and the LCD
// line, drawn from the embedded art on a 1280 x 840 design space. It registers no listener: its
// controls follow their parameters through attachments and everything else is polled by the tick.
//
// The class is spread over files by concern: PluginEditor.cpp (members, construction,
// destruction), EditorGeometry.cpp, EditorPainting.cpp, EditorTick.cpp, EditorLcdLine.cpp,
// EditorPatching.cpp (the face the cables sit on) and EditorFiles.cpp (preset and pack files, and
// the face the preset browser sits on).
class VeltspireEditor : public qz::EditorBase, public juce::FileDragAndDropTarget, public PatchHost, public BrowserHost
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 840;

    // The step faders' look: draws nothing but the keyboard cue.
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float position, float minimum,
                              float maximum, juce::Slider::SliderStyle, juce::Slider&) override;
    };

    // One lamp of the frame, polled by the tick.
    struct PanelLit
    {
        juce::String name;
        std::function<bool()> test;
        bool lit = false;
    };

    // One component that layout places on a manifest rect.
    struct Placed
    {
        juce::Component* component = nullptr;
        juce::String rectName;
        bool knob = false;
    };

    // One frame control the LCD can describe.
    struct LcdFixed
    {
        juce::Component* component = nullptr;
        juce::String paramId;
        juce::String label;
    };

    // One patch target: a plate knob or a frame socket.
    using KnobSpot = PatchHost::KnobSpot;

    // The two dark layers: the zoom veil behind a zoomed plate (a press on it closes the zoom) and
    // the drag veil with holes over the places that take what is dragged (it takes no clicks).
    class Veil : public juce::Component
    {
    public:
        Veil(VeltspireEditor& editor, bool closesZoom);
        void paint(juce::Graphics&) override;
        void mouseDown(const juce::MouseEvent&) override;

        VeltspireEditor& editor;
        const bool closesZoom;
    };

    // The full-size image of a part dragged out of the parts drawer.
    class Ghost : public juce::Component
    {
    public:
        explicit Ghost(VeltspireEditor& editor);
        void paint(juce::Graphics&) override;

        VeltspireEditor& editor;
    };

    // The layer above the bays: the yimble, the drop targets of a drag and the bin.
    class Overlay : public juce::Component
    {
    public:
        explicit Overlay(VeltspireEditor& editor);
        void paint(juce::Graphics&) override;

        VeltspireEditor* editor;
    };

    using Step = vsface::Yimble::Step;

    explicit VeltspireEditor(VeltspireProcessor&);
    ~VeltspireEditor() override;

    // Overrides (input and Escape: EditorLcdLine.cpp; painting: EditorPainting.cpp; layout:
    // EditorGeometry.cpp).
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void layoutContent(juce::Rectangle<int> contentArea) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The real value of a parameter (0 for an unknown one).
    float param(const juce::String& id) const;

    // Geometry -----------------------------------------------------------------------------------
    juce::Rectangle<float> toScreen(juce::Rectangle<float> design) const;
    juce::Rectangle<float> rect(const juce::String& name) const;
    bool hasModuleRect(const juce::String& art, const juce::String& part) const;
    juce::Rectangle<float> moduleRect(const juce::String& art, const juce::String& part) const;
    juce::String capsFor(const juce::String& art) const;
    float capRadiusFor(const juce::String& art) const;
    juce::Rectangle<float> capRect(const juce::String& art, const juce::String& part) const;
    const qz::ArtImage* layer(const juce::String& name) const;
    void drawLayer(juce::Graphics&, const juce::String& art, juce::Rectangle<float> design, juce::AffineTransform t,
                   float alpha) const;
    void repaintDesign(juce::Rectangle<float> design, float margin);
    void placeSlots();
    juce::Rectangle<float> faderCapRect(int step) const;
    std::vector<KnobSpot> knobSpots() const;
    bool jackPoint(int source, juce::Point<float>& out) const;

    // Painting -----------------------------------------------------------------------------------
    void drawBay(juce::Graphics&, int slot, juce::Rectangle<float> area, float scale) const;
    void paintPresetButton(juce::Graphics&);
    void paintPresetTags(juce::Graphics&);
    void paintRoutesButton(juce::Graphics&);

    // Tick ----------------------------------------------------------------------------------------
    void tick();
    // Whether the face is shown on its window, for the tick at `nowMs`.
    bool shownForTick(double nowMs);

    // Yimble and overlay (Yimble.cpp) -------------------------------------------------------------
    // One frame of the mascot: called at the end of every tick with the frame time.
    void animateYimble(float dt);
    void paintOverlay(juce::Graphics&);
    // A feeler turned by `angle` degrees about its pivot. The turned art is kept with the art, per
    // quarter degree, size and place (qz::ArtImage::turnOnGrid), shared by the faces of the
    // process, and copied at a whole pixel: turning it anew each frame costs the software renderer
    // far more.
    void drawFeeler(juce::Graphics&, int side, float angle);
    // The feeler's angle as painted now: to the quarter degree.
    float feelerAngleShown(int side) const;
    // The feeler's kept turn at that angle for a context of that pixel scale, with its top left.
    const qz::ArtImage::Turn* feelerTurn(int side, float angle, float physical, juce::Point<int>& at) const;
    // The editor pixels that feeler shows at that angle: its turn's bands of visible pixels.
    juce::RectangleList<int> feelerPixels(int side, float angle, float physical) const;
    // The feelers' turned art kept now, in bytes.
    int64_t turnedFeelerBytes() const;

    // Zoom (EditorZoom.cpp) ---------------------------------------------------------------------------
    void zoomSlot(int slot);
    void closeZoom();
    void applyZoomLayout();
    float zoomFactor(int slot) const;

    // Plate drag and drop, keyboard moves (EditorDrag.cpp) ---------------------------------------
    void beginDrag(int slot, juce::Point<int> pressPoint);
    void continueDrag(juce::Point<int> point);
    void endDrag();
    void cancelDrag();
    int dropTarget() const;
    int dragFamilyIndex() const;
    juce::Point<float> dragCentre() const;
    static juce::Rectangle<float> binRect();
    void showDragVeil(bool forParts);
    void hideDragVeil();
    void repaintTargets();
    // Keeps hoverTarget on the bay that would take the drop now, repainting the old and new one.
    void followDropTarget();
    void cableDragBegan(int source);
    void cableDragEnded();
    void paintVeil(juce::Graphics&, bool zoom);
    void stepModule(int slot, int direction);
    void moveModule(int slot, int direction);

    // Parts drawer and part drags (PartsDrawer.cpp) -------------------------------------------------
    void openDrawer(int slot);
    void pickPart(int part, int slot);
    void drawPart(juce::Graphics&, int part, int slot, juce::Rectangle<float> r) const;
    void beginPartDrag(int part, juce::Point<int> point, juce::Point<float> grab);
    void continuePartDrag(juce::Point<int> point);
    void endPartDrag();
    void cancelPartDrag();
    void placeGhost();

    // LCD line and input routing ----------------------------------------------------------------
    void updateLcd();
    void lcdTouch(const vsface::LcdTarget& target, bool held);
    void lcdSay(const juce::String& message);
    void slotTouched(int slot);
    vsface::LcdTarget lcdFind(juce::Component* c) const;
    juce::String presetTags() const;
    juce::String routeLcdText(int route) const;
    juce::String presetName() const;
    // The normalised value of a target's parameter (0 without one).
    float lcdValueOf(const vsface::LcdTarget& target) const;
    void paintLcd(juce::Graphics&);
    void paintLcdArrow(juce::Graphics&, juce::Rectangle<float> r, bool pointsLeft, bool pressed);
    void setRoutingView(bool on);
    void openPresets();
    void openRoutes();
    // The LCD arrows' action: step the browser's list (or its categories) by delta.
    void stepPreset(int delta, bool byCategory);
    // After a preset or file load: clears the LCD target and rebuilds what changed.
    void presetLoaded();

    // Preset and pack files (EditorFiles.cpp) ------------------------------------------------------
    // Asks for a name and saves the rack as an own preset (asking again before replacing one).
    void savePresetDialog();
    // A file chooser for a preset file, loaded when one is chosen.
    void loadPresetFile();
    // A file chooser for a producer pack, installed when one is chosen.
    void addPackFile();
    void installPackFrom(const juce::File& file);
    // What shows a file chooser: (title, starting folder, patterns, answer). Empty: JUCE's
    // asynchronous native chooser. Tests put a function here that answers with a file of their own
    // (or none, for a cancelled chooser).
    using ChooserSeam = std::function<void(const juce::String&, const juce::File&, const juce::String&,
                                           std::function<void(const juce::File&)>)>;
    static ChooserSeam& chooserSeam();

    // The face as the preset browser sees it (EditorFiles.cpp).
    void browserSaveAs() override;
    void browserLoadFile() override;
    void browserAddPack() override;
    void browserSay(const juce::String& message) override;
    void browserPresetLoaded() override;
    void browserFocusPresetButton() override;
    void browserAnnounce(const juce::String& text, BrowserHost::Priority priority) override;

    // Members, in construction order ---------------------------------------------------------------
    VeltspireProcessor& processor;
    juce::var artJson;
    mutable std::map<juce::String, juce::Rectangle<float>> rectMemo;

    vsface::CapKnob inputKnob, outputKnob, voicesKnob, glideKnob, bendKnob, attackKnob, decayKnob, sustainKnob,
        releaseKnob, velKnob, seqStepsKnob, seqSwingKnob, seqGateKnob;

    vsface::Keys modeKeys, routingKeys, rateKeys, arpKeys;
    vsface::HitButton seqOnButton, seqLatchButton;
    qz::ButtonAttachment seqOnAttachment, seqLatchAttachment;
    std::array<vsface::HitButton, 16> stepGateButtons, stepAccentButtons, stepSlideButtons;
    std::vector<std::unique_ptr<qz::ButtonAttachment>> stepAttachments;
    Blank blank;
    std::array<juce::Slider, 16> faders;
    std::vector<std::unique_ptr<qz::SliderAttachment>> faderAttachments;
    std::array<std::unique_ptr<SlotView>, 12> slotViews;
    std::vector<PanelLit> panelLits;
    int shownSteps = -1;
    std::array<float, 16> shownPitch {};

    // Plate drags (EditorDrag.cpp).
    int draggedSlot = -1;
    bool overBin = false;
    juce::Point<float> grabOffset;
    int hoverTarget = -1;
    // Set by a drop that put its own message on the LCD, so that the release that made it does not
    // replace the message with the plate's.
    bool dropSaid = false;
    Veil dragVeil { *this, false };
    Veil zoomVeil { *this, true };
    int cableDragSource = -1;

    bool routingView = false;
    CableLayer cableLayer;
    RoutePanel routePanel;
    vsface::HitButton routesButton;
    int usedRoutes = -1;
    int zoomedSlot = -1;
    std::shared_ptr<juce::FileChooser> chooser; // the one chooser open, replaced by the next
    juce::String shownPresetName, shownTags;
    PartsDrawer partsDrawer { *this };
    // Part drags: the card, the ghost's design rectangle and where in the card it was taken.
    int draggedPart = -1;
    juce::Rectangle<float> ghostRect;
    juce::Point<float> ghostGrab;
    Ghost ghost { *this };
    std::vector<Placed> placed;
    std::vector<LcdFixed> lcdFixed;
    vsface::HitButton presetButton;
    PresetDrawer presetDrawer;
    vsface::HitButton prevPresetButton, nextPresetButton;

    vsface::LcdTarget lcdTarget, lcdSeen;
    bool lcdHeld = false;
    double lcdTouchTime = -100.0;
    float lcdSeenValue = 0.0f;
    juce::String lcdText;
    bool lcdShowsTarget = false;

    Overlay overlay { *this };
    // The mascot's state with its random generator (Yimble.h).
    vsface::Yimble yimble;
    // Per side, the feeler's pixels and angle as last painted, and the pixel scale they were painted at.
    std::array<juce::RectangleList<int>, 2> feelerPainted;
    std::array<float, 2> feelerPaintedAngle {};
    float feelerPhysical = 1.0f;
    double clock = 0.0;
    double lastTickMs = 0.0;
    // Whether the window was last found shown (not minimised), and when that was asked.
    bool windowShown = false;
    double windowAskedMs = -1.0e9;
    int animatorHz = 30;
    vsface::TimedCallback animator;

    // The face as the patching views see it (EditorPatching.cpp) --------------------------------
    float patchScale() const override;
    juce::Rectangle<int> patchDesignArea() const override;
    std::vector<KnobSpot> patchSpots() const override;
    bool patchJack(int source, juce::Point<float>& out) const override;
    juce::Rectangle<float> patchBay(int slot) const override;
    bool patchBayShown(int slot) const override;
    bool patchZoomed() const override;
    juce::Rectangle<float> patchLcdWindow() const override;
    const qz::Skin& patchSkin() const override;
    void patchSay(const juce::String& message) override;
    juce::String patchRouteText(int route) const override;
    void patchDragBegan(int source) override;
    void patchDragEnded() override;
    void patchKnobCables(int slot, int knob, const juce::String& text) override;
    bool patchRoutingView() const override;
    void patchSetRoutingView(bool on) override;
    void patchFocusRoutesButton() override;
    juce::Rectangle<float> patchDrawPanel(juce::Graphics& g, juce::Rectangle<float> area, float bezel, float keys,
                                          float unit) const override;
    CableLayer& patchLayer() override;
    RoutePanel& patchPanel() override;
    // The routing view's halves of setRoutingView, and Escape's closing of the socket card.
    void openPatching();
    void closePatching();
    void closeSocketCard();

private:
    void addKnob(vsface::CapKnob& knob, const juce::String& id, const juce::String& rectName, const juce::String& cap,
                 const juce::String& label, const juce::String& help);
    void addKeyRow(vsface::Keys& keys, const juce::String& id, const juce::String& group, const juce::String& label,
                   int radioGroup, const juce::StringArray& litNames, const juce::String& help);
    void addSwitch(vsface::HitButton& button, const juce::String& id, const juce::String& litName,
                   const juce::String& title, const juce::String& label, const juce::String& help);
    void addFader(int k);
    void addLamps();
    void endDragGestures();
    // Opens a chooser for one file; the answer (an empty file when none was chosen) comes only
    // while the editor lives.
    void openChooser(const juce::String& title, const juce::File& start, const juce::String& patterns,
                     std::function<void(const juce::File&)> chosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeltspireEditor)
};

// The time the LCD uses: the high-resolution millisecond counter in seconds.
double lcdNow();
