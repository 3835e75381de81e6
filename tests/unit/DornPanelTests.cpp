// The preamp panel driven as a user and as a host would, headless (Xvfb).

#include "PanelHarness.h"

#include "modules/preamp/DornUI.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace panelharness;
using P = VantorDorn::Dorn500AudioProcessor;

namespace
{

/** Global index of a preamp parameter. */
int global (int local)
{
    // Preamp parameters sit in the strip's flat parameter list at an offset, so every expected
    // event and value in these tests is keyed by this global index.
    return trivanta::parameters::preampBase + local;
}

// These build the events the recorder is compared against. Gesture begin and end carry 0, so only
// value events hold a real number.
HostEvent opened (int local) { return { HostEvent::gestureBegin, global (local), 0.0f }; }
HostEvent closed (int local) { return { HostEvent::gestureEnd, global (local), 0.0f }; }
HostEvent changed (int local, float v) { return { HostEvent::value, global (local), v }; }

using Values = std::vector<std::pair<int, float>>;

/** A strip, a host listening to it and the preamp panel on the strip's preamp. */
struct Bench
{
    // One refresh at construction brings every panel control in line with the strip before a test
    // drives it.
    Bench() { panel.refresh(); }

    // strip is declared first so it is built before host and panel, which both take it in their
    // initialisers. Moving it below them would hand them an unbuilt strip.
    trivanta::ChannelStripAudioProcessor strip;
    HostRecorder host { strip };
    VantorDorn::DornUI panel { strip.getPreamp() };

    // Looks up a panel child by its component ID through the harness. slider and button below are
    // the two common cases.
    template <typename Type>
    Type& find (const juce::String& id) { return child<Type> (panel, id); }

    juce::Slider& slider (const juce::String& id) { return find<juce::Slider> (id); }
    juce::Button& button (const juce::String& id) { return find<juce::Button> (id); }

    /** A host's own change (never echoed back to the host), then a refresh. */
    void hostSets (int local, float v)
    {
        // Writes straight to the strip rather than through a control, and refresh then pulls the
        // value into the panel. Tests use this to set up state that the recorder should not see.
        strip.setParameterValue (global (local), v);
        panel.refresh();
    }

    float hostValue (int local) { return strip.getParameterValue (global (local)); }

    // Exposes the preamp's decoded settings, such as slope indices and filter on flags, next to
    // the normalised host values.
    const VantorDorn::DornSettings& settings() { return strip.getPreamp().getSettings(); }

    /** Runs blocks of a constant signal through the strip until the preamp's
        smoothed level has settled on it. */
    void settleLevel (float amplitude)
    {
        // 30 blocks of 8192 samples at 44100 Hz feed about 5.6 seconds of the constant.
        constexpr int block = 8192;
        strip.setPlayConfigDetails (1, 1, 44100.0, block);
        strip.prepareToPlay (44100.0, block);
        juce::AudioBuffer<float> buffer (1, block);
        juce::MidiBuffer midi;
        for (int i = 0; i < 30; ++i)
        {
            // processBlock works in place, so the constant is written again on each pass. Without
            // that, the next block would carry the previous output.
            buffer.clear();
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), amplitude, block);
            strip.processBlock (buffer, midi);
        }
    }
};

} // namespace

//==============================================================================
TEST (DornPanel, GainLinkMirrorsTheOtherGainOnlyWhenLinkIsOn)
{
    // Each pass builds a fresh Bench, so the linked run leaves nothing behind for the unlinked
    // one.
    for (const bool linked : { true, false })
    {
        Bench b;
        b.hostSets (P::linkIndex, linked ? 1.0f : 0.0f);
        // Clearing after the link is set keeps only the drag's own events in the record.
        b.host.clear();

        drag (b.slider ("gainKnob"), 0.75);

        // With link on, the output follows as one minus the gain, so 0.75 gives 0.25. The output
        // gesture opens inside the gain's, and both close after the last value, gain first.
        const std::vector<HostEvent> expected = linked
            ? std::vector<HostEvent> { opened (P::gainIndex), changed (P::gainIndex, 0.75f),
                                       opened (P::outputIndex), changed (P::outputIndex, 0.25f),
                                       closed (P::gainIndex), closed (P::outputIndex) }
            : std::vector<HostEvent> { opened (P::gainIndex), changed (P::gainIndex, 0.75f), closed (P::gainIndex) };
        EXPECT_EQ (b.host.events, expected) << "link " << linked;
        // Unlinked, the output keeps its starting value of 0.5.
        EXPECT_FLOAT_EQ (b.hostValue (P::outputIndex), linked ? 0.25f : 0.5f);

        // The output knob drives the gain the same way.
        b.panel.refresh();
        b.host.clear();
        drag (b.slider ("outputKnob"), 0.375);
        // In the reverse direction, output 0.375 gives gain 1 - 0.375 = 0.625. Only values are
        // compared here, and gesture pairing is checked on the next line.
        const auto expectedValues = linked
            ? Values { { global (P::outputIndex), 0.375f }, { global (P::gainIndex), 0.625f } }
            : Values { { global (P::outputIndex), 0.375f } };
        EXPECT_EQ (b.host.values(), expectedValues);
        EXPECT_TRUE (b.host.everyValueInsideAGesture());
    }
}

