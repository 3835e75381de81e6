// What every module panel does through the shared ModulePanel base, run over
// the three panels headless (Xvfb): timers only while shown, the knob taper,
// one gesture per drag, click and double-click, a refresh that shows the host
// and writes nothing, LEDs that take no clicks. Each panel's controls and
// values are in its row of the table below; what only one panel does is
// tested in that panel's own file.

#include "PanelHarness.h"

#include "editor/KnobTaper.h"
#include "modules/compressor/PelkUI.h"
#include "modules/eq/CUVOUI.h"
#include "modules/preamp/DornUI.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace panelharness;
using trivanta::ChannelStripAudioProcessor;
using trivanta::ModulePanel;

namespace
{
    using Dorn = VantorDorn::Dorn500AudioProcessor;
    using Pelk = VantorPelk::PelkAudioProcessor;
    using Cuvo = VantorCUVO::VantorCuvoAudioProcessor;
    using Values = std::vector<std::pair<int, float>>;

    // One parameter write, by index within the module (turned into a host index through
    // Bench::global), used for expected side writes and for host automation.
    struct Setting
    {
        int local;
        float value;
    };

    /** A slider moved to a position, and the value that writes. */
    struct SliderMove
    {
        const char* id;
        int local;
        // Slider position the drag moves to; for every row in the table this equals the value
        // written, because these sliders map one to one.
        double position;
        float written;
    };

    /** A knob a double-click takes back to its default, and what else that
        writes (a section it switches on, a linked control). */
    struct Reset
    {
        const char* id;
        int local;
        // Default the double-click writes first; the entries of alsoWrites must follow in exactly
        // this order, since the test compares the whole list.
        float value;
        std::vector<Setting> alsoWrites;
    };

    struct Lamp
    {
        const char* id;
        int local;
        // Whether the lamp lights when its parameter is high; false for the compressor-in lamp,
        // which lights while the bypass parameter is low.
        bool litWhenSet;
    };

    struct Drag
    {
        const char* id;
        int local;
        // Vertical mouse distance in pixels; negative moves upwards, which turns the knob up.
        float dy;
        float above; // the value exceeds this after the drag
    };

    struct Panel
    {
        const char* name;
        int slot;
        std::function<std::unique_ptr<ModulePanel> (ChannelStripAudioProcessor&)> make;
        // Only panels with a meter must run the meter timer while shown; Cuvo has none and must
        // keep it stopped.
        bool hasMeter;
        std::vector<SliderMove> sliders;          // every slider, not tapered, and where it writes
        // Knobs that go through the taper rather than mapping their position straight to the
        // value, listed by id and local index.
        std::vector<std::pair<const char*, int>> tapered;
        std::vector<Reset> resets;
        std::vector<Lamp> lamps;
        // Components that look like buttons but must swallow clicks without writing anything.
        std::vector<const char*> leds;
        Drag drag;
        // Each inner list is applied together on a fresh strip, so every entry is tested apart
        // from the others.
        std::vector<std::vector<Setting>> hostChanges; // automation the refresh shows, each on its own
    };

    // Index of a parameter in one of Cuvo's sets; for example, band (0, p) is p itself in set 0.
    constexpr int band (int set, int parameter) { return set * Cuvo::parametersPerSet + parameter; }

