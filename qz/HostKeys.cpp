#include "qz/HostKeys.h"
#include <utility>

namespace qz
{

namespace
{
constexpr int tickMs = 50;
// Ticks with the window active before JUCE has surely heard of its input focus.
constexpr int activeTicksToLetGo = 5;

bool focusIsIn(const juce::Component& editor)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && editor.isParentOf(focused);
}
} // namespace

HostKeys::HostKeys(juce::Component& e) : editor(e)
{
    editor.addComponentListener(this);
    editor.addMouseListener(this, true);
    listenToTopLevel();
}

HostKeys::~HostKeys()
{
    letGo();
    if (topLevel != nullptr)
        topLevel->removeKeyListener(this);
    editor.removeMouseListener(this);
    editor.removeComponentListener(this);
}

void HostKeys::listenToTopLevel()
{
    auto* top = editor.getTopLevelComponent();
    if (top == topLevel.getComponent())
        return;
    if (topLevel != nullptr)
        topLevel->removeKeyListener(this);
    topLevel = top;
    if (top != nullptr)
        top->addKeyListener(this);
}

void HostKeys::componentParentHierarchyChanged(juce::Component&) { listenToTopLevel(); }

bool HostKeys::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    if (origin != topLevel.getComponent() || juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return false;
    // Only a key that came although the window lacks the input focus: one the host sent on.
    auto* peer = editor.getPeer();
    if (peer == nullptr || peer->isFocused())
        return false;
    auto* last = peer->getLastFocusedSubcomponent();
    if (last == nullptr || !editor.isParentOf(last))
        return false;
    // The focus goes back as JUCE gives it back when the window gets the input focus; the record
    // stays on that component, which must not take the focus again when the input focus does come.
    letGo();
    peer->handleFocusGain();
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        return false;
    holdBack(last);
    peer->handleKeyPress(key);
    return true;
}

void HostKeys::mouseDown(const juce::MouseEvent& e)
{
    // A click on the component held back: it did not take the focus, so it takes it now, as a
    // click gives it.
    if (auto* c = heldBack.getComponent(); c != nullptr && (c == e.originalComponent || c->isParentOf(e.originalComponent)))
    {
        letGo();
        if (!c->hasKeyboardFocus(true))
            c->grabKeyboardFocus();
    }
    // A click while the host keeps the input focus and the focus is already here: JUCE takes the
    // input focus only when a click moves the focus.
    auto* peer = editor.getPeer();
    if (peer != nullptr && focusIsIn(editor) && !peer->isFocused())
        peer->grabFocus();
}

// When the window loses the input focus, JUCE records the component to give the focus back to.
// When the focus comes into the editor again before that, a component took it while the window
// lacked the input focus, and the record still names the one before.
void HostKeys::focusChanged()
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
    {
        // JUCE marks the application inactive before it takes the focus away with the window's.
        windowLostFocus = !juce::Process::isForegroundProcess();
        return;
    }
    if (!editor.isParentOf(focused) || !std::exchange(windowLostFocus, false))
        return;
    auto* last = peer->getLastFocusedSubcomponent();
    if (last != focused && editor.isParentOf(last))
        holdBack(last);
}

void HostKeys::holdBack(juce::Component* c)
{
    letGo();
    if (c == nullptr || !c->getWantsKeyboardFocus())
        return;
    c->setWantsKeyboardFocus(false);
    heldBack = c;
    activeTicks = 0;
    startTimer(tickMs);
}

void HostKeys::letGo()
{
    stopTimer();
    if (heldBack != nullptr)
        heldBack->setWantsKeyboardFocus(true);
    heldBack = nullptr;
}

void HostKeys::timerCallback()
{
    // JUCE marks its application active when one of its windows takes the input focus, and hears
    // of that focus within the next few events.
    if (heldBack == nullptr)
        letGo();
    else if (!juce::Process::isForegroundProcess())
        activeTicks = 0;
    else if (++activeTicks >= activeTicksToLetGo)
        letGo();
}

} // namespace qz
