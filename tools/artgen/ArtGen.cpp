// The art generator: draws every piece of the face at @1x, @2x and @3x from vectors and writes the
// manifests, all from the one geometry table, into the folder given as the argument:
//   artgen <folder>
// The output is deterministic (same drawing, same fonts, same PNG encoder); resources/art/ holds
// its committed output.

#include "tools/artgen/Draw.h"
#include "tools/artgen/Geometry.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace
{
using namespace artgen;

// One piece of art: its name, where it lies in the coordinates its drawing uses, and the drawing.
// A piece with a sheet is cut from a larger drawing (the lit panel, a lit plate, the body with its
// eyes in a pose), made once per scale; its box is then its place on that sheet.
struct Job
{
    std::string name;
    Box box;
    std::function<void(juce::Graphics&)> draw;
    std::string sheet = {};
    Box sheetBox = {};
};

std::vector<Job> jobs()
{
    std::vector<Job> out;
    auto at = [](double w, double h) { return Box { 0, 0, w, h }; };

    const Box face = at(designWidth, designHeight);
    out.push_back({ "panel", face, [](auto& g) { drawPanel(g, false); } });
    const FrameRect* logo = findFrame("logo");
    const Box logoBox = at(logo->box.w, logo->box.h);
    out.push_back({ "logo", logoBox, [logoBox](auto& g) { drawPiece(g, "logo", logoBox); } });

    // The lit keys and lamps of the frame, each the panel's own pixels with that piece lit.
    for (const auto& f : frameRects())
        if (f.kind == Kind::key || f.kind == Kind::lamp)
        {
            out.push_back({ f.name, f.box, [](auto& g) { drawPanel(g, true); }, "litPanel", face });
        }

    // The mascot: the body, its eye poses (the body's own pixels in the eye rectangle), the feelers.
    const Box body = findFrame("yimble")->box;
    out.push_back({ "yimble", body, [](auto& g) { drawYimble(g, 0); } });
    const char* eyes[] = { "yimbleBlinkHalf", "yimbleBlinkClosed", "yimbleLookUp", "yimbleLookDown",
                           "yimbleLookLeft",  "yimbleLookRight" };
    for (int pose = 1; pose <= 6; ++pose)
        out.push_back({ eyes[pose - 1], findFrame(eyes[pose - 1])->box, [pose](auto& g) { drawYimble(g, pose); },
                        std::string("yimblePose") + eyes[pose - 1], body });
    for (bool right : { false, true })
    {
        const std::string side = right ? "R" : "L";
        out.push_back({ "feeler" + side, findFrame("feeler" + side)->box, [right](auto& g) { drawFeeler(g, right, false); } });
        out.push_back({ "feeler" + side + "Glow", findFrame("feeler" + side + "Glow")->box,
                        [right](auto& g) { drawFeeler(g, right, true); } });
    }

    // Plates, each with its lit in-lamp and lit keys cut from the plate drawn with that part lit.
    for (const auto& p : plates())
    {
        const Plate* plate = &p;
        out.push_back({ p.art, plateSize(p.size), [plate](auto& g) { drawPlate(g, *plate, false); } });
        for (const auto& part : p.parts)
            if (part.type == PlatePart::inLamp || part.type == PlatePart::key)
                out.push_back({ part.name, part.box, [plate](auto& g) { drawPlate(g, *plate, true); }, p.art + "Lit",
                                plateSize(p.size) });
    }

    for (const auto& piece : pieces())
    {
        const std::string name = piece.name;
        const Box box = at(piece.w, piece.h);
        if (name.rfind("cap", 0) == 0)
            out.push_back({ name, box, [name, box](auto& g) { drawCap(g, name, box); } });
        else
            out.push_back({ name, box, [name, box](auto& g) { drawPiece(g, name, box); } });
    }
    return out;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

// ------------------------------------------------------------------------------------------------
// The manifests.

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string rectJson(const Box& b)
{
    return "[" + num(b.x) + ", " + num(b.y) + ", " + num(b.w) + ", " + num(b.h) + "]";
}

// Writes `entries` (already formatted "key": value texts) as an object at the given indent.
std::string object(const std::vector<std::string>& entries, const std::string& indent)
{
    if (entries.empty())
        return "{}";
    std::string out = "{\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out += indent + "  " + entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    return out + indent + "}";
}

std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out + "]";
}

