/*
 * Builds the synthesizer's face, binds its controls to the processor's parameters and takes it all
 * down again. The add helpers fill shared tables as they set up controls: placed ties a component
 * to the name of its art rectangle, lcdFixed ties it to a parameter id and a label, and panelLits
 * ties a lamp to a test of the current state. The constructor loads the art description first,
 * then adds the controls, the lamps and the layers above them, and starts the timer once they
 * exist. The destructor silences the timer and any open dialog, then closes unfinished gestures
 * while the child components are still alive.
 */
#include "editor/PluginEditor.h"

#include "QZArt.h"
#include "browser/LcdDialog.h"
#include "editor/SlotView.h"
#include "processor/PluginProcessor.h"
#include "qz/EmbeddedArt.h"

using ButtonAttachment = qz::ButtonAttachment;
using SliderAttachment = qz::SliderAttachment;

namespace
{
// Gives a void var when the resource is missing or empty, and also when the text does not parse.
juce::var parseArtJson()
{
    int size = 0;
    const char* data = QZArt::getNamedResource("art_json", size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::JSON::parse(juce::String::fromUTF8(data, size));
}

// Puts the step number in place of the marker, so one pattern serves all sixteen steps: with k = 3
// the gate label reads STEP 3 GATE.
juce::String stepText(const char* pattern, int k)
{
    return juce::String(pattern).replace("<k>", juce::String(k));
}
} // namespace

// Seconds on JUCE's high-resolution counter, not the time of day, so readings are useful for the
// difference between them.
double lcdNow()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The face keeps a reference to the processor and ties its controls to p.apvts, so the processor
// must outlive it. Members are constructed in the order the class declares them, whatever the
// order of this list. The animator only receives its callback here; it is started near the end of
// the body.
VeltspireEditor::VeltspireEditor(VeltspireProcessor& p)
    : qz::EditorBase(p, qz::embeddedArtSource(), designWidth, designHeight),
      processor(p),
      inputKnob(p.apvts, "input", "Input"),
      outputKnob(p.apvts, "output", "Output"),
      voicesKnob(p.apvts, "voices", "Voices"),
      glideKnob(p.apvts, "glide", "Glide"),
      bendKnob(p.apvts, "bend", "Bend range"),
      attackKnob(p.apvts, "amp_a", "Amp attack"),
      decayKnob(p.apvts, "amp_d", "Amp decay"),
      sustainKnob(p.apvts, "amp_s", "Amp sustain"),
      releaseKnob(p.apvts, "amp_r", "Amp release"),
      velKnob(p.apvts, "amp_vel", "Amp velocity"),
      seqStepsKnob(p.apvts, "seq_steps", "Sequencer steps"),
      seqSwingKnob(p.apvts, "seq_swing", "Sequencer swing"),
      seqGateKnob(p.apvts, "seq_gate", "Sequencer gate"),
      seqOnAttachment(p.apvts, "seq_on", seqOnButton),
      seqLatchAttachment(p.apvts, "seq_latch", seqLatchButton),
      cableLayer(*this, p),
      routePanel(*this, p),
      presetDrawer(*this, *this, p),
      animator([this] { tick(); })
{
    artJson = parseArtJson();

    // The id must be the one the knob was constructed with above, because addKnob looks up the
    // double-click default by it. The names after it are the art rectangle, the cap and the label.
    addKnob(inputKnob, "input", "knobInput", "capVoice", "INPUT",
            "Level into the rack's chain: how hard the sources hit the shaper and the filters. Not loudness matched.");
    addKnob(outputKnob, "output", "knobOutput", "capVoice", "OUTPUT", "The rack's output level. The bottom is silence.");
    addKnob(voicesKnob, "voices", "knobVoices", "capVoice", "VOICES", "How many notes can sound at once in Poly.");
    addKnob(glideKnob, "glide", "knobGlide", "capVoice", "GLIDE", "Time to slide from one note to the next. 0 is off.");
    addKnob(bendKnob, "bend", "knobBend", "capVoice", "BEND", "How far the pitch wheel bends, in semitones.");
    addKnob(attackKnob, "amp_a", "knobAttack", "capAmp", "ATTACK", "Amp envelope: time to full level.");
    addKnob(decayKnob, "amp_d", "knobDecay", "capAmp", "DECAY", "Amp envelope: time to fall to the sustain level.");
    addKnob(sustainKnob, "amp_s", "knobSustain", "capAmp", "SUSTAIN",
            "Amp envelope: the level held while the key is down.");
    addKnob(releaseKnob, "amp_r", "knobRelease", "capAmp", "RELEASE",
            "Amp envelope: time to fade after the key is released.");
    addKnob(velKnob, "amp_vel", "knobVel", "capAmp", "VEL", "How much harder playing is louder. 0 ignores velocity.");
    addKnob(seqStepsKnob, "seq_steps", "knobSeqSteps", "capSeq", "STEPS",
            "How many steps the pattern runs before it starts again. Steps past it are greyed.");
    addKnob(seqSwingKnob, "seq_swing", "knobSeqSwing", "capSeq", "SWING",
            "Delays every second step. 100% is a triplet feel.");
    addKnob(seqGateKnob, "seq_gate", "knobSeqGate", "capSeq", "GATE",
            "How long each note is held, as a share of its step. Slid steps ignore it.");

    // The lit names must follow the order of the parameter's choices, since they are paired by
    // index. Each row has a radio group number of its own: all these buttons are children of the
    // editor, and JUCE switches off siblings that share a number, so a shared one would let a
    // choice in one row clear another.
    addKeyRow(modeKeys, "mode", "Voice mode", "MODE", 16641, { "voicePolyLit", "voiceMonoLit", "voiceLegatoLit" },
              "Poly plays chords. Mono plays one note and restarts the envelope on each; Legato slides between held "
              "notes without restarting it.");
    addKeyRow(routingKeys, "filter_routing", "Filter routing", "ROUTING", 16642, { "routeSerialLit", "routeParallelLit" },
              "Serial runs Filter 1 into Filter 2. Parallel feeds both the same signal and mixes them.");
    addKeyRow(rateKeys, "seq_rate", "Sequencer rate", "RATE", 16643,
              { "seqRate1Lit", "seqRate2Lit", "seqRate3Lit", "seqRate4Lit", "seqRate5Lit", "seqRate6Lit" },
              "How long each step is, locked to the host's tempo. T is triplets.");

    // The attachments of these two switches are members made in the initialiser list; addSwitch
    // itself creates none.
    addSwitch(seqOnButton, "seq_on", "seqOnLit", "Sequencer on", "SEQ",
              "Turns the step sequencer on. While it is on, a held key plays the pattern from that key instead of a "
              "single note.");
    addSwitch(seqLatchButton, "seq_latch", "seqLatchLit", "Sequencer latch", "LATCH",
              "Keeps the pattern playing after the key is released, until another key is pressed or Latch is turned "
              "off.");
    addKeyRow(arpKeys, "seq_arp", "Arpeggiator", "ARP", 16644,
              { "seqArp1Lit", "seqArp2Lit", "seqArp3Lit", "seqArp4Lit", "seqArp5Lit", "seqArp6Lit" },
              "Arpeggiator. Off: in Poly a held chord plays on every step, each step moving the whole chord; in Mono "
              "and Legato it plays one line from the last key. The others play the held keys one per step: Played in "
              "the order you pressed them, Up from the lowest, Down from the highest, Up-Down there and back, Random "
              "in a mixed order that repeats each time the pattern restarts. Steps still move the note; rests, gate, "
              "accent and slide work as for one key.");

    // Steps are numbered from 1 in parameter ids, art names and texts, but from 0 in the arrays:
    // step 3 uses q3_on and seqG3Lit with the button at index 2.
    for (int k = 1; k <= 16; ++k)
    {
        const auto n = juce::String(k);
        addSwitch(stepGateButtons[(size_t) k - 1], "q" + n + "_on", "seqG" + n + "Lit", stepText("Step <k> gate", k),
                  stepText("STEP <k> GATE", k), stepText("Step <k>: lit plays a note, dark is a rest.", k));
        addSwitch(stepAccentButtons[(size_t) k - 1], "q" + n + "_acc", "seqA" + n + "Lit",
                  stepText("Step <k> accent", k), stepText("STEP <k> ACCENT", k),
                  stepText("Step <k>: lit plays this step harder (full velocity).", k));
        addSwitch(stepSlideButtons[(size_t) k - 1], "q" + n + "_slide", "seqS" + n + "Lit",
                  stepText("Step <k> slide", k), stepText("STEP <k> SLIDE", k),
                  stepText("Step <k>: lit glides from this step into the next one without restarting the note.", k));
        // The vector keeps the attachments alive, as a button and its parameter are linked only
        // while the attachment exists. Each step adds three in the order gate, accent, slide,
        // which makes 48 in the end.
        stepAttachments.push_back(std::make_unique<ButtonAttachment>(p.apvts, "q" + n + "_on", stepGateButtons[(size_t) k - 1]));
        stepAttachments.push_back(std::make_unique<ButtonAttachment>(p.apvts, "q" + n + "_acc", stepAccentButtons[(size_t) k - 1]));
        stepAttachments.push_back(std::make_unique<ButtonAttachment>(p.apvts, "q" + n + "_slide", stepSlideButtons[(size_t) k - 1]));
        addFader(k);
    }

    presetButton.setTitle("Browse presets");
    presetButton.setDescription("Opens the preset browser: search, categories, tags, favourites, and your own presets. "
                                "The button shows the preset now loaded.");
    presetButton.setHelpText("Opens the preset drawer beside the rack: the factory presets by search, category and tag, "
                             "your favourites, and your own presets with Save as and Load file. A click on a row loads "
                             "it at once. The arrows at the ends of the LCD step to the previous or next preset; hold "
                             "Shift to step a category.");
    // A click leaves the keyboard focus where it was, so using the mouse here does not take the
    // arrow keys away from a focused knob.
    presetButton.setMouseClickGrabsKeyboardFocus(false);
    presetButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    presetButton.onClick = [this] { openPresets(); };
    addAndMakeVisible(presetButton);
    placed.push_back({ &presetButton, "presetButton", false });

    routesButton.setTitle("Routes");
    routesButton.setDescription("Switches between playing and routing. The routing view shows the cables, a socket for "
                                "every knob plus Pitch and Volume, and the route list for the keyboard.");
    routesButton.setHelpText(
        "Switches the face to the routing view and back. In the routing view, cables are made by dragging from a jack "
        "(a modulator's, or one of the six along the bottom of the rack) onto a socket or a knob; point at a socket "
        "or a jack and drag the depth bar on the card it opens, either way, or set the depth in the route list; drag "
        "a cable's plug off to take it out. Knobs still turn. The route list opens beside it, with Clear. Escape "
        "leaves the routing view.");
    routesButton.setMouseClickGrabsKeyboardFocus(false);
    routesButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Reads routingView at the time of the click, so the button also toggles correctly after the
    // view was changed by other means.
    routesButton.onClick = [this] { setRoutingView(!routingView); };
    addAndMakeVisible(routesButton);

    // Has to follow the key rows, because the loop below runs the tests at once and those of the
    // rows read keys.param. Running them here gives each lamp its true state from the start.
    addLamps();
    for (auto& lamp : panelLits)
        lamp.lit = lamp.test();

    for (int s = 0; s < 12; ++s)
    {
        slotViews[(size_t) s] = std::make_unique<SlotView>(*this, processor, s);
        addAndMakeVisible(*slotViews[(size_t) s]);
    }

    // Later siblings lie in front of earlier ones, so the order of these calls is the stacking:
    // plates, overlay, cables, the two drawers, the preset arrows, the route panel, the ghost and
    // the two veils. Moving a call changes what covers what and which component gets the mouse.
    addAndMakeVisible(overlay);
    addAndMakeVisible(cableLayer);
    // addAndMakeVisible has just shown the layer, so it is hidden again here; addChildComponent,
    // used for the drawers, leaves the visible flag alone.
    cableLayer.setVisible(false);
    addChildComponent(partsDrawer);
    addChildComponent(presetDrawer);
    for (auto* b : { &prevPresetButton, &nextPresetButton })
    {
        const bool next = b == &nextPresetButton;
        b->setTitle(next ? "Next preset" : "Previous preset");
        b->setDescription(next ? "Loads the next preset in the browser's list."
                               : "Loads the previous preset in the browser's list.");
        b->setHelpText(next ? "Loads the next preset in the list as the browser has it filtered. Hold Shift to jump to "
                              "the next category instead."
                            : "Loads the previous preset in the list as the browser has it filtered. Hold Shift to "
                              "jump to the previous category instead.");
        b->setMouseClickGrabsKeyboardFocus(false);
        b->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // The direction is captured by value because the loop's variables are gone by the time of
        // a click. onClick receives no event, so Shift is read from the current modifiers.
        b->onClick = [this, next] {
            stepPreset(next ? 1 : -1, juce::ModifierKeys::currentModifiers.isShiftDown());
        };
        addAndMakeVisible(*b);
    }
    addChildComponent(routePanel);
    addChildComponent(ghost);
    addChildComponent(dragVeil);
    addChildComponent(zoomVeil);

    // With true, the editor also hears the mouse events of nested children at any depth, not just
    // its own. Such an event carries coordinates relative to the component it happened on.
    addMouseListener(this, true);

    // Stores the normalised 0 to 1 value that getValue returns, not semitones. An id with no
    // parameter leaves its entry unchanged.
    for (int k = 1; k <= 16; ++k)
        if (auto* q = processor.apvts.getParameter("q" + juce::String(k) + "_pitch"))
            shownPitch[(size_t) k - 1] = q->getValue();
    // The starting number already includes the key events counted before the face was opened.
    yimble.start(processor.keyEventCount.load(std::memory_order_relaxed));

    updateLcd();

    // tick works on this object's members, so the timer starts after the controls, lamps and views
    // have been created.
    animator.startTimerHz(animatorHz);
    // A size change makes JUCE call resized, so sizing waits until the children are added and
    // registered.
    setDefaultSize();
}

VeltspireEditor::~VeltspireEditor()
{
    // The callback captures this, so it is stopped and cleared before anything it could use is
    // taken down.
    animator.stopTimer();
    animator.callback = nullptr;
    // An open dialog goes before anything it could reach, without answering.
    if (auto* dialog = vsbrowse::Dialog::current(); dialog != nullptr && dialog->getParentComponent() == this)
    {
        dialog->callback = nullptr;
        // A JUCE component removes itself from its parent when deleted, so no stale child pointer
        // is left behind.
        delete dialog;
    }
    removeMouseListener(this);
    // Must run here in the destructor's body, while the sliders still exist and can be asked
    // whether they are pressed.
    endDragGestures();
    // The faders point at blank, a member of this editor. JUCE requires that a look-and-feel is no
    // longer in use when it is destroyed, so each fader lets go of it first.
    for (auto& f : faders)
        f.setLookAndFeel(nullptr);
}

// A host may delete the face in the middle of a drag; the slider then never sees its mouse-up,
// so the host would be left with a change gesture that never ends.
void VeltspireEditor::endDragGestures()
{
    const auto& parameters = processor.getParameters();
    // Held in a std::function so that the lambda can call itself. It has to descend through the
    // whole tree because a knob's slider is not a direct child of the editor but sits inside the
    // CapKnob.
    std::function<void(juce::Component&)> visit = [&](juce::Component& c) {
        // Passing false asks about the slider itself and ignores its children.
        if (auto* slider = dynamic_cast<juce::Slider*>(&c); slider != nullptr && slider->isMouseButtonDown(false))
        {
            // A slider without this property yields a void var, which fails isInt and is skipped.
            // The range test comes before the index is used on the parameter list.
            const auto& index = slider->getProperties()[qz::qzControlParameterIndex()];
            if (index.isInt() && juce::isPositiveAndBelow((int) index, parameters.size()))
                parameters[(int) index]->endChangeGesture();
        }
        for (auto* child : c.getChildren())
            visit(*child);
    };
    visit(*this);
}

// Gives the parameter's value in its own units, not normalised. An unknown id reads as 0, so a
// switch lamp bound to one stays dark.
float VeltspireEditor::param(const juce::String& id) const
{
    if (auto* v = processor.apvts.getRawParameterValue(id))
        return v->load(std::memory_order_relaxed);
    return 0.0f;
}

// Focus, cursor, help and reset are set on the inner slider, which takes the input, while both
// tables refer to the outer knob. They hold plain pointers, so the knob must live as long as the
// tables are used.
void VeltspireEditor::addKnob(vsface::CapKnob& knob, const juce::String& id, const juce::String& rectName,
                              const juce::String& cap, const juce::String& label, const juce::String& help)
{
    knob.setSkin(&skin, cap);
    knob.setValueWindowEnabled(false);
    auto& slider = knob.slider;
    slider.setHelpText(help + " Double-click to reset.");
    slider.setWantsKeyboardFocus(true);
    slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // getDefaultValue is normalised while the slider works in the parameter's units, hence the
    // conversion: on a linear range of 0 to 24, a default of 0.5 becomes 12.
    if (auto* parameter = processor.apvts.getParameter(id))
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    addAndMakeVisible(knob);
    placed.push_back({ &knob, rectName, true });
    lcdFixed.push_back({ &knob, id, label });
}

// If the parameter does not exist, the row is left without buttons or table entries, and the lamp
// tests cover this by checking keys.param.
void VeltspireEditor::addKeyRow(vsface::Keys& keys, const juce::String& id, const juce::String& group,
                                const juce::String& label, int radioGroup, const juce::StringArray& litNames,
                                const juce::String& help)
{
    auto* parameter = processor.apvts.getParameter(id);
    if (parameter == nullptr)
        return;
    // The parameter's plain value is the index of the choice itself, so key 2 stands for 2.0.
    // Rounding on the way back makes 1.999 select 2 instead of being cut to 1.
    keys.indexToValue = [](int i) { return (float) i; };
    keys.valueToIndex = [](float v) { return juce::roundToInt(v); };
    juce::StringArray texts;
    const auto all = parameter->getAllValueStrings();
    // Stops at the shorter of the two lists, so texts, litNames and litRects keep equal lengths
    // and a surplus name or choice gets no key.
    for (int j = 0; j < litNames.size() && j < all.size(); ++j)
    {
        texts.add(all[j]);
        keys.litNames.add(litNames[j]);
        keys.litRects.push_back(rect(litNames[j]));
    }
    keys.build(*parameter, texts, group, help, radioGroup);
    // Runs after build because the buttons are not there before it. The keys of a row share one id
    // and label, as they set one parameter, but each is placed on its own lit rectangle.
    for (size_t j = 0; j < keys.buttons.size(); ++j)
    {
        addAndMakeVisible(*keys.buttons[j]);
        placed.push_back({ keys.buttons[j].get(), keys.litNames[(int) j], false });
        lcdFixed.push_back({ keys.buttons[j].get(), id, label });
    }
}

// Prepares the button but does not link its state to the parameter; the caller must also provide
// an attachment, as the constructor does for each switch.
void VeltspireEditor::addSwitch(vsface::HitButton& button, const juce::String& id, const juce::String& litName,
                                const juce::String& title, const juce::String& label, const juce::String& help)
{
    vsface::setParameterIndex(button, processor.apvts, id);
    // The button flips its own toggle state on a click, and that state is what the attachment
    // passes on.
    button.setClickingTogglesState(true);
    button.setMouseClickGrabsKeyboardFocus(false);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    button.setTitle(title);
    button.setDescription(title);
    button.setHelpText(help);
    addAndMakeVisible(button);
    placed.push_back({ &button, litName, false });
    lcdFixed.push_back({ &button, id, label });
}

// Takes the step number from 1 to 16; anything else would index outside faders. The fader enters
// lcdFixed but not placed, so its bounds do not come from that table.
void VeltspireEditor::addFader(int k)
{
    const auto id = "q" + juce::String(k) + "_pitch";
    auto& fader = faders[(size_t) k - 1];
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    fader.setLookAndFeel(&blank);
    // A press does not make the value jump to the pointer; the drag moves it from where it stands.
    fader.setSliderSnapsToMousePosition(false);
    fader.setWantsKeyboardFocus(true);
    fader.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    fader.setTitle(stepText("Step <k> pitch", k));
    fader.setDescription(stepText("Step <k> pitch", k));
    fader.setHelpText(stepText("Step <k>: semitones above or below the key you hold, 24 each way. Drag up or down, or "
                               "use the arrow keys; double-click for 0.",
                               k));
    faderAttachments.push_back(std::make_unique<SliderAttachment>(processor.apvts, id, fader));
    // Set after the attachment is made, so a default that the attachment may give the slider
    // cannot replace the 0.
    fader.setDoubleClickReturnValue(true, 0.0);
    // endDragGestures finds the parameter of a held fader through this index.
    vsface::setParameterIndex(fader, processor.apvts, id);
    addAndMakeVisible(fader);
    lcdFixed.push_back({ &fader, id, stepText("STEP <k> PITCH", k) });
}

// Registers 83 lamps: two switches, seventeen keys in four rows, and four for each of the sixteen
// steps. The tests read the live state on each call, so the list is built once and needs no update
// when a value changes.
void VeltspireEditor::addLamps()
{
    auto switchLamp = [this](const juce::String& name, const juce::String& id) {
        // The id is captured by value because the argument is a temporary string. A switch is 0 or
        // 1, so 0.5 separates the two.
        panelLits.push_back({ name, [this, id] { return param(id) > 0.5f; }, false });
    };
    auto rowLamps = [this](vsface::Keys& keys, const juce::StringArray& names) {
        // The row is captured by reference, which holds because the key rows are members of the
        // editor; j is copied, so each lamp keeps its own index. Names must again follow the order
        // of the choices.
        for (int j = 0; j < names.size(); ++j)
            panelLits.push_back({ names[j], [&keys, j] { return keys.param != nullptr && keys.litIndex() == j; }, false });
    };
    switchLamp("seqOnLit", "seq_on");
    switchLamp("seqLatchLit", "seq_latch");
    rowLamps(modeKeys, { "voicePolyLit", "voiceMonoLit", "voiceLegatoLit" });
    rowLamps(routingKeys, { "routeSerialLit", "routeParallelLit" });
    rowLamps(rateKeys, { "seqRate1Lit", "seqRate2Lit", "seqRate3Lit", "seqRate4Lit", "seqRate5Lit", "seqRate6Lit" });
    rowLamps(arpKeys, { "seqArp1Lit", "seqArp2Lit", "seqArp3Lit", "seqArp4Lit", "seqArp5Lit", "seqArp6Lit" });
    for (int k = 1; k <= 16; ++k)
    {
        const auto n = juce::String(k);
        switchLamp("seqG" + n + "Lit", "q" + n + "_on");
        switchLamp("seqA" + n + "Lit", "q" + n + "_acc");
        switchLamp("seqS" + n + "Lit", "q" + n + "_slide");
        // The shown step counts from 0, so lamp 5 lights at the value 4, and a value outside 0 to
        // 15 lights none of them.
        panelLits.push_back({ "seqLamp" + n + "Lit",
                              [this, k] { return processor.seqStepShown.load(std::memory_order_relaxed) == k - 1; },
                              false });
    }
}

// Replaces JUCE's track and thumb with nothing but the focus cue, so the slider stays invisible
// while it still takes drags and keys. The slider positions are left unnamed because nothing drawn
// here depends on the value.
void VeltspireEditor::Blank::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float, float,
                                              float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (slider.hasKeyboardFocus(false))
        vsface::drawKeyboardCue(g, juce::Rectangle<int>(x, y, width, height).toFloat(), 3.0f);
}