    const Panel panels[] {
        { "Dorn", trivanta::preampSlot,
          [] (ChannelStripAudioProcessor& s) -> std::unique_ptr<ModulePanel> { return std::make_unique<VantorDorn::DornUI> (s.getPreamp()); },
          true,
          { { "gainKnob", Dorn::gainIndex, 0.75, 0.75f }, { "outputKnob", Dorn::outputIndex, 0.375, 0.375f },
            { "lpKnob", Dorn::lpIndex, 0.5, 0.5f }, { "hpKnob", Dorn::hpIndex, 0.25, 0.25f },
            { "hiFreqSwitch", Dorn::hiFreqIndex, 1.0, 1.0f }, { "lowFreqSwitch", Dorn::lowFreqIndex, 0.0, 0.0f } },
          { { "hiBoostKnob", Dorn::hiBoostIndex }, { "lowBoostKnob", Dorn::lowBoostIndex } },
          { { "gainKnob", Dorn::gainIndex, 0.5f, { { Dorn::outputIndex, 0.5f } } },
            { "outputKnob", Dorn::outputIndex, 0.5f, { { Dorn::gainIndex, 0.5f } } },
            { "hiBoostKnob", Dorn::hiBoostIndex, 0.0f, {} },
            { "lowBoostKnob", Dorn::lowBoostIndex, 0.0f, {} },
            { "lpKnob", Dorn::lpIndex, 1.0f, { { Dorn::lpOnIndex, 1.0f } } }, // an idle low-pass switches on
            { "hpKnob", Dorn::hpIndex, 0.0f, { { Dorn::hpOnIndex, 1.0f } } } },
          { { "eqButton", Dorn::eqIndex, true }, { "polButton", Dorn::polIndex, true },
            { "analogButton", Dorn::analogIndex, true }, { "lpOnButton", Dorn::lpOnIndex, true },
            { "hpOnButton", Dorn::hpOnIndex, true }, { "linkButton", Dorn::linkIndex, true } },
          { "meterLed0", "meterLed4", "lpSlopeLed2", "hpSlopeLed4", "powerLed" },
          { "gainKnob", Dorn::gainIndex, -50.0f, 0.6f },
          { { { Dorn::gainIndex, 0.75f } }, { { Dorn::hiBoostIndex, 0.575f }, { Dorn::polIndex, 1.0f } } } },

        { "Pelk", trivanta::compressorSlot,
          [] (ChannelStripAudioProcessor& s) -> std::unique_ptr<ModulePanel> { return std::make_unique<VantorPelk::PelkUI> (s.getCompressor()); },
          true,
          { { "mixKnob", Pelk::mixParam, 0.25, 0.25f }, { "attackSwitch", Pelk::attackParam, 0.5, 0.5f },
            { "releaseSwitch", Pelk::releaseParam, 1.0, 1.0f }, { "ratioSwitch", Pelk::ratioParam, 0.5, 0.5f },
            { "hpfSwitch", Pelk::hpfParam, 1.0, 1.0f }, { "contAttackKnob", Pelk::contAttackParam, 0.2, 0.2f },
            { "contReleaseKnob", Pelk::contReleaseParam, 0.9, 0.9f }, { "stereoLinkKnob", Pelk::stereoLinkParam, 0.1, 0.1f } },
          { { "inputKnob", Pelk::inputParam }, { "outputKnob", Pelk::outputParam } },
          { { "inputKnob", Pelk::inputParam, 0.075f, {} },
            { "outputKnob", Pelk::outputParam, 0.075f, {} },
            { "mixKnob", Pelk::mixParam, 1.0f, {} },
            { "contAttackKnob", Pelk::contAttackParam, 0.5f, { { Pelk::contOnParam, 1.0f } } },
            { "contReleaseKnob", Pelk::contReleaseParam, 0.5f, { { Pelk::contOnParam, 1.0f } } },
            { "stereoLinkKnob", Pelk::stereoLinkParam, 0.5f, { { Pelk::linkOnParam, 1.0f } } } },
          { { "compressorInButton", Pelk::bypassParam, false }, { "contOnButton", Pelk::contOnParam, true },
            { "linkOnButton", Pelk::linkOnParam, true }, { "analogButton", Pelk::analogOnParam, true } },
          { "meterLed1", "meterLed14", "meterLed20", "powerLed" },
          { "stereoLinkKnob", Pelk::stereoLinkParam, -60.0f, 0.6f },
          { { { Pelk::bypassParam, 1.0f }, { Pelk::linkOnParam, 1.0f }, { Pelk::analogOnParam, 0.0f } } } },

        { "Cuvo", trivanta::eqSlot,
          [] (ChannelStripAudioProcessor& s) -> std::unique_ptr<ModulePanel> { return std::make_unique<VantorCUVO::CUVOUI> (s.getEq()); },
          false,
          // The selector last: the band controls before it edit the stereo set.
          { { "hiAttenFreqSwitch", Cuvo::hiAttenFreqParam, 1.0, 1.0f }, { "hiAttenKnob", Cuvo::hiAttenParam, 0.3, 0.3f },
            { "hiFreqKnob", Cuvo::hiFreqParam, 4.0 / 6.0, 4.0f / 6.0f }, { "bandwidthKnob", Cuvo::hiQParam, 0.25, 0.25f },
            { "loFreqSwitch", Cuvo::loFreqParam, 0.0, 0.0f }, { "padKnob", Cuvo::padParam, 0.5, 0.5f },
            { "midSideSwitch", Cuvo::activeChannelParam, 0.5, 0.5f } },
          { { "hiBoostKnob", Cuvo::hiBoostParam }, { "loBoostKnob", Cuvo::loBoostParam }, { "loAttenKnob", Cuvo::loAttenParam } },
          { { "padKnob", Cuvo::padParam, 1.0f, {} }, { "bandwidthKnob", Cuvo::hiQParam, 0.5f, {} },
            { "hiFreqKnob", Cuvo::hiFreqParam, 0.5f, {} }, { "hiBoostKnob", Cuvo::hiBoostParam, 0.0f, {} },
            { "loBoostKnob", Cuvo::loBoostParam, 0.0f, {} }, { "loAttenKnob", Cuvo::loAttenParam, 0.0f, {} },
            { "hiAttenKnob", Cuvo::hiAttenParam, 0.0f, {} } },
          { { "eqInButton", Cuvo::onParam, true }, { "analogButton", Cuvo::analogParam, true } },
          { "powerLamp", "midSideLegend" },
          { "bandwidthKnob", Cuvo::hiQParam, -50.0f, 0.6f },
          // The selector, the switches and a band value, on a module that is on or off.
          { { { Cuvo::onParam, 0.0f }, { Cuvo::activeChannelParam, 0.5f } },
            { { Cuvo::onParam, 0.0f }, { Cuvo::activeChannelParam, 1.0f } },
            { { Cuvo::onParam, 1.0f }, { Cuvo::activeChannelParam, 1.0f } },
            { { Cuvo::onParam, 0.0f }, { Cuvo::analogParam, 0.0f } },
            { { Cuvo::onParam, 0.0f }, { band (0, Cuvo::hiBoostParam), 0.4f } },
            { { Cuvo::onParam, 1.0f } } } },
    };