int familyOfSize(const std::string& size)
{
    return size == "Wide" ? 0 : size == "Narrow" ? 3 : size == "Effect" ? 4 : 2;
}

std::string artJson(const std::vector<Job>& all)
{
    std::vector<std::string> top;
    top.push_back("\"_comment\": " + list({ quote("The face's art: design units of the 1280 x 840 face."),
                                            quote("layout: the rectangles [x, y, w, h] of the frame's pieces."),
                                            quote("modules: per plate its parts (relative to the plate), caps, cap radius, family, size and the slots it fits."),
                                            quote("Written by tools/artgen with the PNG files; do not edit by hand.") }));
    top.push_back("\"design\": " + object({ "\"width\": " + num(designWidth), "\"height\": " + num(designHeight) }, "  "));

    std::vector<std::string> layout;
    for (const auto& f : frameRects())
        layout.push_back(quote(f.name) + ": " + rectJson(f.box));
    top.push_back("\"layout\": " + object(layout, "  "));

    const char* slotNames[12] = { "Source 1", "Source 2", "Source 3", "Shaper", "Filter 1", "Filter 2",
                                  "Mod 1",    "Mod 2",    "Mod 3",    "FX 1",   "FX 2",     "FX 3" };
    std::vector<std::string> slots;
    for (int i = 0; i < 12; ++i)
        slots.push_back(quote(slotKeys[i]) + ": "
                        + object({ "\"name\": " + quote(slotNames[i]), "\"family\": " + quote(familyWords[slotFamilies[i]]),
                                   "\"size\": " + quote(sizeWords[slotFamilies[i]]) },
                                 "    "));
    top.push_back("\"slots\": " + object(slots, "  "));

    std::vector<std::string> families;
    for (int f = 0; f < 5; ++f)
    {
        const Box s = plateSize(sizeWords[f]);
        families.push_back(quote(familyWords[f]) + ": "
                           + object({ "\"size\": " + quote(sizeWords[f]), "\"plate\": " + list({ num(s.w), num(s.h) }),
                                      "\"blank\": " + quote(std::string("moduleBlank") + sizeWords[f]),
                                      "\"missing\": " + quote(std::string("modulePartMissing") + sizeWords[f]) },
                                    "    "));
    }
    top.push_back("\"families\": " + object(families, "  "));

    std::vector<std::string> modules;
    for (const auto& p : plates())
    {
        std::vector<std::string> fits;
        for (int i = 0; i < 12; ++i)
        {
            const bool fitsSlot = (p.blank || p.missing) ? sizeWords[slotFamilies[i]] == p.size : slotFamilies[i] == p.family;
            if (fitsSlot)
                fits.push_back(quote(slotKeys[i]));
        }
        std::vector<std::string> parts;
        for (const auto& part : p.parts)
            parts.push_back(quote(part.name) + ": " + rectJson(part.box));
        std::string family;
        if (p.blank || p.missing)
        {
            // A blank or missing plate of the Standard size serves the shaper and the filters alike.
            family = p.size == "Standard" ? list({ quote(familyWords[1]), quote(familyWords[2]) })
                                          : quote(familyWords[familyOfSize(p.size)]);
        }
        else
            family = quote(familyWords[p.family]);
        modules.push_back(quote(p.art) + ": "
                          + object({ "\"family\": " + family, "\"size\": " + quote(p.size), "\"fits\": " + list(fits),
                                     "\"caps\": " + (p.caps.empty() ? std::string("null") : quote(p.caps)),
                                     "\"capRadius\": " + num(p.capRadius), "\"layout\": " + object(parts, "      ") },
                                   "    "));
    }
    top.push_back("\"modules\": " + object(modules, "  "));

    std::vector<std::string> piecesJson;
    for (const auto& j : all)
        piecesJson.push_back(quote(j.name) + ": " + list({ num(j.box.w), num(j.box.h) }));
    top.push_back("\"pieces\": " + object(piecesJson, "  "));

    const Box floor = drawerFloor(), bounds = drawerBounds();
    top.push_back("\"drawer\": " + object({ "\"bounds\": " + rectJson(bounds),
                                            "\"floor\": " + rectJson({ bounds.x + floor.x, bounds.y + floor.y, floor.w, floor.h }) },
                                          "  "));
    return object(top, "") + "\n";
}

