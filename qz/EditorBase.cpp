/*
 * Fits a fixed design size into the bounds the editor gets, and places and paints from that fit.
 * designAreaFor and uiScaleFor do the geometry; place turns design coordinates from the skin's
 * manifest into editor pixels. A resize stores the scale in the skin, which the badge and the
 * look-and-feel also point to, places the badge and ends in layoutContent. Painting repeats the
 * same geometry, with panel art where it decodes and a drawn title strip where it does not. The
 * constructor sets no size: setDefaultSize does, and it runs the layout at once, so a subclass
 * calls it after creating its children.
 */
#include "qz/EditorBase.h"
#include <cmath>

#ifndef MURK_VERSION_STRING
#define MURK_VERSION_STRING "0.1.3"
#endif
#ifndef MURK_MAKER_URL
#define MURK_MAKER_URL "https://pellmoss-audio.example"
#endif

namespace qz
{

namespace
{
const char* const productName = "Murkhollow";
const char* const makerName = "Pellmoss Audio";
const char* const versionText = MURK_VERSION_STRING;

// The maker's web address as a host name; the link opens it as a secure page.
juce::String makerHost()
{
    const juce::String address(MURK_MAKER_URL);
    // Only the domain is kept, so a path in the address is dropped. If no domain can be read, the
    // whole address is used and the link button still has a text.
    const auto host = juce::URL(address).getDomain();
    return host.isNotEmpty() ? host : address;
}
} // namespace

const juce::Identifier& qzControlParameterIndex()
{
    // Built on first use, so other static objects may ask for it during start-up. Controls must
    // store their index under this same key, or getControlParameterIndex does not find it.
    static const juce::Identifier id("qzControlParameterIndex");
    return id;
}

juce::Rectangle<int> designAreaFor(juce::Rectangle<int> bounds, int designWidth, int designHeight)
{
    if (designWidth <= 0 || designHeight <= 0)
        return bounds;
    // The smaller ratio wins, so the whole design fits and the spare room is split between two
    // sides. Bounds of 1000 x 600 with a design of 800 x 400 give min(1.5, 1.25) = 1.25, an area
    // of 1000 x 500 at y = 300 - 250 = 50.
    const double k = juce::jmin(static_cast<double>(bounds.getHeight()) / designHeight,
                                static_cast<double>(bounds.getWidth()) / designWidth);
    const int width = juce::roundToInt(designWidth * k);
    const int height = juce::roundToInt(designHeight * k);
    return { bounds.getX() + bounds.getWidth() / 2 - width / 2, bounds.getY() + bounds.getHeight() / 2 - height / 2,
             width, height };
}

float uiScaleFor(int width, int height, int designWidth, int designHeight)
{
    if (designWidth <= 0)
        return 1.0f;
    if (designHeight <= 0)
        return static_cast<float>(width) / static_cast<float>(designWidth);
    // Measured from the rounded width of the design area, so the scale agrees with the pixels in
    // use and not with the exact ratio.
    return static_cast<float>(designAreaFor({ 0, 0, width, height }, designWidth, designHeight).getWidth())
           / static_cast<float>(designWidth);
}

// ---------------------------------------------------------------------------------------------
// Logo badge

EditorBase::LogoBadge::LogoBadge(const juce::String& name) : juce::Button(name) {}

void EditorBase::LogoBadge::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (skin == nullptr || skin->store == nullptr)
        return;
    const auto* logo = skin->store->find("logo");
    if (logo == nullptr)
        return;
    auto r = getLocalBounds().toFloat();
    if (down)
    {
        // A pressed badge shrinks by 4% of its width on each side: at 50 pixels wide, d is 2 and
        // 46 remain. The height loses the same amount, so a very flat badge is stopped at zero.
        const float d = 0.04f * r.getWidth();
        r = { r.getX() + d, r.getY() + d, juce::jmax(0.0f, r.getWidth() - 2.0f * d),
              juce::jmax(0.0f, r.getHeight() - 2.0f * d) };
    }
    if (!r.isEmpty())
        logo->draw(g, r, skin->pixelScale(g), juce::RectanglePlacement::stretchToFit);
    if (highlighted && !down)
    {
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.fillEllipse(r);
    }
    if (hasKeyboardFocus(false))
    {
        g.setColour(colours::accent);
        // The inset of 1 leaves room for the outer half of the 1.5 wide stroke, which the badge's
        // bounds would otherwise clip.
        g.drawEllipse(r.reduced(1.0f), 1.5f);
    }
}

