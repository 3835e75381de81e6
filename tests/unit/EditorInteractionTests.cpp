// The editor worked as a mix engineer works it: the value readout, fine and
// quick gestures, the right-click menu and typed values, keys and focus, and
// what assistive technology reads. Input goes through a real window's peer
// (Xvfb), as the system delivers it.

#include "PanelHarness.h"

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "editor/ModulePanel.h"
#include "editor/ValueReadout.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace trivanta;
using panelharness::HostEvent;

namespace
{

using Keys = juce::ModifierKeys;

/** The strip, a host listening to it and its editor open in a window. */
struct Session
{
    // The concrete editor is taken from createEditor by dynamic_cast, and the window is then built
    // around it. refreshAll runs last, once the editor sits in its window, so every test starts
    // from controls that show the strip's current parameters.
    Session()
    {
        editor.reset (dynamic_cast<ChannelStripAudioProcessorEditor*> (strip.createEditor()));
        window = std::make_unique<panelharness::DesktopWindow> (*editor);
        ui().refreshAll();
    }

    // Open menus are dismissed first because right-click tests can leave one showing. The window
    // is reset before the editor because it was built around the editor.
    ~Session()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        editor.reset();
    }

    ChannelStripUI& ui() { return editor->getUI(); }

    // Looks a panel up under the strip's UI by its component ID. Every helper below goes through
    // this, so a panel ID must name a ModulePanel there.
    ModulePanel& panel (const juce::String& id) { return panelharness::child<ModulePanel> (ui(), id); }

    /** A control by its panel and component ID. */
    juce::Component& control (const juce::String& panelId, const juce::String& id)
    {
        // The ID must name a direct child of the panel. findChildWithID returns nullptr when it
        // doesn't, and this dereferences the result.
        return *panel (panelId).findChildWithID (id);
    }

    // This is the index into strip.getParameters() that the panel maps this control to. value and
    // hostText read that parameter, and isOneGestureOf matches events against the same index.
    int hostIndex (const juce::String& panelId, const juce::String& id)
    {
        return panel (panelId).hostParameterOf (control (panelId, id));
    }

    // This is the parameter's normalised value, which is what the cases' from and to numbers are
    // written in.
    float value (int index) { return strip.getParameters()[index]->getValue(); }
    // This is the text a host shows for the value. Readouts, value fields and accessibility values
    // are all compared against it.
    juce::String hostText (int index) { return strip.getParameters()[index]->getCurrentValueAsText(); }

    /** A host's own change, shown at once, and nothing recorded yet. */
    void hostSets (int index, float v)
    {
        // Sets the value the way a host would, then refreshes the UI so the controls show it. The
        // recorder is cleared last, so whatever a test checks afterwards comes only from the input
        // it sends.
        strip.setParameterValue (index, v);
        ui().refreshAll();
        host.clear();
    }

    // strip is declared first because host listens to it and the editor comes from it. Members are
    // destroyed in reverse order, so the strip outlives both.
    ChannelStripAudioProcessor strip;
    panelharness::HostRecorder host { strip };
    std::unique_ptr<ChannelStripAudioProcessorEditor> editor;
    std::unique_ptr<panelharness::DesktopWindow> window;
};

/** One begin, one or more values, one end, all of one parameter. */
::testing::AssertionResult isOneGestureOf (const std::vector<HostEvent>& events, int index)
{
    // Needs at least three events: a begin and an end of this index, each carrying 0.0f, with
    // values in between. For example, {begin 5, value 5 0.52, end 5} passes. Two gestures in a row
    // fail, because the first one's end is not a value event.
    if (events.size() < 3 || ! (events.front() == HostEvent { HostEvent::gestureBegin, index, 0.0f })
        || ! (events.back() == HostEvent { HostEvent::gestureEnd, index, 0.0f }))
        return ::testing::AssertionFailure() << events.size() << " events, not one gesture of " << index;

    // Only the events strictly between the first and the last are checked. Each must be a value
    // event of the same index, so a second begin or a stray parameter inside the gesture fails.
    for (size_t i = 1; i + 1 < events.size(); ++i)
        if (events[i].kind != HostEvent::value || events[i].index != index)
            return ::testing::AssertionFailure() << "event " << i << " is not a value of " << index;

    return ::testing::AssertionSuccess();
}

// Plain Tab with no modifiers. The focus-order test presses it repeatedly to walk forward through
// the controls.
const juce::KeyPress tabKey (juce::KeyPress::tabKey);

} // namespace