    // Gives each instantiation the panel's name, so a failing test reads as
    // Panels/PanelContract.X/Dorn.
    std::string nameOf (const testing::TestParamInfo<Panel>& info) { return info.param.name; }

    /** Names the panel in failure messages (found by GoogleTest). */
    void PrintTo (const Panel& panel, std::ostream* os) { *os << panel.name; }

    /** A strip, a host listening to it and the panel on the strip's module,
        synced once as when it is shown. */
    struct Bench
    {
        // Members are built in declaration order, so strip exists before make (strip) uses it and
        // the recorder is already listening when the constructor refreshes; the panel, declared
        // last, is destroyed first.
        explicit Bench (const Panel& p) : row (p), panel (p.make (strip)) { panel->refresh(); }

        // Turns a module-local index into the strip's host index for this row's slot.
        int global (int local) const { return trivanta::parameters::globalIndex (row.slot, local); }

        HostEvent opened (int local) const { return { HostEvent::gestureBegin, global (local), 0.0f }; }
        HostEvent closed (int local) const { return { HostEvent::gestureEnd, global (local), 0.0f }; }
        HostEvent changed (int local, float v) const { return { HostEvent::value, global (local), v }; }

        template <typename Type>
        Type& find (const juce::String& id) { return child<Type> (*panel, id); }

        juce::Slider& slider (const juce::String& id) { return find<juce::Slider> (id); }
        juce::Button& button (const juce::String& id) { return find<juce::Button> (id); }