// ---------------------------------------------------------------------------------------------
// About panel

EditorBase::AboutPanel::AboutPanel()
{
    setOpaque(true);
    setLookAndFeel(&lookAndFeel);

    titleLabel.setText(productName, juce::dontSendNotification);
    titleLabel.setFont(LookAndFeel::titleFont(26.0f));
    titleLabel.setColour(juce::Label::textColourId, colours::text);
    versionLabel.setText(juce::String("Version ") + versionText, juce::dontSendNotification);
    versionLabel.setFont(LookAndFeel::bodyFont(13.0f));
    versionLabel.setColour(juce::Label::textColourId, colours::textDim);
    makerLabel.setText(juce::String("Free, from ") + makerName + ".", juce::dontSendNotification);
    makerLabel.setFont(LookAndFeel::bodyFont(14.0f));
    makerLabel.setColour(juce::Label::textColourId, colours::textDim);
    for (auto* label : { &titleLabel, &versionLabel, &makerLabel })
    {
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(*label);
    }

    const auto host = makerHost();
    linkButton.setButtonText(host);
    linkButton.setTitle("Open " + host);
    // The host is captured by value because the constructor's local is gone by the time of a
    // click.
    linkButton.onClick = [host] { juce::URL("https://" + host).launchInDefaultBrowser(); };
    closeButton.setButtonText("Close");
    // Closing only hides the panel; logoClicked shows the same one again.
    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(linkButton);
    addAndMakeVisible(closeButton);
}

EditorBase::AboutPanel::~AboutPanel()
{
    // The look-and-feel is a member and goes before the Component base, which must not still refer
    // to it then.
    setLookAndFeel(nullptr);
}

void EditorBase::AboutPanel::paint(juce::Graphics& g)
{
    g.fillAll(colours::background);
    g.setColour(colours::accentSoft);
    g.fillRect(0, 0, getWidth(), juce::jmin(3, getHeight()));
    drawAsioNotice(g, getLocalBounds(), colours::textDim);
}

void EditorBase::AboutPanel::resized()
{
    // A column of at most 300, with 12 free on either side in a narrow editor. The block is 166
    // high, the last row's offset 138 plus its height 28, so a new row must change that number
    // too. In 800 x 400 it starts at (250, 117).
    const int c = juce::jmin(300, getWidth() - 24);
    const int left = (getWidth() - c) / 2;
    const int top = (getHeight() - 166) / 2;
    titleLabel.setBounds(left, top, c, 38);
    versionLabel.setBounds(left, top + 38, c, 28);
    makerLabel.setBounds(left, top + 66, c, 28);
    linkButton.setBounds(left, top + 106, c, 28);
    closeButton.setBounds(left, top + 138, c, 28);
}

// ---------------------------------------------------------------------------------------------
// Editor base

EditorBase::EditorBase(juce::AudioProcessor& p, const ArtSource& source, int width, int height)
    : juce::AudioProcessorEditor(p),
      skin(artCache->forSource(source).makeSkin()),
      logoBadge(makerName),
      designWidth(width),
      designHeight(height)
{
    lookAndFeel.skin = &skin;
    // Set on the editor, so children without a look-and-feel of their own inherit it.
    setLookAndFeel(&lookAndFeel);
    logoBadge.skin = &skin;
    logoBadge.setTitle(makerName);
    logoBadge.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    logoBadge.onClick = [this] { logoClicked(); };
    // Added hidden: resized shows the badge once it finds logo art in the store.
    addChildComponent(logoBadge);
    setOpaque(true);
}

EditorBase::EditorBase(juce::AudioProcessor& p, int width, int height)
    : EditorBase(p, ArtSource {}, width, height)
{
}

