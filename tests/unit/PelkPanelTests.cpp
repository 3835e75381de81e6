/*
 * Tests the compressor panel on its own, beyond what every panel shares. It covers which section a
 * touched control switches on, knobs showing the module's exact doubles, stepped switches, the
 * gain-reduction column fed from the module or from a value, and pixels of a snapshot. The
 * PelkPanel fixture owns a strip, the panel on its compressor and a recorder on the strip. Host
 * changes go straight to the strip at base + local and do not refresh the panel, so each test
 * calls refresh itself before it reads what the panel shows.
 */
#include "ModuleHarness.h"
#include "PanelHarness.h"

#include "editor/KnobTaper.h"
#include "modules/compressor/PelkUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

using P = VantorPelk::PelkAudioProcessor;
using Values = std::vector<std::pair<int, float>>;

/** The compressor's parameters start here in the host's list. */
constexpr int base = 17;

/** A strip, the compressor panel on its module (synced once, as when it is
    shown) and a host listening to the strip. */
class PelkPanel : public testing::Test
{
protected:
    // Syncs the panel once, as when shown; members are built first, so the recorder already
    // listens here.
    PelkPanel() { panel.refresh(); }

    template <typename Type>
    Type& get (const juce::String& id) { return panelharness::child<Type> (panel, id); }

    juce::Slider& slider (const juce::String& id) { return get<juce::Slider> (id); }
    juce::Component& led (int k) { return get<juce::Component> ("meterLed" + juce::String (k)); }

    /** A host's change of a compressor parameter (no announcement back). */
    void hostSets (int local, float value) { strip.setParameterValue (base + local, value); }

    // Counts the meter LEDs 1 to numMeterLeds whose alpha is above 0.5.
    int litLeds()
    {
        int lit = 0;
        for (int k = 1; k <= VantorPelk::PelkUI::numMeterLeds; ++k)
            lit += led (k).getAlpha() > 0.5f ? 1 : 0;
        return lit;
    }

    trivanta::ChannelStripAudioProcessor strip;
    P& module = strip.getCompressor();
    VantorPelk::PelkUI panel { module };
    panelharness::HostRecorder host { strip };
};

/** A pixel of a snapshot, offset from the centre of some bounds. */
juce::Colour pixelAt (const juce::Image& image, juce::Rectangle<int> bounds, int dx = 0, int dy = 0)
{
    const auto c = bounds.getCentre();
    return image.getPixelAt (c.x + dx, c.y + dy);
}

juce::Rectangle<int> boundsOf (juce::Component& c) { return c.getBoundsInParent(); }

