#pragma once
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

// What GUI tests share: JUCE's message manager for the whole program, the message loop run for a
// while, and user input sent through a window's peer as the platform would send it.
namespace murktest
{
// Makes the window manager atoms exist on the display before JUCE reads them; JUCE 7.0.5 looks
// some of them up only if they exist and then sets properties with a null atom on a display that
// has no window manager (Xvfb), which X answers with a fatal error.
void prepareDisplay();

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        prepareDisplay();
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

// Any test file that includes this header gets the environment, once per program.
inline ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Runs the message loop for about the given time, or until the condition holds; returns whether it
// holds (true at once without a condition).
bool pumpMessages(int milliseconds, const std::function<bool()>& until = {});

// Puts a component on the desktop as a real, showing top-level window and gives it the keyboard
// focus; returns whether the window took the focus.
bool showOnDesktop(juce::Component& c);

// Exposes the whole of a showing top-level window once more and runs the message loop until that
// exposure has been painted; returns whether it was. The window system exposes a fresh window when
// it maps it, but JUCE may leave that event unread behind replies it has read meanwhile, and then
// paints the whole window again only when more input arrives. Tests that check which regions a
// change repaints call this first: the new exposure goes out behind the first one, so both have
// been painted once this one has.
bool paintWholeExposure(juce::Component& window);

// A key press as the window would deliver it: to the focused component, then up its parents.
bool pressKey(const juce::KeyPress& key);
// Every character of the text as a typed key.
void typeText(const juce::String& text);

// A left click (press and release) at a point of the component, through its window's peer.
void click(juce::Component& c, juce::Point<float> local);
inline void click(juce::Component& c) { click(c, c.getLocalBounds().toFloat().getCentre()); }
} // namespace murktest