//==============================================================================
TEST (EditorInteraction, ReadoutShowsTheHostTextBesideTheControlWhileItIsHoveredOrMoved)
{
    // Each action is a different way of touching a control. The trace prints the action's enum
    // position, from 0 for hover to 3 for key.
    enum Action { hover, drag, wheel, key };
    struct Case { const char* panel; const char* id; Action action; };
    const Case cases[] {
        { "compressorPanel", "mixKnob", hover },   { "compressorPanel", "mixKnob", drag },
        { "preampPanel", "gainKnob", wheel },      { "eqPanel", "hiBoostKnob", drag },
        { "compressorPanel", "ratioSwitch", key }, { "preampPanel", "eqButton", hover },
        { "eqPanel", "padKnob", key },             { "preampPanel", "lowFreqSwitch", wheel },
        { "compressorPanel", "inputKnob", drag },
    };

    // A fresh Session per case keeps one case's focus, readout and timers from leaking into the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String ((int) c.action));
        Session s;
        auto& panel = s.panel (c.panel);
        auto& control = s.control (c.panel, c.id);
        const int index = s.hostIndex (c.panel, c.id);
        auto& w = *s.window;

        switch (c.action)
        {
            case hover:
                // Moving the pointer alone must not show the readout. The hover timer is then
                // fired by hand instead of waiting for real time to pass.
                w.moveTo (control);
                EXPECT_FALSE (panel.getReadout().isVisible()) << "not before the pointer rests";
                panel.timerCallback (ModulePanel::hoverTimer);
                break;
            case drag:
                // Pressing and then dragging 30 pixels up is a value change, which is enough to
                // show the readout.
                w.press (control);
                w.dragTo (control, { 0.0f, -30.0f });
                break;
            case wheel:
                w.wheel (control, -1);
                break;
            case key:
                // Keys act only on a focused control, so the control is reached by Tab first.
                // ASSERT ends the case if it can't be reached.
                ASSERT_TRUE (w.tabTo (control));
                EXPECT_TRUE (w.key (juce::KeyPress (juce::KeyPress::downKey)));
                break;
        }

        // The host's own text of the value now, live, beside the control and
        // inside the panel.
        const auto& readout = panel.getReadout();
        // Between them these checks tie the readout to this control and to the host's text. It
        // must not cover the control, must stay inside the panel, and its centre must lie within
        // 40 pixels of the control's horizontally.
        ASSERT_TRUE (readout.isVisible());
        EXPECT_EQ (panel.getReadoutControl(), &control);
        EXPECT_EQ (readout.getText(), s.hostText (index));
        EXPECT_FALSE (readout.getBounds().intersects (control.getBounds()));
        EXPECT_TRUE (panel.getLocalBounds().contains (readout.getBounds()));
        EXPECT_LE (std::abs (readout.getBounds().getCentreX() - control.getBounds().getCentreX()), 40);

        if (c.action == drag)
        {
            // Dragging on to 60 pixels up changes the value again, and the readout text must
            // change with it while the drag lasts.
            w.dragTo (control, { 0.0f, -60.0f });
            EXPECT_EQ (readout.getText(), s.hostText (index)) << "follows the drag";
            // Releasing at the same offset as the last drag ends the gesture without moving the
            // knob further.
            w.release (control, { 0.0f, -60.0f });
        }

        // Gone when the pointer leaves (after its short linger for a drag,
        // wheel or key that ended elsewhere).
        w.moveTo (juce::Point<float> (2.0f, 2.0f));
        panel.timerCallback (ModulePanel::lingerTimer);
        EXPECT_FALSE (readout.isVisible());
    }
}

TEST (EditorInteraction, ReadoutFollowsTheHostWhileShownAndNeverWrites)
{
    Session s;
    auto& panel = s.panel ("compressorPanel");
    auto& mix = s.control ("compressorPanel", "mixKnob");
    const int index = s.hostIndex ("compressorPanel", "mixKnob");

    // The readout is shown by hover first. The value is then changed on the strip directly, with
    // no refreshAll, so only the panel's refresh timer tick can bring the readout up to date.
    s.window->moveTo (mix);
    panel.timerCallback (ModulePanel::hoverTimer);
    s.strip.setParameterValue (index, 0.25f);
    panel.timerCallback (ModulePanel::refreshTimer);

    EXPECT_EQ (panel.getReadout().getText(), s.hostText (index));
    // 0.25 on the mix parameter reads as "25%", which shows the readout carries the host's own
    // wording.
    EXPECT_EQ (s.hostText (index), "25%");
    // No event may be recorded: showing and refreshing the readout reads the parameter and never
    // sends a value back.
    EXPECT_TRUE (s.host.events.empty());
}

TEST (EditorInteraction, ReadoutPlacesBesideTheControlInsideTheArea)
{
    // The area is 300 by 525. One control sits in the middle and one is flush with the top, where
    // there is no room above. One covers the whole right edge at full height, so only its left
    // side is free. The last starts one pixel outside the area near the bottom.
    const juce::Rectangle<int> area (0, 0, 300, 525);
    struct Case { juce::Rectangle<int> control; };
    const Case cases[] { { { 100, 200, 84, 84 } }, { { 100, 0, 84, 84 } }, { { 250, 0, 50, 525 } }, { { -1, 435, 60, 60 } } };

    for (const auto& c : cases)
    {
        // Every case is asked for a 70-pixel-wide box at the readout's own height. The box must
        // fit the area, miss the control and keep that height.
        const auto box = ValueReadout::placeBeside (c.control, 70, ValueReadout::height, area);
        EXPECT_TRUE (area.contains (box)) << c.control.toString();
        EXPECT_FALSE (box.intersects (c.control)) << c.control.toString();
        EXPECT_EQ (box.getHeight(), ValueReadout::height);
    }

    // Above a control where there is room.
    EXPECT_EQ (ValueReadout::placeBeside ({ 100, 200, 84, 84 }, 70, 16, area).getBottom(), 200 - ValueReadout::gap);
}