std::string charsetJson()
{
    std::set<juce::juce_wchar> chars;
    std::vector<std::string> labels;
    for (const auto& t : texts())
    {
        labels.push_back(quote(t));
        const juce::String s = juce::String::fromUTF8(t.c_str());
        for (auto c : s)
            chars.insert(c);
    }
    juce::String all;
    for (auto c : chars)
        all += juce::String::charToString(c);
    std::vector<std::string> top;
    top.push_back("\"_comment\": " + list({ quote("The characters and texts the art's labels are set in, for redrawing the art."),
                                            quote("Written by tools/artgen; nothing in the program reads it.") }));
    top.push_back("\"fonts\": " + object({ "\"bold\": \"DejaVu Sans Bold\"", "\"plain\": \"DejaVu Sans\"" }, "  "));
    top.push_back("\"order\": " + quote(all.toStdString()));
    top.push_back("\"labels\": " + object({ "\"texts\": " + list(labels) }, "  "));
    return object(top, "") + "\n";
}

const char* const commonJson = R"({
  "_comment": [
    "Defaults of the UI kit, the oldest manifest layer; art.json, the newer layer, overrides key by key.",
    "frames.<art>: number of frames in the art's horizontal filmstrip.",
    "glyphs.order: the characters of the glyph sheet in sheet order.",
    "knob.startDegrees, knob.endDegrees: rotary range of an art knob."
  ],
  "frames": {
    "toggle": 2,
    "button": 2,
    "lamp": 3,
    "selector": 3
  },
  "glyphs": {
    "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"
  },
  "knob": {
    "startDegrees": -150,
    "endDegrees": 150
  }
}
)";

bool writeText(const juce::File& file, const std::string& text)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && out.write(text.data(), text.size());
}
} // namespace

// A look at the art as it comes together: the panel with a plate in every bay, its caps, the
// mascot and the logo, drawn at one scale into one PNG file (the whole face, or a part of it):
//   artgen --preview <file> <scale> [x y w h]
int preview(const juce::File& file, int scale, Box area)
{
    juce::Image image(juce::Image::ARGB, (int) area.w * scale, (int) area.h * scale, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::translation((float) -area.x, (float) -area.y).scaled((float) scale));
    drawPanel(g, std::getenv("ARTGEN_LIT") != nullptr);
    const char* arts[12] = { "moduleGrubwell", "moduleTwangery", "moduleMothpane", "moduleKettlebane",
                             "moduleSlurridge", "moduleSogbottom", "moduleTickleback", "moduleDicemold",
                             "moduleStoophop", "moduleWobblejar", "moduleDripple", "moduleBlankEffect" };
    for (int i = 0; i < 12; ++i)
        for (const auto& p : plates())
            if (p.art == arts[i])
            {
                const Box slot = findFrame(slotKeys[i])->box;
                juce::Graphics::ScopedSaveState state(g);
                g.addTransform(juce::AffineTransform::translation((float) slot.x, (float) slot.y));
                drawPlate(g, p, false);
                for (const auto& part : p.parts)
                    if (part.type == PlatePart::knob)
                    {
                        const double r = p.capRadius;
                        drawCap(g, p.caps, { part.box.cx() - r, part.box.cy() - r, 2 * r, 2 * r });
                    }
            }
    for (const auto& f : frameRects())
        if (f.kind == Kind::knob)
            drawCap(g, f.cap, f.box);
    drawYimble(g, 0);
    drawFeeler(g, false, false);
    drawFeeler(g, true, false);
    {
        juce::Graphics::ScopedSaveState state(g);
        const Box logo = findFrame("logo")->box;
        g.addTransform(juce::AffineTransform::translation((float) logo.x, (float) logo.y));
        drawPiece(g, "logo", { 0, 0, logo.w, logo.h });
    }
    return writePng(image, file) ? 0 : 1;
}