//==============================================================================
TEST_F (PelkPanel, TouchingAControlSwitchesItsSectionOn)
{
    struct Case
    {
        const char* what;
        Values before;       // host values set before the panel's sync
        const char* id;
        // A negative value means a double-click instead of a drag.
        double value;        // < 0: double-click
        Values expected;     // what the host receives
    };
    const float on = 1.0f, off = 0.0f;
    // The host list is compared whole and in order: the control's own value first, then switching
    // the module back in, then its section on, and nothing once that section is already on.
    const Case cases[] {
        { "bypassed, mix moved", { { P::bypassParam, on } }, "mixKnob", 0.4,
          { { base + P::mixParam, 0.4f }, { base + P::bypassParam, off } } },
        { "bypassed, attack switched", { { P::bypassParam, on } }, "attackSwitch", 0.0,
          { { base + P::attackParam, 0.0f }, { base + P::bypassParam, off } } },
        { "bypassed, input reset", { { P::bypassParam, on }, { P::inputParam, 0.5f } }, "inputKnob", -1,
          { { base + P::inputParam, 0.075f }, { base + P::bypassParam, off } } },
        { "continuous attack turned", {}, "contAttackKnob", 0.2,
          { { base + P::contAttackParam, 0.2f }, { base + P::contOnParam, on } } },
        { "continuous release turned", {}, "contReleaseKnob", 0.8,
          { { base + P::contReleaseParam, 0.8f }, { base + P::contOnParam, on } } },
        { "continuous release reset", { { P::contReleaseParam, 0.9f } }, "contReleaseKnob", -1,
          { { base + P::contReleaseParam, 0.5f }, { base + P::contOnParam, on } } },
        { "continuous already on", { { P::contOnParam, on } }, "contAttackKnob", 0.2,
          { { base + P::contAttackParam, 0.2f } } },
        { "link turned", {}, "stereoLinkKnob", 0.9,
          { { base + P::stereoLinkParam, 0.9f }, { base + P::linkOnParam, on } } },
        { "link reset", { { P::stereoLinkParam, 0.9f } }, "stereoLinkKnob", -1,
          { { base + P::stereoLinkParam, 0.5f }, { base + P::linkOnParam, on } } },
        { "link already on", { { P::linkOnParam, on } }, "stereoLinkKnob", 0.9,
          { { base + P::stereoLinkParam, 0.9f } } },
        { "bypassed, continuous off, continuous attack turned", { { P::bypassParam, on } }, "contAttackKnob", 0.3,
          { { base + P::contAttackParam, 0.3f }, { base + P::bypassParam, off }, { base + P::contOnParam, on } } },
        { "active, continuous off, input turned", {}, "inputKnob", 0.6,
          { { base + P::inputParam, 0.15f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case applies program 0 before its own host values, and refreshes so the panel shows
        // them before it is touched.
        strip.applyProgram (0);
        for (const auto& [local, value] : c.before)
            hostSets (local, value);
        panel.refresh();
        host.clear();

        auto& control = slider (c.id);
        if (c.value < 0)
            panelharness::doubleClick (control);
        else
            panelharness::drag (control, c.value);

        EXPECT_EQ (host.values(), c.expected);
        EXPECT_TRUE (host.everyValueInsideAGesture());
        // Every value the host got must also be in the module, at the local index (host index
        // minus base).
        for (const auto& [index, value] : c.expected)
            EXPECT_EQ (module.getParameter (index - base), value);
    }
}

TEST_F (PelkPanel, RealMouseDragSwitchesTheLinkOnAndThenADoubleClickOnlyResets)
{
    auto& link = slider ("stereoLinkKnob");

    // A drag upwards turns the knob up and switches the link on, all between
    // mouse-down and mouse-up.
    panelharness::mouseDragBy (link, 0.0f, -60.0f);
    // Reads the module's settings, not the host list, to prove the drag reached the module.
    EXPECT_GT (module.getSettings().stereoLink.get(), 0.6);
    EXPECT_TRUE (module.getSettings().linkOn.get());
    EXPECT_TRUE (host.everyValueInsideAGesture());

    // Once the panel shows the link on, a double-click only resets the knob.
    panel.refresh();
    host.clear();
    panelharness::mouseDoubleClickOn (link);
    EXPECT_EQ (host.values(), (Values { { base + P::stereoLinkParam, 0.5f } }));
    EXPECT_TRUE (host.everyValueInsideAGesture());
}

TEST_F (PelkPanel, KnobsShowTheProgramsExactValuesAndATouchSwitchesItBackIn)
{
    // Program 6 followed by bypass, link and analog set by the host gives the panel a state the
    // program alone does not.
    strip.applyProgram (6);
    hostSets (P::bypassParam, 1.0f);
    hostSets (P::linkOnParam, 1.0f);
    hostSets (P::analogOnParam, 0.0f);
    panel.refresh();

    // The knobs read the module's own doubles, not the host's floats.
    const auto& s = module.getSettings();
    // EXPECT_DOUBLE_EQ on the module's doubles: a display built from the host's floats would
    // differ in the low bits.
    EXPECT_DOUBLE_EQ (slider ("inputKnob").getValue(), trivanta::taper::toKnob (s.input));
    EXPECT_DOUBLE_EQ (slider ("outputKnob").getValue(), trivanta::taper::toKnob (s.output));
    EXPECT_DOUBLE_EQ (slider ("mixKnob").getValue(), s.mix);
    EXPECT_DOUBLE_EQ (slider ("contAttackKnob").getValue(), s.contAttack);
    EXPECT_DOUBLE_EQ (slider ("contReleaseKnob").getValue(), s.contRelease);
    EXPECT_DOUBLE_EQ (slider ("stereoLinkKnob").getValue(), s.stereoLink);
    EXPECT_EQ (get<juce::Button> ("contOnButton").getToggleState(), s.contOn.get());

    // While it shows as bypassed, a touch switches it back in.
    host.clear();
    panelharness::drag (slider ("mixKnob"), 0.5);
    // Only the last write is checked: the mix value comes first and the bypass going off ends the
    // list.
    EXPECT_EQ (host.values().back(), std::make_pair (base + (int) P::bypassParam, 0.0f));
}

TEST_F (PelkPanel, SwitchesShowStepsBottomToTopAndIgnoreUnknownSteps)
{
    // Host value, the step it selects, and the lever position shown (or the
    // position before for a step the module does not know).
    struct Case { float host; double shown; };
    // Steps are at 0, 0.5 and 1 and a host value selects the step at or below it: 0.49 shows 0 and
    // 0.99 shows 0.5; -1 marks values outside 0 to 1, which leave the 0.5 shown before.
    const Case cases[] { { 0.0f, 0.0 }, { 0.49f, 0.0 }, { 0.5f, 0.5 }, { 0.99f, 0.5 }, { 1.0f, 1.0 },
                         { 1.6f, -1 }, { -0.3f, -1 } };

    const std::pair<const char*, int> switches[] { { "attackSwitch", P::attackParam }, { "releaseSwitch", P::releaseParam },
                                                   { "ratioSwitch", P::ratioParam }, { "hpfSwitch", P::hpfParam } };

    for (const auto& [id, local] : switches)
    {
        auto& lever = slider (id);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " from " + juce::String (c.host));
            // Each case starts with the lever at 0.5, so an ignored value can be told apart from a
            // step.
            hostSets (local, 0.5f);
            panel.refresh();

            // Written to the module directly, so out-of-range values reach it without passing the
            // strip.
            module.setParameter (local, c.host);
            panel.refresh();
            EXPECT_EQ (lever.getValue(), c.shown < 0 ? 0.5 : c.shown);
        }
    }
}

TEST_F (PelkPanel, MeterLightsOneLedPerDbOfGainReduction)
{
    struct Case { double meterDb; int lit; };
    // One LED per whole dB of reduction, capped at 20: -0.9 lights none, -14.5 lights 14, -19.99
    // lights 19, -25 lights 20.
    const Case cases[] { { 0.0, 0 }, { -0.9, 0 }, { -1.0, 1 }, { -14.5, 14 }, { -19.99, 19 }, { -20.0, 20 },
                         { -25.0, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meterDb);
        panel.showGainReduction (c.meterDb);
        EXPECT_EQ (litLeds(), c.lit);
        // The lit LEDs must be 1 up to the count, with none skipped.
        for (int k = 1; k <= c.lit; ++k)
            EXPECT_GT (led (k).getAlpha(), 0.5f) << k; // filled from 1 dB on
    }
}

TEST_F (PelkPanel, MeterShowsTheModulesGainReduction)
{
    strip.applyProgram (4);
    strip.setPlayConfigDetails (2, 2, 44100.0, 512);
    strip.prepareToPlay (44100.0, 512);
    // Half a second of a 0.5-amplitude sine on both channels, enough to make the compressor reduce
    // gain.
    juce::AudioBuffer<float> buffer (2, 22050);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (0.06 * i));
    moduleharness::runInBlocks (strip, buffer);

    const double meterDb = module.getMeterDb();
    // At least 1 dB of reduction, so the column below has at least one LED lit.
    ASSERT_LE (meterDb, -1.0);
    panel.updateMeter();
    // The same rule as the value test: floor of the reduction in dB, at most 20.
    const int lit = std::min (20, (int) std::floor (-meterDb));
    EXPECT_EQ (litLeds(), lit);

    // When the host stops sending audio the column falls, as the meter of
    // a unit whose signal went away; the next block lights it again.
    auto tick = [&] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            panel.timerCallback (VantorPelk::PelkUI::meterTimer);
    };
    // Ticks a little past the stall time, in meter periods, and the column must hold.
    tick (1 + (int) (VantorPelk::PelkUI::stallMilliseconds / VantorPelk::PelkUI::meterMilliseconds));
    EXPECT_EQ (litLeds(), lit) << "a gap between blocks is no stop";
    // Twenty more ticks take the column all the way down.
    tick (20);
    EXPECT_EQ (litLeds(), 0);

    juce::AudioBuffer<float> block (2, 512);
    // Copies the sine and keeps only its first 512 samples, one block of real audio.
    block.makeCopyOf (buffer);
    block.setSize (2, 512, true);
    juce::MidiBuffer midi;
    strip.processBlock (block, midi);
    tick (1);
    EXPECT_GT (litLeds(), 0);
}