EditorBase::~EditorBase()
{
    // lookAndFeel is declared after logoBadge and is destroyed before it, so the editor lets go of
    // it first.
    setLookAndFeel(nullptr);
}

void EditorBase::visibilityChanged() {}
// HostKeys needs both arrivals and departures of the focus to notice a lost window focus, so an
// override must call this too.
void EditorBase::focusOfChildComponentChanged(FocusChangeType) { hostKeys.focusChanged(); }
void EditorBase::layoutContent(juce::Rectangle<int>) {}
void EditorBase::artReleased() {}
// Without an override, a timer started on the editor ticks once and stops. HostKeys runs on a
// timer of its own.
void EditorBase::timerCallback() { stopTimer(); }

float EditorBase::openingScaleForRoom(float roomWidth, float roomHeight, int w, int h)
{
    if (w <= 0 || h <= 0)
        return 1.0f;
    if (roomWidth <= 0.0f || roomHeight <= 0.0f)
        return 1.5f;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // First choice: up to 1.5 within 70% of the room's height and 90% of its width. A design of
    // 1000 x 700 in a room of 1366 x 768 gives 0.77 here, so the next step decides.
    const float a = juce::jmin(0.7f * roomHeight / fh, 0.9f * roomWidth / fw);
    if (a >= 1.0f)
        return juce::jmin(a, 1.5f);
    // Below full size, 90% of the height may be used, but only to reach 1.0, not to exceed it. The
    // same example gives 691.2 / 700 = 0.987, which is returned as it is.
    const float b = juce::jmin(0.9f * roomHeight / fh, 0.9f * roomWidth / fw);
    if (b >= 1.0f)
        return 1.0f;
    // The floor matches the minimum in setDefaultSize, so the opening size does not fall below the
    // resize limit.
    return b > 0.6f ? b : 0.6f;
}

float EditorBase::openingScale(int w, int h)
{
    if (w <= 0 || h <= 0)
        return 1.0f;
    float roomWidth = 0.0f, roomHeight = 0.0f;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* primary = displays.getPrimaryDisplay())
    {
        if (primary->userArea.getWidth() > 0 && primary->userArea.getHeight() > 0)
        {
            roomWidth = static_cast<float>(primary->userArea.getWidth());
            roomHeight = static_cast<float>(primary->userArea.getHeight());
        }
    }
    if (const auto* underMouse = displays.getDisplayForPoint(juce::Desktop::getMousePosition()))
    {
        const float mw = static_cast<float>(underMouse->userArea.getWidth());
        const float mh = static_cast<float>(underMouse->userArea.getHeight());
        if (mw > 0.0f && mh > 0.0f)
        {
            // The host may open the window on either display, so each dimension takes the smaller
            // value. Displays of 1920 x 1080 and 1080 x 1920 give a room of 1080 x 1080, which is
            // neither of them.
            roomWidth = roomWidth > 0.0f ? juce::jmin(roomWidth, mw) : mw;
            roomHeight = roomHeight > 0.0f ? juce::jmin(roomHeight, mh) : mh;
        }
    }
    return openingScaleForRoom(roomWidth, roomHeight, w, h);
}

void EditorBase::setDefaultSize()
{
    setResizable(true, true);
    setResizeLimits(static_cast<int>(std::lrint(0.6 * designWidth)), static_cast<int>(std::lrint(0.6 * designHeight)),
                    6000, 6000);
    const float s0 = (designWidth >= 1 && designHeight >= 1) ? openingScale(designWidth, designHeight) : 1.0f;
    setSize(juce::roundToInt(static_cast<float>(designWidth) * s0), juce::roundToInt(static_cast<float>(designHeight) * s0));
}

juce::Rectangle<int> EditorBase::getDesignArea() const
{
    return designAreaFor(getLocalBounds(), designWidth, designHeight);
}

float EditorBase::getUiScale() const
{
    return uiScaleFor(getWidth(), getHeight(), designWidth, designHeight);
}