// The smaller pieces, or all the plates, side by side on a grey ground, each drawn at one scale:
//   artgen --sheet <file> <scale>
//   artgen --plates <file> <scale>
int sheet(const juce::File& file, int scale, bool plates)
{
    const auto all = jobs();
    const int width = 1400;
    juce::Image image(juce::Image::ARGB, width * scale, 1100 * scale, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff555049));
    g.addTransform(juce::AffineTransform::scale((float) scale));
    double x = 10, y = 10, rowHeight = 0;
    for (const auto& job : all)
    {
        const bool plate = job.name.rfind("module", 0) == 0 && job.sheet.empty();
        const bool small = job.sheet.empty() && job.box.w < 300 && job.name.rfind("module", 0) != 0 && job.name != "panel";
        const bool eye = job.name.rfind("yimble", 0) == 0 && job.name != "yimble";
        if (plates != plate || (!plates && !small && !eye && job.name != "drawerBox"))
            continue;
        if (x + job.box.w > width)
        {
            x = 10;
            y += rowHeight + 10;
            rowHeight = 0;
        }
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(juce::Rectangle<int>((int) x, (int) y, (int) job.box.w, (int) job.box.h));
        g.addTransform(juce::AffineTransform::translation((float) (x - job.box.x), (float) (y - job.box.y)));
        job.draw(g);
        x += job.box.w + 10;
        rowHeight = std::max(rowHeight, job.box.h);
    }
    return writePng(image, file) ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && (std::string(argv[1]) == "--sheet" || std::string(argv[1]) == "--plates") && loadFonts())
        return sheet(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]), std::atoi(argv[3]),
                     std::string(argv[1]) == "--plates");
    if ((argc == 4 || argc == 8) && std::string(argv[1]) == "--preview" && loadFonts())
    {
        Box area { 0, 0, designWidth, designHeight };
        if (argc == 8)
            area = { std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7]) };
        return preview(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]), std::atoi(argv[3]), area);
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: artgen <folder>\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "artgen: cannot make %s\n", argv[1]);
        return 1;
    }
    if (!artgen::loadFonts())
    {
        std::fprintf(stderr, "artgen: the DejaVu fonts are missing (scripts/setup.sh installs them)\n");
        return 1;
    }

    const auto all = jobs();
    auto render = [](const Box& box, int scale, const std::function<void(juce::Graphics&)>& draw) {
        juce::Image image(juce::Image::ARGB, (int) box.w * scale, (int) box.h * scale, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::translation((float) -box.x, (float) -box.y).scaled((float) scale));
        draw(g);
        return image;
    };
    std::map<std::string, juce::Image> sheets;
    for (const auto& job : all)
        for (int scale = 1; scale <= 3; ++scale)
        {
            juce::Image image;
            if (job.sheet.empty())
                image = render(job.box, scale, job.draw);
            else
            {
                const std::string key = job.sheet + "@" + std::to_string(scale);
                if (sheets.count(key) == 0)
                    sheets[key] = render(job.sheetBox, scale, job.draw);
                const juce::Rectangle<int> cut((int) (job.box.x - job.sheetBox.x) * scale, (int) (job.box.y - job.sheetBox.y) * scale,
                                               (int) job.box.w * scale, (int) job.box.h * scale);
                image = sheets[key].getClippedImage(cut).createCopy();
            }
            const auto file = folder.getChildFile(job.name + "@" + std::to_string(scale) + "x.png");
            if (!writePng(image, file))
            {
                std::fprintf(stderr, "artgen: cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
        }

    if (!writeText(folder.getChildFile("art.json"), artJson(all)) || !writeText(folder.getChildFile("charset.json"), charsetJson())
        || !writeText(folder.getChildFile("common.json"), commonJson))
    {
        std::fprintf(stderr, "artgen: cannot write the manifests\n");
        return 1;
    }
    std::printf("artgen: %d pieces, %d files\n", (int) all.size(), (int) all.size() * 3 + 3);
    return 0;
}