TEST_F (PelkPanel, LedsAndLampsLightOnThePicture)
{
    // -16 dB lights LEDs 1 to 16, so LEDs 14 and 15 are lit and 17 is dark.
    panel.showGainReduction (-16.0);
    auto image = panelharness::snapshot (panel);
    const auto lit = [&] (juce::Component& c) { return pixelAt (image, boundsOf (c)); };

    // Beside the white-hot centre, the colour of the lens shows.
    const auto green = pixelAt (image, boundsOf (led (14)), 3, 3);
    const auto yellow = pixelAt (image, boundsOf (led (15)), 3, 3);
    const auto dark = lit (led (17));
    EXPECT_GT (green.getGreen(), 150);
    EXPECT_LT (green.getRed(), green.getGreen() / 2);
    EXPECT_GT (yellow.getRed(), 150);
    EXPECT_GT (yellow.getGreen(), 100);
    EXPECT_LT (dark.getBrightness(), 0.35f);
    EXPECT_GT (lit (get<juce::Component> ("powerLed")).getGreen(), 150);

    // The compressor-in lamp is lit while active and dark once bypassed.
    auto& lamp = get<juce::Component> ("compressorInButton");
    const auto activeLamp = lit (lamp);
    hostSets (P::bypassParam, 1.0f);
    panel.refresh();
    image = panelharness::snapshot (panel);
    // Bypassing must dim the compressor-in lamp by more than 0.3 in brightness.
    EXPECT_GT (activeLamp.getBrightness(), lit (lamp).getBrightness() + 0.3f);

    // A switch lever up covers the upper part of its bounds, down the lower.
    auto& ratio = slider ("ratioSwitch");
    // A quarter-height band 3 px below the lever's top, and the same band moved to end 3 px above
    // its bottom: for a 40 px switch, rows 3 to 13 and 27 to 37.
    const auto upper = ratio.getBoundsInParent().withHeight (ratio.getHeight() / 4).translated (0, 3);
    const auto lower = upper.translated (0, ratio.getHeight() - upper.getHeight() - 6);
    hostSets (P::ratioParam, 1.0f);
    panel.refresh();
    image = panelharness::snapshot (panel);
    const auto leverUpTop = pixelAt (image, upper), leverUpBottom = pixelAt (image, lower);
    hostSets (P::ratioParam, 0.0f);
    panel.refresh();
    image = panelharness::snapshot (panel);
    const auto leverDownTop = pixelAt (image, upper), leverDownBottom = pixelAt (image, lower);
    // Moving the lever up must brighten the upper band and darken the lower one, each by more than
    // 0.2.
    EXPECT_GT (leverUpTop.getBrightness(), leverDownTop.getBrightness() + 0.2f);
    EXPECT_GT (leverDownBottom.getBrightness(), leverUpBottom.getBrightness() + 0.2f);
}

} // namespace