//==============================================================================
TEST (EditorInteraction, ShiftDragMovesATenthAsFarAndCarriesOnWhereTheKnobIs)
{
    Session s;
    auto& mix = s.control ("compressorPanel", "mixKnob");
    const int index = s.hostIndex ("compressorPanel", "mixKnob");
    auto& w = *s.window;

    // Each call resets the value to 0.5, which also clears the recorder, drags up by the given
    // pixels and releases. It returns the change, so the plain and the Shift result start from the
    // same place.
    const auto dragBy = [&] (float pixels, Keys keys) {
        s.hostSets (index, 0.5f);
        w.press (mix, keys);
        w.dragTo (mix, { 0.0f, -pixels }, keys);
        w.release (mix, { 0.0f, -pixels });
        return s.value (index) - 0.5f;
    };

    const float plain = dragBy (50.0f, {});
    const float fine = dragBy (50.0f, Keys::shiftModifier);
    // 50 pixels changes the value by 0.2, so full travel takes 250 pixels. With Shift the same 50
    // pixels must give 0.02.
    EXPECT_NEAR (plain, 0.2f, 1.0e-6f);
    EXPECT_NEAR (fine, plain / 10.0f, 1.0e-6f);
    // Only the second dragBy's events are left by now, because each call's hostSets clears the
    // recorder. One press to release must make exactly one gesture.
    EXPECT_TRUE (isOneGestureOf (s.host.events, index));

    // Shift taken mid-drag: the first 25 pixels at full speed, the next 50 fine.
    s.hostSets (index, 0.5f);
    w.press (mix);
    w.dragTo (mix, { 0.0f, -25.0f });
    // Shift is pressed with no movement. The knob must carry on from its current value rather than
    // jump, so 25 fast pixels (0.1) plus 50 fine ones (0.02) give 0.62.
    w.dragTo (mix, { 0.0f, -25.0f }, Keys::shiftModifier);
    w.dragTo (mix, { 0.0f, -75.0f }, Keys::shiftModifier);
    w.release (mix, { 0.0f, -75.0f });
    EXPECT_NEAR (s.value (index), 0.5f + 0.1f + 0.02f, 1.0e-6f);
    EXPECT_TRUE (isOneGestureOf (s.host.events, index));
}

TEST (EditorInteraction, WheelNotchesAndKeysMoveByTheirStepsEachAsOneGesture)
{
    // The two wheel inputs come first in the enum, so any input after wheelDown is a key. The loop
    // relies on that order.
    enum Input { wheelUp, wheelDown, up, down, right, left, pageUp, pageDown, home, end, enter };
    struct Case { const char* panel; const char* id; float from; Input input; bool shift; float to; };
    // hiFreqKnob moves in sixths, so 3 * sixth goes to 4 * sixth with one notch up and to 2 *
    // sixth with one key down.
    constexpr float sixth = 1.0f / 6.0f;
    const Case cases[] {
        // Continuous knobs: a notch is 2 % of the travel, a key 1 %, a tenth with Shift.
        { "compressorPanel", "mixKnob", 0.5f, wheelUp, false, 0.52f },
        { "compressorPanel", "mixKnob", 0.5f, wheelDown, false, 0.48f },
        { "compressorPanel", "mixKnob", 0.5f, wheelUp, true, 0.502f },
        { "compressorPanel", "mixKnob", 0.5f, up, false, 0.51f },
        { "compressorPanel", "mixKnob", 0.5f, right, false, 0.51f },
        { "compressorPanel", "mixKnob", 0.5f, down, true, 0.499f },
        { "compressorPanel", "mixKnob", 0.5f, left, false, 0.49f },
        { "compressorPanel", "mixKnob", 0.5f, pageUp, false, 0.6f },
        { "compressorPanel", "mixKnob", 0.5f, pageDown, false, 0.4f },
        { "compressorPanel", "mixKnob", 0.5f, home, false, 0.0f },
        { "compressorPanel", "mixKnob", 0.5f, end, false, 1.0f },
        // Stepped controls move one step, Shift or not; Enter takes a switch round.
        { "compressorPanel", "ratioSwitch", 0.0f, wheelUp, false, 0.5f },
        { "compressorPanel", "ratioSwitch", 0.5f, wheelDown, true, 0.0f },
        { "compressorPanel", "ratioSwitch", 0.5f, up, true, 1.0f },
        { "compressorPanel", "ratioSwitch", 0.5f, pageDown, false, 0.0f },
        { "compressorPanel", "ratioSwitch", 0.5f, enter, false, 1.0f },
        { "compressorPanel", "ratioSwitch", 1.0f, enter, false, 0.0f },
        { "eqPanel", "hiFreqKnob", 3 * sixth, wheelUp, false, 4 * sixth },
        { "eqPanel", "hiFreqKnob", 3 * sixth, down, false, 2 * sixth },
        // The level taper: a key moves the knob 1 %, the host sees its taper.
        { "compressorPanel", "inputKnob", 0.075f, up, false, 0.0775f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " input " + juce::String ((int) c.input) + (c.shift ? " shift" : ""));
        Session s;
        auto& control = s.control (c.panel, c.id);
        const int index = s.hostIndex (c.panel, c.id);
        auto& w = *s.window;

        // Only key inputs need focus, so they are tabbed to first. hostSets comes afterwards so
        // that any events from tabbing are cleared.
        if (c.input > wheelDown)
        {
            ASSERT_TRUE (w.tabTo (control));
        }

        s.hostSets (index, c.from);
        const Keys keys = c.shift ? Keys::shiftModifier : Keys();

        // Maps each key input to its key code. The map is built once and shared by every case, and
        // it has no wheel entries, so at() is reached only for keys.
        static const std::map<Input, int> keyCodes {
            { up, juce::KeyPress::upKey }, { down, juce::KeyPress::downKey },
            { right, juce::KeyPress::rightKey }, { left, juce::KeyPress::leftKey },
            { pageUp, juce::KeyPress::pageUpKey }, { pageDown, juce::KeyPress::pageDownKey },
            { home, juce::KeyPress::homeKey }, { end, juce::KeyPress::endKey }, { enter, juce::KeyPress::returnKey },
        };

        // A wheel notch goes to the control under the pointer: one notch up or down. Keys go to
        // whatever holds focus, and the key must be consumed.
        if (c.input == wheelUp || c.input == wheelDown)
            w.wheel (control, c.input == wheelUp ? 1 : -1, keys);
        else
            EXPECT_TRUE (w.key (juce::KeyPress (keyCodes.at (c.input), keys, 0)));

        // Examples: a mix notch from 0.5 gives 0.52, a key gives 0.51, and Shift gives a tenth of
        // that (0.502, 0.499). The ratio switch moves in halves, and Enter takes it from 1.0 round
        // to 0.0. On the input knob one key adds 0.0025 to the host value.
        EXPECT_NEAR (s.value (index), c.to, 2.0e-6f);
        const auto& events = s.host.events;
        // Exactly three events means one begin, a single value and one end, whatever the input.
        ASSERT_EQ (events.size(), 3u);
        EXPECT_TRUE (isOneGestureOf (events, index));
    }
}

