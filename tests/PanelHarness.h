#pragma once

// Driving a module panel as a user and watching what a host sees, for the
// panel and editor tests (run under Xvfb) and the contact-sheet tool's
// pictures.

#include "shell/ChannelStripAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace panelharness
{

/** One notification a host received from the strip's parameters. */
struct HostEvent
{
    enum Kind { value, gestureBegin, gestureEnd };
    Kind kind;
    int index;       // global parameter index
    float newValue;  // for value events

    bool operator== (const HostEvent& other) const
    {
        return kind == other.kind && index == other.index && (kind != value || newValue == other.newValue);
    }
};

/** Listens to all of the strip's host parameters, as a host's wrapper does. */
class HostRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder (trivanta::ChannelStripAudioProcessor& s) : strip (s)
    {
        for (auto* parameter : strip.getParameters())
            parameter->addListener (this);
    }

    ~HostRecorder() override
    {
        for (auto* parameter : strip.getParameters())
            parameter->removeListener (this);
    }

    std::vector<HostEvent> events;

    /** Value events only, as (index, value). */
    std::vector<std::pair<int, float>> values() const
    {
        std::vector<std::pair<int, float>> result;
        for (const auto& e : events)
            if (e.kind == HostEvent::value)
                result.emplace_back (e.index, e.newValue);
        return result;
    }

    /** True when every value event lies inside a begin/end gesture of its own
        parameter and every gesture that began has ended. */
    bool everyValueInsideAGesture() const
    {
        std::vector<int> open;
        for (const auto& e : events)
        {
            if (e.kind == HostEvent::gestureBegin)
                open.push_back (e.index);
            else if (e.kind == HostEvent::gestureEnd)
            {
                auto it = std::find (open.begin(), open.end(), e.index);
                if (it == open.end())
                    return false;
                open.erase (it);
            }
            else if (std::find (open.begin(), open.end(), e.index) == open.end())
                return false;
        }
        return open.empty();
    }

    void clear() { events.clear(); }

private:
    void parameterValueChanged (int index, float newValue) override
    {
        events.push_back ({ HostEvent::value, index, newValue });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ starting ? HostEvent::gestureBegin : HostEvent::gestureEnd, index, 0.0f });
    }

    trivanta::ChannelStripAudioProcessor& strip;
};

/** Moves a slider as a user's drag does: drag start, the value with
    notification, drag end. */
inline void drag (juce::Slider& slider, double newValue)
{
    const juce::Slider::ScopedDragNotification dragging (slider);
    slider.setValue (newValue, juce::sendNotificationSync);
}

/** A double-click on a slider that has a double-click value. */
inline void doubleClick (juce::Slider& slider)
{
    drag (slider, slider.getDoubleClickReturnValue());
}

/** Clicks a button the way JUCE delivers a click (through the message loop). */
inline void click (juce::Button& button)
{
    bool clicked = false;
    auto previous = button.onClick;
    button.onClick = [&] { clicked = true; if (previous) previous(); };
    button.triggerClick();

    for (int i = 0; i < 400 && ! clicked; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    button.onClick = previous;
}

/** A child of a component found by its component ID, searched recursively. */
template <typename Type>
Type& child (juce::Component& parent, const juce::String& componentID)
{
    auto* found = dynamic_cast<Type*> (parent.findChildWithID (componentID));
    if (found == nullptr)
        for (auto* c : parent.getChildren())
            if (auto* inner = dynamic_cast<Type*> (c->findChildWithID (componentID)))
                found = inner;
    jassert (found != nullptr);
    return *found;
}

/** Renders a component (and its children) into an image at a scale. */
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

} // namespace panelharness

namespace panelharness
{

/** Delivers every message already waiting in the message loop, such as a
    slider's asynchronous change notification: posts a marker behind them and
    runs the loop until the marker comes through (messages arrive in order). */
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    for (int i = 0; i < 400 && ! *delivered; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Writes a component's snapshot as a PNG at a scale. */
inline bool writePng (juce::Component& component, const juce::File& file, float scale)
{
    const auto image = snapshot (component, scale);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A mouse event on a component at a point in its own coordinates, from the
    desktop's main mouse source (as a real press arrives). */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition, juce::ModifierKeys mods,
                                      int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks,
             dragged };
}

/** A left-button drag through the component's own mouse handlers: press at
    its centre, move by (dx, dy) pixels in a few steps, release. */
inline void mouseDragBy (juce::Component& component, float dx, float dy, int steps = 8)
{
    const auto start = component.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    component.mouseDown (mouseEventAt (component, start, start, left, 1, false));
    for (int i = 1; i <= steps; ++i)
    {
        const auto at = start + juce::Point<float> (dx, dy) * ((float) i / (float) steps);
        component.mouseDrag (mouseEventAt (component, at, start, left, 1, true));
    }
    component.mouseUp (mouseEventAt (component, start + juce::Point<float> (dx, dy), start, {}, 1, true));
}

/** A double-click at the component's centre as JUCE delivers it: press,
    release, press, double-click, release. */
inline void mouseDoubleClickOn (juce::Component& component)
{
    const auto at = component.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    component.mouseDown (mouseEventAt (component, at, at, left, 1, false));
    component.mouseUp (mouseEventAt (component, at, at, {}, 1, false));
    component.mouseDown (mouseEventAt (component, at, at, left, 2, false));
    component.mouseDoubleClick (mouseEventAt (component, at, at, left, 2, false));
    component.mouseUp (mouseEventAt (component, at, at, {}, 2, false));
}

} // namespace panelharness