        /** A host's own change (never echoed back to the host), then a refresh. */
        void hostSets (int local, float v)
        {
            // Goes through the strip, not the panel, so the recorder's values show only what the
            // panel itself sends.
            strip.setParameterValue (global (local), v);
            panel->refresh();
        }

        float hostValue (int local) { return strip.getParameterValue (global (local)); }

        std::vector<float> allValues()
        {
            std::vector<float> values;
            // Snapshot of every strip parameter, compared before and after to prove nothing was
            // written by any path.
            for (int i = 0; i < trivanta::parameters::count; ++i)
                values.push_back (strip.getParameterValue (i));
            return values;
        }

        const Panel& row;
        ChannelStripAudioProcessor strip;
        HostRecorder host { strip };
        std::unique_ptr<ModulePanel> panel;
    };

    class PanelContract : public testing::TestWithParam<Panel>
    {
    protected:
        // The table row this instantiation runs, held for the whole test.
        const Panel& p = GetParam();
    };
} // namespace

//==============================================================================
TEST_P (PanelContract, TimersRunOnlyWhileShown)
{
    Bench b (p);
    const auto& knob = p.sliders.front();
    // The host first shows a value other than the one the knob should end on, and the strip then
    // moves to it without a refresh, so only the refresh done when showing can bring the slider
    // there.
    b.hostSets (knob.local, knob.written == 0.25f ? 0.5f : 0.25f);
    b.strip.setParameterValue (b.global (knob.local), knob.written);
    EXPECT_FALSE (b.panel->isTimerRunning (ModulePanel::refreshTimer));
    EXPECT_FALSE (b.panel->isTimerRunning (ModulePanel::meterTimer));

    b.panel->setVisible (true);
    // Showing starts the refresh timer at 80 ms and, for metered panels, the meter timer at 50 ms.
    EXPECT_EQ (b.panel->getTimerInterval (ModulePanel::refreshTimer), 80);
    if (p.hasMeter)
        EXPECT_EQ (b.panel->getTimerInterval (ModulePanel::meterTimer), 50);
    else
        EXPECT_FALSE (b.panel->isTimerRunning (ModulePanel::meterTimer));
    EXPECT_NEAR (b.slider (knob.id).getValue(), knob.position, 1e-6) << "refreshed on showing";

    b.panel->setVisible (false);
    EXPECT_FALSE (b.panel->isTimerRunning (ModulePanel::refreshTimer));
    EXPECT_FALSE (b.panel->isTimerRunning (ModulePanel::meterTimer));
}

TEST_P (PanelContract, TaperedKnobsFollowTheTaperBothWays)
{
    // The lower 60 % of the travel covers 0 to 0.15.
    struct Case { double knob; float host; };
    // The taper is linear in two pieces: 0.3 is half of the lower 60 %, giving half of 0.15,
    // 0.075; 0.8 is halfway up the upper 40 %, giving 0.15 + 0.85 / 2 = 0.575.
    const Case cases[] { { 0.0, 0.0f }, { 0.3, 0.075f }, { 0.4, 0.1f }, { 0.6, 0.15f }, { 0.8, 0.575f }, { 1.0, 1.0f } };

    // A fresh bench per knob, so one knob's writes never change another's start.
    for (const auto& [id, local] : p.tapered)
    {
        Bench b (p);
        auto& knob = b.slider (id);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " at " + juce::String (c.knob));
            // Start each case from 0.5, so a drag to any case position is a real move that has to
            // write.
            b.hostSets (local, 0.5f);
            b.host.clear();
            drag (knob, c.knob);
            // A drag to one position must produce exactly one value, and it must be the tapered
            // one.
            ASSERT_EQ (b.host.values().size(), 1u);
            EXPECT_EQ (b.host.values()[0].first, b.global (local));
            EXPECT_FLOAT_EQ (b.host.values()[0].second, c.host);
            EXPECT_NEAR (b.host.values()[0].second, c.host, 1e-6);
            EXPECT_TRUE (b.host.everyValueInsideAGesture());

            // The reverse direction: a host value must put the knob back at the same position.
            b.hostSets (local, c.host);
            EXPECT_NEAR (knob.getValue(), c.knob, 1e-6);
        }
    }
}