TEST (EditorInteraction, LampsToggleByKeyAsTheirClickDoes)
{
    Session s;
    auto& lamp = s.control ("compressorPanel", "contOnButton");
    const int index = s.hostIndex ("compressorPanel", "contOnButton");
    auto& w = *s.window;

    // Focus is reached by Tab once. Return and then Space each toggle the lamp, and the second
    // toggle undoes the first.
    ASSERT_TRUE (w.tabTo (lamp));
    for (const auto code : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        const float before = s.value (index);
        s.host.clear();
        EXPECT_TRUE (w.key (juce::KeyPress (code)));
        // Lamp values are exact 0.0 and 1.0, so comparing floats for equality is sound here. The
        // value must flip, and the recorded gesture must carry the new value.
        EXPECT_EQ (s.value (index), 1.0f - before);
        EXPECT_EQ (s.host.events, (std::vector<HostEvent> { { HostEvent::gestureBegin, index, 0.0f },
                                                             { HostEvent::value, index, 1.0f - before },
                                                             { HostEvent::gestureEnd, index, 0.0f } }));
    }

    // Arrows mean nothing to a lamp: they go on to the host.
    s.host.clear();
    // The key returns false when it is not consumed, which lets the window pass it on to the host.
    // Nothing may be recorded.
    EXPECT_FALSE (w.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (s.host.events.empty());
}

TEST (EditorInteraction, CtrlClickAndDeleteResetToTheDefaultAsOneGesture)
{
    // keyCode is read only when byKey is set. The click cases pass 0 there.
    struct Case { const char* panel; const char* id; float from; bool byKey; int keyCode; };
    const Case cases[] {
        { "compressorPanel", "mixKnob", 0.3f, false, 0 },
        { "compressorPanel", "ratioSwitch", 1.0f, false, 0 },
        { "preampPanel", "hiBoostKnob", 0.6f, false, 0 },
        { "compressorPanel", "mixKnob", 0.3f, true, juce::KeyPress::deleteKey },
        { "eqPanel", "loFreqSwitch", 0.0f, true, juce::KeyPress::backspaceKey },
        { "eqPanel", "analogButton", 0.0f, true, juce::KeyPress::deleteKey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Session s;
        auto& control = s.control (c.panel, c.id);
        const int index = s.hostIndex (c.panel, c.id);
        // Keyboard cases are tabbed to before hostSets, so tabbing leaves no events behind.
        if (c.byKey)
        {
            ASSERT_TRUE (s.window->tabTo (control));
        }
        s.hostSets (index, c.from);

        if (c.byKey)
            EXPECT_TRUE (s.window->key (juce::KeyPress (c.keyCode)));
        else
            s.window->click (control, Keys::commandModifier);

        // The value must land exactly on the parameter's default, whether the reset came from a
        // click or from Delete or Backspace. The default is the same for both.
        EXPECT_EQ (s.value (index), s.strip.getParameterDefault (index));
        EXPECT_TRUE (isOneGestureOf (s.host.events, index));
        EXPECT_TRUE (s.host.everyValueInsideAGesture());
    }
}

//==============================================================================
namespace
{
    /** A host's context menu with two entries that note their use. */
    struct FakeHostMenu : juce::HostProvidedContextMenu
    {
        // The log belongs to the FakeHost. Each menu built here writes into that same vector, so
        // it must outlive every menu and every action that is run.
        explicit FakeHostMenu (std::vector<juce::String>& l) : log (l) {}

        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu;
            // The actions capture the vector by reference through notes, so choosing an entry
            // after this function returns still writes into the FakeHost's log.
            auto& notes = log;
            menu.addItem ("Show automation lane", [&notes] { notes.push_back ("automation"); });
            menu.addItem ("MIDI learn", [&notes] { notes.push_back ("learn"); });
            return menu;
        }

        // Does nothing, so the tests see only the entries the menu copies in from
        // getEquivalentPopupMenu.
        void showNativeMenu (juce::Point<int>) const override {}

        std::vector<juce::String>& log;
    };

    struct FakeHost : juce::AudioProcessorEditorHostContext
    {
        // Records each parameter it is asked about and hands back a fresh menu writing to the
        // shared log. The override is const, so asked and log are mutable.
        std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
        {
            asked.push_back (p);
            return std::make_unique<FakeHostMenu> (log);
        }

        mutable std::vector<const juce::AudioProcessorParameter*> asked;
        mutable std::vector<juce::String> log;
    };

    using Texts = std::vector<juce::String>;

    // A separator becomes "--", so a menu's layout can be compared as one vector of strings.
    Texts itemTexts (const juce::PopupMenu& menu)
    {
        Texts texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().isSeparator ? "--" : it.getItem().text);
        return texts;
    }

    // Runs the action of every item with this text that has one. A missing text runs nothing, and
    // duplicates would each run.
    void choose (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action != nullptr)
                it.getItem().action();
    }
} // namespace

