#pragma once
#include <string>
#include <vector>

// The one geometry table of the face's art: every layout rectangle of the frame and every part of
// every plate, in design units (the face is 1280 x 840). The drawing and the manifest are both made
// from it, so the pixels and the rectangles cannot drift apart.

namespace artgen
{
struct Box
{
    double x = 0, y = 0, w = 0, h = 0;

    double right() const { return x + w; }
    double bottom() const { return y + h; }
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
    bool intersects(const Box& o) const
    {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool contains(const Box& o) const
    {
        return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }
};

constexpr int designWidth = 1280;
constexpr int designHeight = 840;

// What a frame rectangle is, for the drawing.
enum class Kind
{
    slot,      // a bay
    knob,      // cap of a frame knob (the cap art is drawn by the knob)
    key,       // a lit key: unlit on the panel, lit as its own piece
    lamp,      // a step lamp
    fader,     // a step fader cap at its middle position
    travel,    // the slot a step fader cap slides in
    jack,      // a source jack
    socket,    // a frame socket
    lcd,       // the LCD window
    lcdText,   // the LCD's text area
    button,    // the preset button (drawn by the face itself)
    mascot,    // the yimble's pieces (drawn by the face over the panel)
    logo,
    panel,
};

struct FrameRect
{
    std::string name;
    Box box;
    Kind kind;
    std::string caption; // engraved label (knobs, keys, jacks, sockets)
    std::string cap;     // cap art of a knob
};

// One part of a plate, relative to the plate's top-left.
struct PlatePart
{
    enum Type
    {
        in,     // the in-switch (clickable area)
        inLamp, // the lamp of the in-switch (lit as its own piece)
        zoom,
        knob,   // cap area of a knob
        key,    // one lit key of a label knob
        jack,   // a modulator's output jack
    };

    std::string name;
    Box box;
    Type type;
    std::string caption;
};

struct Plate
{
    std::string art;      // "moduleGrubwell", "moduleBlankWide", ...
    std::string title;    // engraved title ("" for blank plates)
    std::string subtitle; // the display name under the title
    int family = 0;       // 0 sources .. 4 effects
    std::string size;     // "Wide", "Standard", "Narrow", "Effect"
    std::string caps;     // "" for no caps (blank and missing-part plates)
    double capRadius = 0;
    bool blank = false;
    bool missing = false;
    std::vector<PlatePart> parts;

    // An engraved header over a row of keys.
    struct Header
    {
        std::string text;
        Box box;
    };
    std::vector<Header> headers;
};

const std::vector<FrameRect>& frameRects();
const FrameRect* findFrame(const std::string& name);
const std::vector<Plate>& plates();

// The plate size of a size word.
Box plateSize(const std::string& sizeWord);

// Slot layout keys in slot order and the family of each slot.
extern const char* const slotKeys[12];
extern const int slotFamilies[12];
extern const char* const familyWords[5];
extern const char* const sizeWords[5];

// Other pieces: art name -> design size.
struct Piece
{
    std::string name;
    double w, h;
};
const std::vector<Piece>& pieces();

// The drawer's card floor inside the drawer box, relative to the box.
Box drawerFloor();
Box drawerBounds();

std::string camel(const std::string& text);
} // namespace artgen