TEST (DornPanel, HostAutomationMovesOnlyItsOwnControlAndTheRefreshWritesNothing)
{
    Bench b;
    // Clearing before hostSets leaves in the record any event the refresh might send, so the last
    // check can catch it.
    b.host.clear();
    b.hostSets (P::gainIndex, 0.75f);

    // Only the gain knob moves to 0.75. The output stays at 0.5 in both the panel and the strip,
    // so a host write does not apply the link.
    EXPECT_NEAR (b.slider ("gainKnob").getValue(), 0.75, 1e-6);
    EXPECT_NEAR (b.slider ("outputKnob").getValue(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ (b.hostValue (P::outputIndex), 0.5f);
    EXPECT_TRUE (b.host.events.empty());
}

TEST (DornPanel, ToneControlsSwitchTheirSectionOnWithinTheSameGesture)
{
    // written is what the host receives, which can differ from the slider position. The boost
    // knobs dragged to 0.4 write 0.1, while switches and filter knobs write their position.
    struct Case { const char* id; double to; int index; float written; int onIndex; };
    const Case cases[] {
        { "hiBoostKnob", 0.4, P::hiBoostIndex, 0.1f, P::eqIndex },
        { "lowBoostKnob", 0.4, P::lowBoostIndex, 0.1f, P::eqIndex },
        { "hiFreqSwitch", 1.0, P::hiFreqIndex, 1.0f, P::eqIndex },
        { "lowFreqSwitch", 0.0, P::lowFreqIndex, 0.0f, P::eqIndex },
        { "lpKnob", 0.5, P::lpIndex, 0.5f, P::lpOnIndex },
        { "hpKnob", 0.25, P::hpIndex, 0.25f, P::hpOnIndex },
    };

    for (const auto& c : cases)
    {
        for (const bool alreadyOn : { false, true })
        {
            Bench b;
            // Every control is tried with its section both on and off, each time in a fresh Bench.
            b.hostSets (c.onIndex, alreadyOn ? 1.0f : 0.0f);
            b.host.clear();

            drag (b.slider (c.id), c.to);

            // When the section is off, the drag opens a second gesture for its on switch, writes 1
            // and closes both in the same order as the gain link. When the section is already on,
            // the switch is not written at all.
            const auto expected = alreadyOn
                ? std::vector<HostEvent> { opened (c.index), changed (c.index, c.written), closed (c.index) }
                : std::vector<HostEvent> { opened (c.index), changed (c.index, c.written),
                                           opened (c.onIndex), changed (c.onIndex, 1.0f), closed (c.index), closed (c.onIndex) };
            EXPECT_EQ (b.host.events, expected) << c.id << (alreadyOn ? " (on)" : " (off)");
            // Either way the section ends up on.
            EXPECT_EQ (b.hostValue (c.onIndex), 1.0f) << c.id;
        }
    }
}

TEST (DornPanel, SlopeButtonsStepThroughTheSlopesAndSwitchTheirFilterOn)
{
    struct Case { const char* button; int slopeIndex; int onIndex; const char* ledStem; };
    const Case cases[] {
        { "lpSlopeButton", P::lpSlopeIndex, P::lpOnIndex, "lpSlopeLed" },
        { "hpSlopeButton", P::hpSlopeIndex, P::hpOnIndex, "hpSlopeLed" },
    };

    for (const auto& c : cases)
    {
        Bench b;
        // Starting from the last slope makes the first click wrap to slope 0 while the filter is
        // still off.
        b.hostSets (c.slopeIndex, 1.0f); // 36 dB/oct, filter off
        b.host.clear();

        // 36 -> 6 -> 12 -> 18 -> 24 -> 36 dB/oct
        const float expectedValues[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
        for (int i = 0; i < 5; ++i)
        {
            click (b.button (c.button));
            // The refresh after each click puts the new slope on the LEDs before they are checked.
            b.panel.refresh();

            Values expected { { global (c.slopeIndex), expectedValues[i] } };
            // Only the first click finds the filter off, so only that click also writes the on
            // switch.
            if (i == 0)
                expected.push_back ({ global (c.onIndex), 1.0f });
            EXPECT_EQ (b.host.values(), expected) << c.button << " click " << i;
            EXPECT_TRUE (b.host.everyValueInsideAGesture());
            b.host.clear();

            // The settings hold the slope as an index from 0 to 4, which must equal the click
            // number.
            const int slope = c.slopeIndex == P::lpSlopeIndex ? b.settings().lpSlope : b.settings().hpSlope;
            EXPECT_EQ (slope, i) << c.button;
            // Exactly the LED matching the index has alpha 1, and every other LED has alpha 0.
            for (int led = 0; led < 5; ++led)
                EXPECT_EQ (b.find<juce::Component> (c.ledStem + juce::String (led)).getAlpha(), led == i ? 1.0f : 0.0f)
                    << c.ledStem << led << " at slope " << i;
        }
        EXPECT_TRUE (c.onIndex == P::lpOnIndex ? b.settings().lpOn : b.settings().hpOn);
    }
}

TEST (DornPanel, MouseDragOfTheGainMovesTheOutputAndALeverFlipsUp)
{
    Bench b;
    // In a fresh Bench the link is on, as the output following 1 - gain shows. A 50 pixel upward
    // drag must lift the gain past 0.6.
    mouseDragBy (b.slider ("gainKnob"), 0.0f, -50.0f);
    EXPECT_GT (b.hostValue (P::gainIndex), 0.6f);
    EXPECT_FLOAT_EQ (b.hostValue (P::outputIndex), 1.0f - b.hostValue (P::gainIndex));

    // Pushing a frequency switch's lever up from the centre.
    b.host.clear();
    // From the centre, 30 pixels upward flips the lever to 1 in one gesture that holds a single
    // value.
    mouseDragBy (b.slider ("hiFreqSwitch"), 0.0f, -30.0f);
    EXPECT_EQ (b.host.events, (std::vector<HostEvent> { opened (P::hiFreqIndex), changed (P::hiFreqIndex, 1.0f), closed (P::hiFreqIndex) }));
}

TEST (DornPanel, ReadoutsShowTheFilterFrequencies)
{
    // The expected texts fit a frequency of 20 Hz times 10 to the power 3v. So 0.5 gives 632 Hz
    // and 0.7 gives 2518 Hz, shown as 2.5 kHz. The last case puts the frequency at 999.9 Hz, which
    // must read 999 Hz and not 1.0 kHz.
    const std::pair<float, const char*> cases[] {
        { 0.0f, "20 Hz" }, { 0.5f, "632 Hz" }, { 0.7f, "2.5 kHz" }, { 1.0f, "20.0 kHz" },
        { (float) ((std::log10 (999.9) - std::log10 (20.0)) / 3.0), "999 Hz" },
    };

    Bench b;
    for (const auto& [v, text] : cases)
    {
        // Both filters get the same value, so both readouts share one expected text.
        b.hostSets (P::lpIndex, v);
        b.hostSets (P::hpIndex, v);
        EXPECT_EQ (b.find<juce::Label> ("lpReadout").getText(), text) << v;
        EXPECT_EQ (b.find<juce::Label> ("hpReadout").getText(), text) << v;
    }

    // A program's own frequencies: both filters on at 24 dB/oct.
    b.strip.applyProgram (6);
    // applyProgram changes the strip directly, and the readouts pick up the program's frequencies
    // through this refresh.
    b.panel.refresh();
    EXPECT_EQ (b.find<juce::Label> ("lpReadout").getText(), "4.1 kHz");
    EXPECT_EQ (b.find<juce::Label> ("hpReadout").getText(), "582 Hz");
}

TEST (DornPanel, MeterLightsByLevel)
{
    struct Case { float level; const char* lit; };
    // 0.0195 and 0.02 bracket the point where the first LED lights. 0.5 lights four LEDs and 0.6
    // lights all five.
    const Case cases[] {
        { 0.0f, "00000" }, { 0.0195f, "00000" }, { 0.02f, "10000" }, { 0.05f, "10000" },
        { 0.09f, "11000" }, { 0.5f, "11110" }, { 0.6f, "11111" },
    };

    Bench b;
    // A clean path: what the preamp meters is then exactly its input.
    b.strip.setParameterValue (global (P::eqIndex), 0.0f);
    b.strip.setParameterValue (global (P::analogIndex), 0.0f);

    for (const auto& c : cases)
    {
        b.settleLevel (c.level);
        // ASSERT stops the test when the level has not settled, since the LED check would then be
        // measuring the wrong level.
        ASSERT_NEAR (b.strip.getPreamp().getLevel(), c.level, 1e-6f);

        // The meter LEDs are updated by updateMeter rather than by refresh, so it runs after each
        // settle.
        b.panel.updateMeter();
        juce::String lit;
        // Builds a five-character string, LED 0 first, with 1 for each fully lit LED.
        for (int i = 0; i < 5; ++i)
            lit << (b.find<juce::Component> ("meterLed" + juce::String (i)).getAlpha() == 1.0f ? "1" : "0");
        EXPECT_EQ (lit, c.lit) << "level " << c.level;
    }
}

//==============================================================================
namespace
{
float brightness (const juce::Image& image, juce::Point<int> at)
{
    // Perceived brightness lets the slope LED and lever checks compare shading without picking a
    // colour channel.
    return image.getPixelAt (at.x, at.y).getPerceivedBrightness();
}
} // namespace

TEST (DornPanel, PixelsShowLedsAndLevers)
{
    Bench b;
    b.strip.setParameterValue (global (P::eqIndex), 0.0f);
    b.strip.setParameterValue (global (P::analogIndex), 0.0f);
    // Probe points are the centres of the component bounds, in the panel coordinates that snapshot
    // renders.
    const auto red = b.find<juce::Component> ("meterLed4").getBounds().getCentre();
    const auto slope0 = b.find<juce::Component> ("hpSlopeLed0").getBounds().getCentre();
    const auto slope4 = b.find<juce::Component> ("hpSlopeLed4").getBounds().getCentre();

    // A level of 0.6 lights all five meter LEDs, meterLed4 included. Slope 0 lights hpSlopeLed0
    // and leaves hpSlopeLed4 dark.
    b.settleLevel (0.6f);
    b.panel.updateMeter();
    b.hostSets (P::hpSlopeIndex, 0.0f);
    const auto lit = snapshot (b.panel);

    b.settleLevel (0.0f);
    b.panel.updateMeter();
    const auto dark = snapshot (b.panel);

    // The last meter LED must show more than 80 red steps more when lit than when dark.
    EXPECT_GT (lit.getPixelAt (red.x, red.y).getRed(), dark.getPixelAt (red.x, red.y).getRed() + 80);
    EXPECT_GT (brightness (lit, slope0), brightness (lit, slope4) + 0.25f);

    // The high frequency switch's lever: down at 6 kHz, up at 16 kHz.
    const auto lever = b.find<juce::Component> ("hiFreqSwitch").getBounds().toFloat();
    // The probes sit on the lever's centre column, 80% and 20% of the way down its bounds, one in
    // each half of its travel.
    const juce::Point<int> below (juce::roundToInt (lever.getCentreX()), juce::roundToInt (lever.getY() + lever.getHeight() * 0.8f));
    const juce::Point<int> above (below.x, juce::roundToInt (lever.getY() + lever.getHeight() * 0.2f));
    b.hostSets (P::hiFreqIndex, 0.0f);
    const auto down = snapshot (b.panel);
    b.hostSets (P::hiFreqIndex, 1.0f);
    const auto up = snapshot (b.panel);
    // The lever's position decides which probe is bright: down brightens the lower probe, and up
    // the upper one.
    EXPECT_GT (brightness (down, below), brightness (up, below) + 0.15f);
    EXPECT_GT (brightness (up, above), brightness (down, above) + 0.15f);
}