TEST (EditorInteraction, RightClickMenuHasResetEntryAndTheHostsEntriesForTheHostParameter)
{
    Session s;
    FakeHost fakeHost;
    // The editor now asks fakeHost for the host's menu entries. It must be detached again before
    // fakeHost, which is declared after s, is destroyed.
    s.editor->setHostContext (&fakeHost);

    auto& panel = s.panel ("eqPanel");
    auto& pad = s.control ("eqPanel", "padKnob");
    const int index = s.hostIndex ("eqPanel", "padKnob");
    // The EQ's pad knob maps to the EQ's base index plus its own parameter number, which is the
    // same mapping accessibility and automation use.
    EXPECT_EQ (index, parameters::eqBase + VantorCUVO::VantorCuvoAudioProcessor::padParam);

    const auto menu = panel.menuFor (pad);
    // The editor's two entries come first, then a separator, then the host's entries in the host's
    // own order.
    EXPECT_EQ (itemTexts (menu), (Texts { "Reset to default", juce::String::fromUTF8 ("Enter value\xe2\x80\xa6"),
                                          "--", "Show automation lane", "MIDI learn" }));
    // Building the menu asks the host exactly once, and for the very parameter object at this
    // index.
    ASSERT_EQ (fakeHost.asked.size(), 1u);
    EXPECT_EQ (fakeHost.asked[0], s.strip.getParameters()[index]);

    choose (menu, "MIDI learn");
    EXPECT_EQ (fakeHost.log, (std::vector<juce::String> { "learn" }));

    // A right-click through the window opens a menu and changes nothing: no
    // drag, no click, no gesture.
    s.hostSets (index, 0.4f);
    // The third argument makes this a right-click, per the test's own wording.
    // dismissAllActiveMenus returns true only if a menu was open, so each right-click must have
    // opened one. Neither the knob nor the lamp may change.
    s.window->click (pad, {}, true);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    auto& lamp = s.control ("eqPanel", "analogButton");
    s.window->click (lamp, {}, true);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (s.host.events.empty());
    EXPECT_EQ (s.value (index), 0.4f);

    // Its reset is one gesture to the default.
    choose (panel.menuFor (pad), "Reset to default");
    EXPECT_EQ (s.value (index), s.strip.getParameterDefault (index));
    EXPECT_TRUE (isOneGestureOf (s.host.events, index));

    s.editor->setHostContext (nullptr);
}

TEST (EditorInteraction, MenuWithoutAHostHasOnlyOurEntries)
{
    Session s;
    auto& panel = s.panel ("preampPanel");
    // With no host context, no separator is added and no host entries follow.
    EXPECT_EQ (itemTexts (panel.menuFor (s.control ("preampPanel", "lpSlopeButton"))),
               (Texts { "Reset to default", juce::String::fromUTF8 ("Enter value\xe2\x80\xa6") }));
}