namespace panelharness
{

/** Names a host event in test failure messages (found by GoogleTest). */
inline void PrintTo (const HostEvent& e, std::ostream* os)
{
    static const char* const kinds[] { "value", "begin", "end" };
    *os << kinds[e.kind] << " " << e.index;
    if (e.kind == HostEvent::value)
        *os << " = " << e.newValue;
}

} // namespace panelharness

namespace panelharness
{

/** A component in a real window (Xvfb), worked through its peer as the system
    delivers input: pointer moves, presses and releases with keyboard
    modifiers, wheel notches and key presses reach the components by JUCE's
    own routing (hover, mouse listeners, the focused component and its
    parents). Event times step a second apart, so no two presses make a
    double-click. */
class DesktopWindow
{
public:
    explicit DesktopWindow (juce::Component& c) : top (c)
    {
        ignoreXErrors();
        top.addToDesktop (0);
        top.setVisible (true);
        peer = top.getPeer();

        // The window takes the keyboard focus once the display has mapped it.
        for (int i = 0; i < 100 && ! peer->isFocused(); ++i)
        {
            peer->grabFocus();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

    }

    ~DesktopWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        top.removeFromDesktop();
    }

    juce::ComponentPeer& getPeer() { return *peer; }

    /** The window's point at a component's centre, moved by an offset. */
    juce::Point<float> pointOn (juce::Component& c, juce::Point<float> offset = {}) const
    {
        return top.getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat() + offset);
    }

    void moveTo (juce::Component& c, juce::Point<float> offset = {}) { send (pointOn (c, offset), {}); }
    void moveTo (juce::Point<float> windowPoint) { send (windowPoint, {}); }

    /** Presses on a component's centre, holding keys (Shift, Ctrl...). */
    void press (juce::Component& c, juce::ModifierKeys keys = {}, bool rightButton = false)
    {
        juce::ModifierKeys::currentModifiers = keys;
        moveTo (c);
        held = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        send (pointOn (c), held);
    }

    /** Moves the held pointer to an offset from the centre of c, holding keys. */
    void dragTo (juce::Component& c, juce::Point<float> offset, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        send (pointOn (c, offset), held);
    }

    void release (juce::Component& c, juce::Point<float> offset = {})
    {
        juce::ModifierKeys::currentModifiers = {};
        held = {};
        send (pointOn (c, offset), {});
    }

    void click (juce::Component& c, juce::ModifierKeys keys = {}, bool rightButton = false)
    {
        press (c, keys, rightButton);
        release (c);
    }

    /** One wheel notch up (+1) or down (-1) over a component. */
    void wheel (juce::Component& c, int direction, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        moveTo (c);
        juce::MouseWheelDetails details {};
        details.deltaY = 0.2f * (float) direction;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, pointOn (c), nextTime(), details);
        juce::ModifierKeys::currentModifiers = {};
    }

    /** A key press as the window receives it; true when something used it. */
    bool key (const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        const bool used = peer->handleKeyPress (k);
        juce::ModifierKeys::currentModifiers = {};
        return used;
    }

    /** Gives a component the focus by Tab, as a user does: focuses the window
        if nothing in it has the focus, then presses Tab until the component
        has it (false if it never gets it). */
    bool tabTo (juce::Component& c, int maxPresses = 80)
    {
        if (! top.hasKeyboardFocus (true))
            top.grabKeyboardFocus();

        for (int i = 0; i < maxPresses; ++i)
        {
            key (juce::KeyPress (juce::KeyPress::tabKey));
            if (c.hasKeyboardFocus (false))
                return true;
        }
        return false;
    }

private:
    /** A bare X server has no window manager, so some of the atoms JUCE names
        on a new window do not exist; hosts' JUCE (an application) ignores
        such errors, a test program would exit on them. Same here. */
    static void ignoreXErrors()
    {
        static juce::DynamicLibrary x11 ("libX11.so.6");
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* setHandler = reinterpret_cast<SetHandler> (x11.getFunction ("XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }

    void send (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags()),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return clock += 1000; }

    juce::Component& top;
    juce::ComponentPeer* peer = nullptr;
    juce::ModifierKeys held;
    juce::int64 clock = juce::Time::currentTimeMillis();
};

} // namespace panelharness