TEST_P (PanelContract, EverySliderWritesItsOwnParameterInOneGesture)
{
    // One bench for all sliders, so the table order matters: Cuvo's selector comes last because
    // moving it earlier would change which set the band controls edit.
    Bench b (p);

    for (const auto& c : p.sliders)
    {
        SCOPED_TRACE (c.id);
        b.host.clear();
        drag (b.slider (c.id), c.position);

        ASSERT_FALSE (b.host.values().empty());
        // Only the first value is checked, since a slider may go on to switch its section on; the
        // gesture must open before it.
        EXPECT_EQ (b.host.values()[0], std::make_pair (b.global (c.local), c.written));
        EXPECT_EQ (b.host.events.front(), b.opened (c.local));
        EXPECT_TRUE (b.host.everyValueInsideAGesture());
        // The module itself must hold exactly the written value, not just the host's copy.
        EXPECT_EQ (b.strip.getModule (p.slot).getParameter (c.local), c.written);
    }
}

TEST_P (PanelContract, DoubleClickResetsAKnobAsOneGesture)
{
    // Through the mouse handlers as JUCE delivers a double-click, and as the
    // slider's own double-click return.
    for (const bool mouse : { true, false })
    {
        for (const auto& c : p.resets)
        {
            SCOPED_TRACE (juce::String (c.id) + (mouse ? ", mouse" : ", slider"));
            Bench b (p);
            // 0.3 is none of the table defaults, so the reset always changes the value.
            b.hostSets (c.local, 0.3f);
            b.host.clear();

            if (mouse)
                mouseDoubleClickOn (b.slider (c.id));
            else
                doubleClick (b.slider (c.id));

            Values expected { { b.global (c.local), c.value } };
            for (const auto& also : c.alsoWrites)
                expected.emplace_back (b.global (also.local), also.value);
            // The whole list must match in order: the reset first, then each side write, and
            // nothing else.
            EXPECT_EQ (b.host.values(), expected);
            EXPECT_EQ (b.hostValue (c.local), c.value);
            EXPECT_TRUE (b.host.everyValueInsideAGesture());
        }
    }
}

TEST_P (PanelContract, LampsWriteTheOppositeInOneGestureAndLightAtTheNextRefresh)
{
    for (const auto& c : p.lamps)
    {
        SCOPED_TRACE (c.id);
        Bench b (p);
        auto& button = b.button (c.id);

        // Two clicks test both directions, off to on and back.
        for (int click = 0; click < 2; ++click)
        {
            const float before = b.hostValue (c.local);
            const bool litBefore = button.getToggleState();
            // The lamp shown before the click must already match the host value, read through
            // litWhenSet.
            EXPECT_EQ (litBefore, (before > 0.5f) == c.litWhenSet);

            b.host.clear();
            panelharness::click (button);
            // One click gives exactly open, one value that is the opposite of before (1 - 0 = 1, 1
            // - 1 = 0), and close.
            EXPECT_EQ (b.host.events, (std::vector<HostEvent> { b.opened (c.local), b.changed (c.local, 1.0f - before), b.closed (c.local) }));
            EXPECT_EQ (b.hostValue (c.local), 1.0f - before);
            // The click writes the host but does not relight the lamp itself; only the next
            // refresh does.
            EXPECT_EQ (button.getToggleState(), litBefore) << "until the refresh";

            b.panel->refresh();
            EXPECT_EQ (button.getToggleState(), ! litBefore);
        }
    }
}

