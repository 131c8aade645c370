#pragma once
#include "editor/PatchHost.h"
#include "editor/SocketCard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class VeltspireProcessor;

// The patch bay as a list: an LCD-styled panel at the left of the face with one row per route
// (source, destination, arrow keys, depth, clear, live meter), a close key and six soft keys.
class RoutePanel : public juce::Component
{
public:
    // A row's key or depth, which tells the panel when the keyboard focus comes to it or into it
    // (JUCE tells the panel itself only when the focus enters or leaves the whole list).
    template <class Base>
    class Reached : public Base
    {
    public:
        using Base::Base;
        void focusOfChildComponentChanged(juce::Component::FocusChangeType) override
        {
            if (this->hasKeyboardFocus(true) && onFocus)
                onFocus();
        }
        std::function<void()> onFocus;
    };
    using Key = Reached<juce::TextButton>;

    struct Row
    {
        juce::Label number;
        juce::Label source;
        juce::Label destination;
        Key sourcePrev { "<" };
        Key sourceNext { ">" };
        Key destinationPrev { "<" };
        Key destinationNext { ">" };
        Key clear { "Clear" };
        Reached<card::GestureSlider> depth;
        std::unique_ptr<qz::SliderAttachment> attachment;
        int shownSource = -9;
        int shownDestination = -9;
    };

    class Look : public juce::LookAndFeel_V4
    {
    public:
        explicit Look(RoutePanel& panel);
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                                  bool down) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawLabel(juce::Graphics&, juce::Label&) override;
        void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minPos,
                              float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
        juce::Label* createSliderTextBox(juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

        RoutePanel& panel;
    };

    RoutePanel(PatchHost& editor, VeltspireProcessor& processor);
    ~RoutePanel() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void resized() override;

    void openPanel();
    void closePanel(bool giveFocusBack);
    void refresh(bool force);
    void stepSource(int route, int direction);
    void stepDestination(int route, int direction);
    int keyRoute() const;

    // Geometry and scrolling (design pixels unless a rectangle, which is in panel pixels).
    void measureRows();
    float rowHeightOf(int r) const;
    int visibleFrom(int a) const;
    int rowsVisible() const;
    int maxFirst() const;
    float rowTop(int r) const;
    juce::Rectangle<float> rowRect(int r) const;
    juce::Rectangle<float> meterRect(int r) const;
    void layoutRows();
    void showRow(int r);
    // The LCD dot in design pixels: 2 snapped to whole device pixels.
    float lcdDot() const;
    float scale() const;
    // The route whose row, key or label is drawn lit.
    int litRoute() const;

    std::array<Row, 16> rows;
    juce::TextButton closeKey { "Close" };
    juce::TextButton topKey { "Close" };
    juce::TextButton sourceKey { "SRC" };
    juce::TextButton destinationKey { "DEST" };
    juce::TextButton depthKey { "DEPTH" };
    juce::TextButton clearKey { "CLEAR" };
    juce::TextButton pickKey { "PICK" };
    PatchHost& editor;
    VeltspireProcessor& processor;
    bool open = false;
    int dragRoute = -1;
    float dragStartY = 0.0f;
    float dragStartDepth = 0.0f;
    // The route last reached from the keyboard, or by a click on its row or its cable.
    int keyboardRoute = -1;
    // The key the panel gave the focus to on opening, until the focus moves on.
    juce::Component* ownFocus = nullptr;
    int first = 0;
    std::array<int, 16> lines {};
    std::unique_ptr<Look> look;

private:
    // Notes the route of the row the keyboard focus is in now, and scrolls it into view.
    void noteFocus();
    // Lets the rows' keys and depths tell the panel of the focus, or stops them.
    void hookFocus(bool on);
    void setFirst(int newFirst);
    juce::Rectangle<float> meterHitArea(int r) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoutePanel)
};

// The route list's pure geometry and the drawing pieces of its look.
namespace routelcd
{
constexpr float listTop = 70.0f;
constexpr float listHeight = 679.81f;

float rowHeight(int lines);
// Rows that fit from row a on (at least 1).
int visibleFrom(const std::array<int, 16>& lines, int a);
int maxFirst(const std::array<int, 16>& lines);
float rowTop(const std::array<int, 16>& lines, int first, int r);
// The first row after scrolling row r into view from `first`.
int firstShowing(const std::array<int, 16>& lines, int first, int r);
// The first row after one page down (+1) or up (-1).
int firstAfterPage(const std::array<int, 16>& lines, int first, int direction);
// The depth segments lit for a slider proportion 0..1: -4..+4 beyond the centre.
int depthSegments(double proportion);
// The meter's span for a route: the knob's own position b and the depth's reach and live value.
struct MeterSpan
{
    float base = 0.5f;
    float reach = 0.5f;
    float live = 0.5f;
};
MeterSpan meterSpan(float base, float depth, float sourceValue);

// The depth slider's text box, painted as LCD dots.
class ValueLabel : public juce::Label
{
public:
    ValueLabel();
    void paint(juce::Graphics&) override;
    juce::TextEditor* createEditorComponent() override;
    void textEditorTextChanged(juce::TextEditor&) override;

    std::function<bool()> lit;
    std::function<float()> scale;
};
} // namespace routelcd