TEST (EditorInteraction, TypedValuesAreReadByTheParameterAndNonsenseChangesNothing)
{
    struct Case { const char* panel; const char* id; const char* typed; const char* expected; };
    // When expected is nullptr, only the value parsed by the parameter is checked, not the exact
    // text the host shows back.
    const Case accepted[] {
        { "compressorPanel", "mixKnob", "85", "85%" },
        { "compressorPanel", "mixKnob", "92 %", "92%" },
        { "compressorPanel", "ratioSwitch", "12:1", "12:1" },
        { "compressorPanel", "ratioSwitch", "100", "100:1" },
        { "compressorPanel", "ratioSwitch", "4:1", "4:1" },
        { "preampPanel", "gainKnob", "-3 dB", nullptr },
        { "preampPanel", "gainKnob", "\xe2\x88\x92" "3 dB", nullptr },
        { "preampPanel", "hpKnob", "250 Hz", nullptr },
        { "preampPanel", "lpKnob", "2.5k", nullptr },
        { "preampPanel", "eqButton", "off", "Off" },
        { "preampPanel", "lpSlopeButton", "24 dB/oct", nullptr },
        { "eqPanel", "midSideSwitch", "mid", nullptr },
    };

    for (const auto& c : accepted)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String::fromUTF8 (c.typed));
        Session s;
        auto& panel = s.panel (c.panel);
        auto& control = s.control (c.panel, c.id);
        const int index = s.hostIndex (c.panel, c.id);
        const auto typed = juce::String::fromUTF8 (c.typed);

        // Through the field: opened by the menu's entry, typed, Enter.
        panel.startValueEntry (control);
        auto& field = panel.getValueEntry();
        ASSERT_TRUE (field.isVisible());
        EXPECT_EQ (field.getText(), s.hostText (index)) << "opens on the current value";
        EXPECT_TRUE (s.host.events.empty()) << "opening writes nothing";

        // The text is set without a change notification. Only the Return key sent through the
        // window commits it.
        field.setText (typed, false);
        EXPECT_TRUE (s.window->key (juce::KeyPress (juce::KeyPress::returnKey)));
        // The field answers Return through the message loop, so pending messages are delivered
        // before its visibility is checked.
        panelharness::deliverPendingMessages(); // the field answers Enter through the message loop
        EXPECT_FALSE (field.isVisible());

        // The expected value comes from the parameter's own parser after the one multibyte
        // sequence is replaced by "-". So the field must turn that sequence into "-" as well.
        const float wanted = s.strip.getParameterValueForText (index, typed.replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-"));
        if (c.expected != nullptr)
        {
            EXPECT_EQ (s.hostText (index), c.expected);
        }
        EXPECT_NEAR (s.value (index), wanted, 1.0e-6f);
        EXPECT_TRUE (s.host.everyValueInsideAGesture());
    }

    const Case rejected[] {
        { "compressorPanel", "mixKnob", "abc", nullptr },
        { "compressorPanel", "ratioSwitch", "loud", nullptr },
        { "preampPanel", "eqButton", "maybe", nullptr },
        { "eqPanel", "hiFreqKnob", "", nullptr },
    };

    for (const auto& c : rejected)
    {
        SCOPED_TRACE (c.typed);
        Session s;
        auto& panel = s.panel (c.panel);
        auto& control = s.control (c.panel, c.id);
        const int index = s.hostIndex (c.panel, c.id);
        // Moves the value to whichever end is further from the default. If rejected text fell back
        // to the default, that would show up as a change.
        s.hostSets (index, s.strip.getParameterDefault (index) > 0.5f ? 0.0f : 1.0f);
        const float before = s.value (index);

        // enterValue is tried first and must report false. The same text is then committed through
        // the field.
        EXPECT_FALSE (panel.enterValue (control, c.typed));
        panel.startValueEntry (control);
        panel.getValueEntry().setText (c.typed, false);
        s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
        panelharness::deliverPendingMessages();

        EXPECT_EQ (s.value (index), before);
        EXPECT_TRUE (s.host.events.empty());
        // After the refusal the field stays open with a message containing "not a value". Nothing
        // is written and the value is unchanged.
        EXPECT_TRUE (panel.getValueEntry().isVisible()) << "the field stays to be corrected";
        EXPECT_TRUE (panel.getValueEntry().getText().contains ("not a value"));

        // Escape closes it, still changing nothing.
        s.window->key (juce::KeyPress (juce::KeyPress::escapeKey));
        panelharness::deliverPendingMessages();
        EXPECT_FALSE (panel.getValueEntry().isVisible());
        EXPECT_TRUE (s.host.events.empty());
    }
}

//==============================================================================
namespace
{
    /** Every component of a tree that assistive technology sees as a control. */
    std::vector<juce::Component*> accessibleControls (juce::Component& root)
    {
        using Role = juce::AccessibilityRole;
        std::vector<juce::Component*> found;
        // Walks the whole tree, keeping visible, accessible components whose role is one of the
        // control roles. It still descends into components it skips, so controls nested under a
        // plain container are found.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            // The handler is fetched only for components that are accessible and visible. Any
            // other component yields nullptr and is skipped.
            if (auto* handler = c.isAccessible() && c.isVisible() ? c.getAccessibilityHandler() : nullptr)
            {
                const auto role = handler->getRole();
                if (role == Role::slider || role == Role::toggleButton || role == Role::radioButton
                    || role == Role::button || role == Role::progressBar)
                    found.push_back (&c);
            }
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (root);
        return found;
    }
} // namespace

TEST (EditorInteraction, EveryControlHasAUniqueTitleItsRoleAndTheHostTextAsItsValue)
{
    Session s;

    const auto found = accessibleControls (s.ui());
    std::set<juce::String> titles;
    int controls = 0, meters = 0;

    for (auto* c : found)
    {
        auto* handler = c->getAccessibilityHandler();
        const auto title = handler->getTitle();
        SCOPED_TRACE (c->getComponentID() + " " + title);
        EXPECT_TRUE (title.isNotEmpty());
        // set::insert reports false for a title already seen, so a duplicate anywhere in the
        // window fails.
        EXPECT_TRUE (titles.insert (title).second) << "unique in the window";

        // Meters are progress bars. Their value must be read-only and end in "dB", and they are
        // counted apart from the controls.
        if (handler->getRole() == juce::AccessibilityRole::progressBar)
        {
            ++meters;
            ASSERT_NE (handler->getValueInterface(), nullptr);
            EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
            EXPECT_TRUE (handler->getValueInterface()->getCurrentValueAsString().endsWith ("dB"));
            continue;
        }

        auto* panel = c->findParentComponentOfClass<ModulePanel>();
        // A control outside every ModulePanel has no host parameter. Only the module-moving arrow
        // buttons may be found there.
        if (panel == nullptr)
        {
            EXPECT_TRUE (title.startsWith ("Move the ")) << "only the arrows sit outside the panels";
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
            continue;
        }

        ++controls;
        // Every control inside a panel must map to a host parameter, so an index of -1 fails. Its
        // accessible value must read as the host's text.
        const int index = panel->hostParameterOf (*c);
        ASSERT_GE (index, 0);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), s.hostText (index));

        const auto role = handler->getRole();
        // Knobs are sliders and switches are radio buttons. Anything else in a panel is cast to
        // PictureButton and dereferenced, so it must be one. Its isToggle flag then picks between
        // a toggle button and a plain button.
        const auto expectedRole = dynamic_cast<VantorKnob*> (c) != nullptr ? juce::AccessibilityRole::slider
                                : dynamic_cast<VantorSwitch*> (c) != nullptr ? juce::AccessibilityRole::radioButton
                                : dynamic_cast<PictureButton*> (c)->isToggle ? juce::AccessibilityRole::toggleButton
                                                                             : juce::AccessibilityRole::button;
        EXPECT_EQ (role, expectedRole);
    }

    // 16 preamp, 14 compressor and 12 EQ controls, two meters.
    EXPECT_EQ (controls, 16 + 14 + 12);
    EXPECT_EQ (meters, 2);

    // Titles in words, and the EQ's band controls name the set they edit.
    std::set<juce::String> expected { "Compressor input", "Preamp low boost frequency", "EQ high boost",
                                      "Move the compressor left", "Move the preamp right", "Compressor gain reduction" };
    for (const auto& t : expected)
        EXPECT_EQ (titles.count (t), 1u) << t;

    // With the EQ's active channel parameter at 0.5, the band control's title gains ", mid
    // channel", and its value still follows its own host text.
    s.hostSets (parameters::eqBase + VantorCUVO::VantorCuvoAudioProcessor::activeChannelParam, 0.5f);
    auto& hiBoost = s.control ("eqPanel", "hiBoostKnob");
    EXPECT_EQ (hiBoost.getAccessibilityHandler()->getTitle(), "EQ high boost, mid channel");
    EXPECT_EQ (hiBoost.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               s.hostText (s.hostIndex ("eqPanel", "hiBoostKnob")));
}