TEST_P (PanelContract, TheRefreshShowsTheHostAndNeverWrites)
{
    // A new strip and every program, with each piece of host automation on
    // top: the refresh shows it and sends nothing, not even later from the
    // message loop.
    for (int program = -1; program < 11; ++program)
    {
        for (const auto& changes : p.hostChanges)
        {
            SCOPED_TRACE ("program " + juce::String (program) + ", " + juce::String (changes.front().local) + " = "
                          + juce::String (changes.front().value));
            Bench b (p);
            if (program >= 0)
                b.strip.applyProgram (program);
            for (const auto& change : changes)
                b.strip.setParameterValue (b.global (change.local), change.value);
            // Messages the program queues are delivered and then cleared, so they are not counted
            // as writes by the refresh.
            deliverPendingMessages(); // the program's own announcements
            b.host.clear();
            const auto before = b.allValues();

            // Two refreshes, each followed by a message-loop pass, catch any write the panel would
            // defer.
            b.panel->refresh();
            deliverPendingMessages();
            b.panel->refresh();
            deliverPendingMessages();

            EXPECT_TRUE (b.host.events.empty());
            EXPECT_EQ (b.allValues(), before);

            for (const auto& c : p.sliders)
            {
                auto& slider = b.slider (c.id);
                // The panel is asked which host parameter the slider shows, so a selector that
                // retargets band controls is followed, not the table's local index.
                const int shown = b.panel->hostParameterOf (slider);
                ASSERT_GE (shown, 0) << c.id;
                // A selector shows its step exactly; a knob the module's own double.
                const int positions = b.strip.getModule (p.slot).getParameterSteps (shown).count;
                if (positions > 0)
                    EXPECT_EQ (slider.getValue(), std::round (b.hostValue (shown) * (positions - 1.0)) / (positions - 1.0)) << c.id;
                else
                    EXPECT_NEAR (slider.getValue(), b.hostValue (shown), 1e-6) << c.id;
            }
            for (const auto& [id, local] : p.tapered)
            {
                auto& knob = b.slider (id);
                const int shown = b.panel->hostParameterOf (knob);
                ASSERT_GE (shown, 0) << id;
                // Tapered knobs must show the host value passed through taper::toKnob.
                EXPECT_NEAR (knob.getValue(), trivanta::taper::toKnob (b.hostValue (shown)), 1e-6) << id << " through the taper";
            }
            for (const auto& c : p.lamps)
                EXPECT_EQ (b.button (c.id).getToggleState(), (b.hostValue (c.local) >= 0.5f) == c.litWhenSet) << c.id;
        }
    }
}

TEST_P (PanelContract, MouseDragIsOneGestureFromPressToRelease)
{
    Bench b (p);
    auto& knob = b.slider (p.drag.id);

    // A press touches the parameter for a host's touch automation even
    // before the knob moves.
    mouseDragBy (knob, 0.0f, 0.0f);
    // Pressing and releasing without moving still opens and closes the gesture, with no value in
    // between.
    EXPECT_EQ (b.host.events, (std::vector<HostEvent> { b.opened (p.drag.local), b.closed (p.drag.local) }));

    b.host.clear();
    mouseDragBy (knob, 0.0f, p.drag.dy);
    const auto& events = b.host.events;
    // At least four events means at least two more between the opening and the closing.
    ASSERT_GE (events.size(), 4u);
    EXPECT_EQ (events.front(), b.opened (p.drag.local)) << "the gesture opens on mouse-down";
    EXPECT_EQ (events.back().kind, HostEvent::gestureEnd);
    EXPECT_TRUE (b.host.everyValueInsideAGesture());
    // An upward drag of the table's distance must lift the value past the row's threshold.
    EXPECT_GT (b.hostValue (p.drag.local), p.drag.above);
}

TEST_P (PanelContract, LedsIgnoreClicks)
{
    Bench b (p);
    b.host.clear();
    const auto before = b.allValues();

    // Every LED of the row is clicked before checking, so any one that wrote would fail the test.
    for (const auto* id : p.leds)
        panelharness::click (b.button (id));

    EXPECT_TRUE (b.host.events.empty());
    EXPECT_EQ (b.allValues(), before);
}

INSTANTIATE_TEST_SUITE_P (Panels, PanelContract, testing::ValuesIn (panels), nameOf);