float EditorBase::placementScale() const
{
    // Without a full design size the design area is the whole editor, and coordinates count as
    // plain pixels. getUiScale differs here: with only a width it still returns the width ratio.
    return (designWidth > 0 && designHeight > 0) ? getUiScale() : 1.0f;
}

juce::Rectangle<int> EditorBase::place(const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto r = skin.manifest.rect(name, fallback);
    const auto da = getDesignArea();
    const float s = placementScale();
    // Manifest and fallback rectangles are both in design units. At scale 1.25 with the area at
    // (0, 50), a rectangle (12, 32, 100, 20) becomes (15, 90, 125, 25).
    return { da.getX() + juce::roundToInt(r.getX() * s), da.getY() + juce::roundToInt(r.getY() * s),
             juce::roundToInt(r.getWidth() * s), juce::roundToInt(r.getHeight() * s) };
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    // With panel art the content starts at 30 by default. Without it the drawn title strip takes
    // those 30 and a margin of 12 follows, so an 800 x 400 design has content from y = 42 to 388.
    if (skin.panel != nullptr || skin.manifest.hasRect("content"))
        return place("content", { 12.0f, 30.0f, static_cast<float>(designWidth - 24), static_cast<float>(designHeight - 42) });
    const auto da = getDesignArea();
    const float s = placementScale();
    const int p12 = juce::roundToInt(12.0f * s);
    const int p30 = juce::roundToInt(30.0f * s);
    return { da.getX() + p12, da.getY() + p30 + p12, juce::jmax(0, da.getWidth() - 2 * p12),
             juce::jmax(0, juce::jmax(0, da.getHeight() - p30) - 2 * p12) };
}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // The manifest's place for the logo belongs to the panel art, so it counts only when there is
    // a panel.
    if (skin.panel != nullptr && skin.manifest.hasRect("logo"))
        return place("logo", {});
    const auto da = getDesignArea();
    if (designWidth <= 0 || designHeight <= 0)
        return { da.getX() + designWidth - 36, da.getY() + 3, 24, 24 };
    const float s = getUiScale();
    const int side = juce::roundToInt(24.0f * s);
    // A square of 24 placed 12 from the right edge and centred in the title strip of 30, with 3
    // above and below.
    return { da.getX() + juce::roundToInt(static_cast<float>(designWidth - 36) * s), da.getY() + juce::roundToInt(3.0f * s),
             side, side };
}

void EditorBase::resized()
{
    // Updated before layoutContent, so that content reading the skin while it is laid out sees the
    // new scale.
    skin.scale = placementScale();
    if (aboutPanel != nullptr)
        aboutPanel->setBounds(getLocalBounds());
    if (skin.store != nullptr && skin.store->find("logo") != nullptr)
    {
        logoBadge.setVisible(true);
        logoBadge.setBounds(logoBounds());
    }
    else
    {
        logoBadge.setVisible(false);
    }
    layoutContent(getContentArea());
}