TEST (EditorInteraction, TabGoesThroughThePanelsInSlotOrderThenTheArrowsAndRound)
{
    Session s;
    // Puts the EQ in slot 0, the preamp in slot 1 and the compressor in slot 2, so panel order for
    // Tab follows slots rather than a fixed panel order.
    s.hostSets (parameters::orderIndex, orderCodeToValue (encodeOrder ({ eqSlot, preampSlot, compressorSlot })));

    std::vector<juce::Component*> expected;
    // Expected order: each panel's getControls in slot order, then the arrows. There is no
    // slot0Left and no slot2Right among them.
    for (const char* id : { "eqPanel", "preampPanel", "compressorPanel" })
        for (auto* c : s.panel (id).getControls())
            expected.push_back (c);
    for (const char* id : { "slot0Right", "slot1Left", "slot1Right", "slot2Left" })
        expected.push_back (s.ui().findChildWithID (id));

    // Within a panel: the left half top to bottom, then the right half.
    auto& preamp = s.panel ("preampPanel");
    const auto preampOrder = preamp.getControls();
    ASSERT_EQ (preampOrder.size(), 16u);
    EXPECT_EQ (preampOrder.front()->getComponentID(), "gainKnob");
    EXPECT_EQ (preampOrder[10]->getComponentID(), "lpKnob");
    for (size_t i = 1; i < preampOrder.size(); ++i)
    {
        // The panel is split into halves at x = 150. Consecutive controls in the same half must
        // not go up by more than 20 pixels. A pair that crosses between halves is not checked.
        const bool sameHalf = (preampOrder[i]->getX() > 150) == (preampOrder[i - 1]->getX() > 150);
        if (sameHalf)
        {
            EXPECT_GE (preampOrder[i]->getY() + 20, preampOrder[i - 1]->getY()) << preampOrder[i]->getComponentID();
        }
    }

    // What Tab visits, by the system's own key routing, forwards and back.
    auto& w = *s.window;
    ASSERT_TRUE (w.tabTo (*expected.front()));
    // i runs one past the end, so the last Tab wraps to expected[0] through i % size. That makes
    // the order a full circle.
    for (size_t i = 1; i <= expected.size(); ++i)
    {
        EXPECT_TRUE (w.key (tabKey));
        EXPECT_TRUE (expected[i % expected.size()]->hasKeyboardFocus (false)) << i;
    }
    // From the first control, Shift+Tab must go back to the last, which is the slot2Left arrow.
    EXPECT_TRUE (w.key (juce::KeyPress (juce::KeyPress::tabKey, Keys::shiftModifier, 0)));
    EXPECT_TRUE (expected.back()->hasKeyboardFocus (false));

    // Enter on a focused arrow moves its module, as a click does.
    s.host.clear();
    // Return on that focused arrow writes the order parameter as one gesture, just as clicking it
    // does.
    EXPECT_TRUE (w.key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (s.host.events.size(), 3u);
    EXPECT_TRUE (isOneGestureOf (s.host.events, parameters::orderIndex));
}

TEST (EditorInteraction, KeysTheEditorDoesNotUseGoOnToTheHost)
{
    Session s;
    auto& w = *s.window;
    auto& mix = s.control ("compressorPanel", "mixKnob");
    auto& lamp = s.control ("compressorPanel", "analogButton");

    // Focus from a click: Space stays the host's transport key, on a knob and a lamp.
    for (auto* c : { &mix, &lamp })
    {
        // The click itself can toggle the lamp, so the recorder is cleared afterwards. Only the
        // keys are judged.
        w.click (*c);
        s.host.clear();
        // Each key must be left unconsumed so the window passes it on to the host. This covers
        // Space, a letter, Ctrl+Z (commandModifier) and F5.
        EXPECT_FALSE (w.key (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_FALSE (w.key (juce::KeyPress ('a')));
        EXPECT_FALSE (w.key (juce::KeyPress ('z', Keys::commandModifier, 0)));
        EXPECT_FALSE (w.key (juce::KeyPress (juce::KeyPress::F5Key)));
        EXPECT_TRUE (s.host.events.empty());
    }

    // A focus not given by the user (as the window hands out on activation) moves nothing.
    mix.grabKeyboardFocus();
    s.host.clear();
    EXPECT_FALSE (w.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (s.host.events.empty());
}

namespace
{
    // The mean of red, green and blue, each from 0 to 1.
    float brightness (juce::Colour c) { return (c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue()) / 3.0f; }

    /** How much brighter one picture is than another, on average, along the
        rim where the focus mark of a control is drawn (its straight edges,
        a pixel in from its bounds, at a scale). */
    float rimLift (const juce::Image& after, const juce::Image& before, juce::Component& editor, juce::Component& control, float scale)
    {
        // The control's bounds are mapped into editor coordinates, pulled in by one pixel, then
        // scaled to image pixels.
        const auto r = editor.getLocalArea (&control, control.getLocalBounds()).toFloat().reduced (1.0f) * scale;
        float sum = 0.0f;
        int count = 0;
        const auto add = [&] (float x, float y)
        {
            const int px = (int) x, py = (int) y;
            sum += brightness (after.getPixelAt (px, py)) - brightness (before.getPixelAt (px, py));
            ++count;
        };

        // Samples the top and bottom rows and the left and right columns, leaving out 6 * scale
        // pixels at each end of every edge. For an 84-pixel control at scale 1, r is 82 wide,
        // giving 70 samples per edge and 280 in all.
        for (float x = r.getX() + 6.0f * scale; x < r.getRight() - 6.0f * scale; x += 1.0f)
        {
            add (x, r.getY());
            add (x, r.getBottom() - 1.0f);
        }
        for (float y = r.getY() + 6.0f * scale; y < r.getBottom() - 6.0f * scale; y += 1.0f)
        {
            add (r.getX(), y);
            add (r.getRight() - 1.0f, y);
        }
        // This is the mean change per sampled pixel. A positive result means the rim got brighter.
        return sum / (float) count;
    }

    /** The share of pixels inside an area of the editor that differ between two pictures. */
    float changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, float scale)
    {
        // Scales the area to image pixels, widened to whole pixels. Pixels are compared exactly,
        // so 0 means identical and 1 means every pixel changed.
        const auto inside = (area.toFloat() * scale).getSmallestIntegerContainer();
        int changed = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return (float) changed / (float) (inside.getWidth() * inside.getHeight());
    }
} // namespace

TEST (EditorInteraction, TheFocusMarkAndTheReadoutAreDrawnOnTopWhereTheyBelong)
{
    Session s;
    auto& w = *s.window;
    auto& hiBoost = s.control ("preampPanel", "hiBoostKnob");
    auto& panel = s.panel ("preampPanel");

    // Each scale starts from a fresh plain snapshot. It must be taken after the previous pass has
    // restored the picture.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto plain = panelharness::snapshot (*s.editor, scale);

        // Tab draws the light rim around the control, over the faceplate and the knob.
        ASSERT_TRUE (w.tabTo (hiBoost));
        const auto marked = panelharness::snapshot (*s.editor, scale);
        const auto lift = rimLift (marked, plain, *s.editor, hiBoost, scale);
        // The measured lift is written to the test's output properties, so its margin over 0.2 can
        // be followed across runs.
        RecordProperty ("rimLiftAt" + std::to_string ((int) scale), juce::String (lift, 3).toStdString());
        EXPECT_GT (lift, 0.2f); // measured: 0.47 at 100 %, 0.63 at 200 %

        // A key shows the readout beside it, drawn over whatever lies there.
        w.key (juce::KeyPress (juce::KeyPress::pageUpKey));
        ASSERT_TRUE (panel.getReadout().isVisible());
        const auto withReadout = panelharness::snapshot (*s.editor, scale);
        const auto readoutArea = s.editor->getLocalArea (&panel, panel.getReadout().getBounds());
        // Compared with the rim-only picture, over 30 % of the readout's area must change. That
        // shows the readout is drawn over whatever lay beneath it.
        const auto share = changedShare (withReadout, marked, readoutArea, scale);
        RecordProperty ("readoutChangedAt" + std::to_string ((int) scale), juce::String (share, 3).toStdString());
        EXPECT_GT (share, 0.3f); // measured: all of it

        // Focus from a click draws no rim, and the rim goes with the focus:
        // with the value back and the readout gone, the picture is as before.
        s.hostSets (s.hostIndex ("preampPanel", "hiBoostKnob"), 0.0f);
        auto& lowBoost = s.control ("preampPanel", "lowBoostKnob");
        w.click (lowBoost);
        ASSERT_TRUE (lowBoost.hasKeyboardFocus (false));
        w.moveTo (juce::Point<float> (2.0f, 2.0f));
        panel.timerCallback (ModulePanel::lingerTimer);
        ASSERT_FALSE (panel.getReadout().isVisible());
        const auto clicked = panelharness::snapshot (*s.editor, scale);
        // The whole editor is compared exactly with the plain picture. A leftover rim, readout or
        // knob position would make the share above zero.
        EXPECT_EQ (changedShare (clicked, plain, s.editor->getLocalBounds(), scale), 0.0f);
    }
}