void EditorBase::paint(juce::Graphics& g)
{
    const auto da = getDesignArea();
    // An opaque panel over the whole editor hides the background and the backdrop.
    const bool panelCoversAll = skin.panel != nullptr && !da.isEmpty() && da == getLocalBounds()
                                && skin.panel->forScale(skin.pixelScale(g)).isValid()
                                && !skin.panel->forScale(skin.pixelScale(g)).hasAlphaChannel();
    // The editor is declared opaque, so each pixel must be painted here unless the panel does it.
    // A panel with alpha, or a margin around the design area, needs this fill.
    if (!panelCoversAll)
        g.fillAll(colours::background);

    if (skin.panel != nullptr)
    {
        const float px = skin.pixelScale(g);
        // Panel data that does not decode leaves the face to the vector title strip below.
        if (da.isEmpty() || skin.panel->forScale(px).isValid())
        {
            if (!panelCoversAll)
                paintBackdrop(g);
            if (!da.isEmpty())
            {
                skin.panel->fill(g, da, px);
                if (skin.lettering != nullptr)
                    skin.lettering->draw(g, da.toFloat(), px, juce::RectanglePlacement::stretchToFit);
            }
            return;
        }
    }

    const float s = placementScale();
    const int strip = juce::jlimit(0, da.getHeight(), juce::roundToInt(30.0f * s));
    const int pad = juce::roundToInt(12.0f * s);
    juce::Rectangle<int> textArea { da.getX() + pad, da.getY(), juce::jmax(0, da.getWidth() - 2 * pad), strip };

    g.setColour(colours::text);
    g.setFont(LookAndFeel::titleFont(16.0f * s));
    g.drawText(productName, textArea, juce::Justification::centredLeft, true);

    if (logoBadge.isVisible())
    {
        const int right = logoBadge.getX() - juce::roundToInt(6.0f * s);
        // The version text ends 6 units before the badge, and so does the line below. Taking the
        // smaller left edge keeps the width from going negative when the badge is far to the left.
        const int left = juce::jmin(textArea.getX(), right);
        textArea = textArea.withLeft(left).withRight(right);
    }

    g.setColour(colours::textDim);
    g.setFont(LookAndFeel::bodyFont(12.0f * s));
    g.drawText(juce::String("v") + versionText, textArea, juce::Justification::centredRight, true);

    g.setColour(colours::outline);
    g.drawHorizontalLine(da.getY() + strip, static_cast<float>(textArea.getX()), static_cast<float>(textArea.getRight()));
}

void EditorBase::paintBackdrop(juce::Graphics& g)
{
    if (skin.store == nullptr)
        return;
    const auto* backdrop = skin.store->find("backdrop");
    if (backdrop == nullptr)
        return;
    const auto& image = backdrop->forScale(skin.pixelScale(g));
    if (!image.isValid())
        return;

    g.setTiledImageFill(image, 0, 0, 1.0f);
    g.fillAll();

    const auto bounds = getLocalBounds().toFloat();
    const auto da = getDesignArea().toFloat();
    const float inner = std::hypot(da.getWidth(), da.getHeight()) / 2.0f;
    const float outer = std::hypot(bounds.getWidth(), bounds.getHeight()) / 2.0f;
    // The vignette is drawn only if the editor's half diagonal exceeds the design area's by more
    // than 2%. A 1000 x 500 area in 1000 x 600 gives 559 and 583, so it is drawn.
    if (inner * 1.02f < outer)
    {
        const auto centre = bounds.getCentre();
        juce::ColourGradient vignette(juce::Colours::transparentBlack, centre, juce::Colour(0x4d000000),
                                      centre.translated(outer, 0.0f), true);
        // Clear up to the design area's corners, then darkening towards the editor's. The limits
        // keep this stop apart from the two end colours, even for an empty design area where inner
        // is 0.
        vignette.addColour(juce::jlimit(0.001, 0.999, static_cast<double>(inner / outer)), juce::Colours::transparentBlack);
        g.setGradientFill(vignette);
        g.fillAll();
    }
}

void EditorBase::releaseArtMemory()
{
    if (skin.store != nullptr)
        skin.store->releaseDecoded();
    // Called after the store has dropped its decoded images, so a subclass can release what it
    // holds as well.
    artReleased();
    if (isShowing())
        repaint();
}

void EditorBase::logoClicked()
{
    if (aboutPanel == nullptr)
    {
        aboutPanel = std::make_unique<AboutPanel>();
        addChildComponent(*aboutPanel);
    }
    // A panel just created has missed earlier resizes, so it gets its bounds here.
    aboutPanel->setBounds(getLocalBounds());
    aboutPanel->setVisible(true);
    // Must follow setVisible, since JUCE gives the keyboard focus only to a component that is
    // showing.
    aboutPanel->toFront(true);
}

int EditorBase::getControlParameterIndex(juce::Component& component)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return -1;
    // The component asked about may be a part inside a control, so the search climbs and the
    // nearest index wins. A text box inside a slider that holds 7 yields 7; the editor itself is
    // not searched.
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        if (c->getProperties().contains(qzControlParameterIndex()))
            return static_cast<int>(c->getProperties()[qzControlParameterIndex()]);
    return -1;
}

} // namespace qz
