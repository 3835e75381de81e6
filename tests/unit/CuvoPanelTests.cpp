// The EQ panel driven as a user and as a host would, headless (Xvfb): what
// arrives at the host under the global index, and what the controls show.

#include "PanelHarness.h"

#include "modules/eq/CUVOUI.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

using VantorCUVO::CUVOUI;
using P = VantorCUVO::VantorCuvoAudioProcessor;
using panelharness::child;
using panelharness::HostEvent;

namespace
{
    // Moves an EQ module's local parameter index to its index on the strip by adding the EQ base.
    constexpr int global (int local) { return trivanta::parameters::eqBase + local; }
    // Parameters are laid out set by set: set 2 at offset k is 2 × parametersPerSet + k. Set 0 is
    // the stereo set, and the selector picks sets 0, 1 and 2.
    constexpr int band (int set, int offset) { return set * P::parametersPerSet + offset; }

    /** A strip, a host listening to it and the EQ panel on its EQ module. */
    struct Rig
    {
        // The layout is changed only for channel counts other than 2. The panel is built
        // afterwards on the strip's EQ, so it sees the layout from the start.
        explicit Rig (int channels = 2)
        {
            if (channels != 2)
                strip.setPlayConfigDetails (channels, channels, 44100.0, 512);
            panel = std::make_unique<CUVOUI> (strip.getEq());
        }

        /** A host's automation write: the value only, nothing announced. */
        void hostSets (int local, float value)
        {
            // setValue skips begin/end gestures and host notification, so a test must call
            // panel->refresh before the controls show the value.
            strip.getParameters()[global (local)]->setValue (value);
        }

        // Reads through the strip's global index, so a value written under the wrong base would
        // show here.
        float value (int local) { return strip.getParameterValue (global (local)); }

        std::vector<float> allValues()
        {
            std::vector<float> values;
            for (int i = 0; i < trivanta::parameters::count; ++i)
                values.push_back (strip.getParameterValue (i));
            return values;
        }

        juce::Slider& slider (const char* id) { return child<juce::Slider> (*panel, id); }
        juce::Button& button (const char* id) { return child<juce::Button> (*panel, id); }
        juce::Component& component (const char* id) { return child<juce::Component> (*panel, id); }

        /** The last value the host received for a local index, or NaN. */
        float lastHostValue (int local) const
        {
            // NaN makes any float comparison fail when the host never received the index, instead
            // of passing on a default of 0.
            float last = std::numeric_limits<float>::quiet_NaN();
            // The scan keeps the last match, so after several moves the most recent value wins.
            for (const auto& [index, v] : host.values())
                if (index == global (local))
                    last = v;
            return last;
        }

        /** Global indices of every value event the host received. */
        std::vector<int> hostIndices() const
        {
            std::vector<int> indices;
            for (const auto& [index, v] : host.values())
                indices.push_back (index);
            return indices;
        }

        // Members are built in this order and destroyed in reverse. The recorder attaches to the
        // strip built before it, and the panel, which refers to the strip's EQ, is destroyed
        // first.
        trivanta::ChannelStripAudioProcessor strip;
        panelharness::HostRecorder host { strip };
        std::unique_ptr<CUVOUI> panel;
    };

    /** One band control: a position a user moves it to and the value that
        sends, and a value a host writes and the position the panel shows. */
    struct BandCase
    {
        const char* id;
        int offset;
        // userKnob and sentValue differ for the boost and low attenuation controls: the panel maps
        // a knob position to a different normalised value, and the table checks that mapping in
        // both directions.
        double userKnob;
        float sentValue;
        float hostValue;
        // Expected knob position after the host writes hostValue, for example 0.15 shows as 0.6 on
        // the high boost knob.
        double shownKnob;
    };

    // Values away from the defaults, so a control reading the wrong set shows.
    const BandCase bandCases[] {
        { "hiAttenFreqSwitch", P::hiAttenFreqParam, 1.0, 1.0f, 0.0f, 0.0 },
        { "hiAttenKnob", P::hiAttenParam, 0.3, 0.3f, 0.7f, 0.7 },
        { "hiBoostKnob", P::hiBoostParam, 0.8, 0.575f, 0.15f, 0.6 },
        { "hiFreqKnob", P::hiFreqParam, 4.0 / 6.0, 4.0f / 6.0f, 1.0f / 6.0f, 1.0 / 6.0 },
        { "bandwidthKnob", P::hiQParam, 0.25, 0.25f, 0.9f, 0.9 },
        { "loBoostKnob", P::loBoostParam, 0.6, 0.15f, 1.0f, 1.0 },
        { "loFreqSwitch", P::loFreqParam, 0.0, 0.0f, 1.0f, 1.0 },
        { "loAttenKnob", P::loAttenParam, 0.3, 0.075f, 0.575f, 0.8 },
        { "padKnob", P::padParam, 0.5, 0.5f, 0.25f, 0.25 },
    };

    // Mean of the red, green and blue channels, from 0 (black) to 1 (white).
    float brightness (juce::Colour c) { return (c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue()) / 3.0f; }

    /** The centre pixel of a child in a snapshot of the whole panel. */
    juce::Colour centrePixel (Rig& rig, const char* id)
    {
        const auto image = panelharness::snapshot (*rig.panel);
        // getBounds is in the parent's coordinates, which match the panel snapshot when the child
        // sits directly on the panel.
        const auto centre = rig.component (id).getBounds().getCentre();
        return image.getPixelAt (centre.x, centre.y);
    }
} // namespace

//==============================================================================
TEST (CuvoPanel, TheSelectorChoosesTheSetEveryControlShowsAndEdits)
{
    struct SetCase
    {
        std::vector<double> selectorMoves;
        int set;
    };

    const SetCase cases[] {
        { { 0.5 }, 1 },
        { { 1.0 }, 2 },
        { { 1.0, 0.0 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        Rig rig;

        for (const double move : c.selectorMoves)
        {
            panelharness::drag (rig.slider ("midSideSwitch"), move);
            // The selector sends its position itself as activeChannel: 0.5 for set 1 and 1.0 for
            // set 2.
            EXPECT_FLOAT_EQ (rig.lastHostValue (P::activeChannelParam), (float) move);
        }
        // The panel takes the set from the stored value on refresh, so the third case, 1.0 then
        // 0.0, ends on set 0.
        rig.panel->refresh();
        EXPECT_EQ (rig.panel->getCurrentSet(), c.set);

        // Host writes to this set show on the controls within one refresh.
        for (const auto& b : bandCases)
            rig.hostSets (band (c.set, b.offset), b.hostValue);
        rig.panel->refresh();
        for (const auto& b : bandCases)
            EXPECT_NEAR (rig.slider (b.id).getValue(), b.shownKnob, 1e-6) << b.id;

        // A user's move of each control edits this set only.
        rig.host.clear();
        for (const auto& b : bandCases)
        {
            panelharness::drag (rig.slider (b.id), b.userKnob);
            EXPECT_FLOAT_EQ (rig.lastHostValue (band (c.set, b.offset)), b.sentValue) << b.id;
        }
        for (const int index : rig.hostIndices())
        {
            // Every event must fall in the range from this set's first index up to, but not
            // including, the next set's first index, which catches a control writing to another
            // set.
            EXPECT_GE (index, global (band (c.set, 0)));
            EXPECT_LT (index, global (band (c.set + 1, 0)));
        }
        // Each value the user sends must fall between a gesture begin and its end.
        EXPECT_TRUE (rig.host.everyValueInsideAGesture());
    }
}

TEST (CuvoPanel, AOneChannelInstanceHidesTheSelectorAndEditsTheStereoSet)
{
    struct ChannelCase
    {
        int channels;
        bool selectorVisible;
        float legendAlpha;
    };

    for (const auto& c : { ChannelCase { 2, true, 1.0f }, ChannelCase { 1, false, 0.0f } })
    {
        SCOPED_TRACE (c.channels);
        Rig rig (c.channels);
        rig.panel->refresh();
        EXPECT_EQ (rig.slider ("midSideSwitch").isVisible(), c.selectorVisible);
        // On one channel the legend is kept but made fully transparent, while the selector is
        // hidden.
        EXPECT_EQ (rig.component ("midSideLegend").getAlpha(), c.legendAlpha);
    }

    // Also when the module still holds mid/side from its stereo days.
    Rig rig;
    // Selects set 2 before the strip turns mono, so the panel must override the stored choice.
    rig.hostSets (P::activeChannelParam, 1.0f);
    rig.strip.setPlayConfigDetails (1, 1, 44100.0, 512);
    rig.panel->refresh();
    EXPECT_EQ (rig.panel->getCurrentSet(), 0);
    EXPECT_FALSE (rig.slider ("midSideSwitch").isVisible());

    rig.host.clear();
    panelharness::drag (rig.slider ("hiBoostKnob"), 1.0);
    // Only the stereo set's index arrives. The module is already on, so no on write goes with the
    // move.
    EXPECT_EQ (rig.hostIndices(), std::vector<int> { global (P::hiBoostParam) });
}

TEST (CuvoPanel, PadKnobShowsOnePlusDbOverTwenty)
{
    for (const float dB : { -20.0f, -15.0f, -6.0f, 0.0f })
    {
        Rig rig;
        // padParam holds 1 + dB/20: -20 dB gives 0, -6 dB gives 0.7 and 0 dB gives 1.
        rig.hostSets (P::padParam, 1.0f + dB / 20.0f);
        rig.panel->refresh();
        EXPECT_NEAR (rig.slider ("padKnob").getValue(), 1.0 + dB / 20.0, 1e-6) << dB;
        // The EQ stores the pad as a linear gain, so converting it back to decibels must give the
        // original dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rig.strip.getEq().getSettings().bandSets[0].Pad.get()), dB, 1e-4);
    }
}

TEST (CuvoPanel, HighFrequencyKnobSnapsToSevenPositionsOverAHalfTurn)
{
    Rig rig;
    auto& knob = dynamic_cast<trivanta::VantorKnob&> (rig.slider ("hiFreqKnob"));
    EXPECT_FLOAT_EQ (knob.getStartAngle(), -juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ (knob.getEndAngle(), juce::MathConstants<float>::halfPi);

    // Positions round to the nearest sixth: 0.07 × 6 = 0.42 gives 0 and 0.09 × 6 = 0.54 gives 1,
    // so the split lies at 1/12. Likewise 0.58 × 6 = 3.48 gives 3 and 0.84 × 6 = 5.04 gives 5.
    const std::pair<double, int> snaps[] { { 0.07, 0 }, { 0.09, 1 }, { 0.3, 2 }, { 0.58, 3 }, { 0.74, 4 }, { 0.84, 5 }, { 0.95, 6 } };
    for (const auto& [position, step] : snaps)
    {
        panelharness::drag (knob, position);
        EXPECT_NEAR (knob.getValue(), step / 6.0, 1e-9) << position;
        // The EQ setting holds the integer step, 0 to 6, not the normalised value.
        EXPECT_EQ (rig.strip.getEq().getSettings().bandSets[0].HiFreq.get(), step) << position;
    }

    // The pointer (a light tick on a dark body) stands left at 3 kHz, up at
    // 6 kHz and right at 16 kHz.
    struct PointerCase { int step; int dx, dy; };
    for (const auto& c : { PointerCase { 0, -1, 0 }, PointerCase { 3, 0, -1 }, PointerCase { 6, 1, 0 } })
    {
        rig.hostSets (P::hiFreqParam, (float) c.step / 6.0f);
        rig.panel->refresh();
        const auto image = panelharness::snapshot (knob);
        const auto centre = knob.getLocalBounds().getCentre();
        // Probe radius of 23/84 of the knob width, in integer division, taken to fall on the
        // pointer tick.
        const int r = knob.getWidth() * 23 / 84;
        EXPECT_GT (brightness (image.getPixelAt (centre.x + c.dx * r, centre.y + c.dy * r)), 0.75f) << c.step;
        // The second probe is the first turned a quarter turn, for example above the centre when
        // the pointer is at the left, and must be dark body, not tick.
        EXPECT_LT (brightness (image.getPixelAt (centre.x - c.dy * r, centre.y + c.dx * r)), 0.4f) << c.step;
    }
}

TEST (CuvoPanel, MovingAnyControlSwitchesAnOffModuleOnAndEqInSwitchesItOff)
{
    std::vector<std::pair<const char*, double>> moves;
    for (const auto& b : bandCases)
        moves.emplace_back (b.id, b.userKnob);
    // The selector joins the band controls, so it too must switch an off module on.
    moves.emplace_back ("midSideSwitch", 0.5);

    for (const auto& [id, position] : moves)
    {
        SCOPED_TRACE (id);
        Rig rig;
        rig.hostSets (P::onParam, 0.0f);
        rig.panel->refresh();
        EXPECT_FALSE (rig.button ("eqInButton").getToggleState());

        panelharness::drag (rig.slider (id), position);
        // A move on an off module also sends on = 1, inside the gesture.
        EXPECT_EQ (rig.lastHostValue (P::onParam), 1.0f);
        EXPECT_TRUE (rig.strip.getEq().getSettings().on.get());
        EXPECT_TRUE (rig.host.everyValueInsideAGesture());

        // EQ IN switches it off again and touches nothing else.
        const auto before = rig.allValues();
        rig.host.clear();
        panelharness::click (rig.button ("eqInButton"));
        EXPECT_EQ (rig.host.values(), (std::vector<std::pair<int, float>> { { global (P::onParam), 0.0f } }));
        EXPECT_TRUE (rig.host.everyValueInsideAGesture());

        auto after = rig.allValues();
        // The on value is copied over from before so that the comparison covers every other
        // parameter only.
        after[(size_t) global (P::onParam)] = before[(size_t) global (P::onParam)];
        EXPECT_EQ (after, before);
    }
}

TEST (CuvoPanel, LampsGoDarkOnThePictureWhenSwitchedOff)
{
    for (const char* id : { "eqInButton", "analogButton" })
    {
        SCOPED_TRACE (id);
        Rig rig;
        // Both buttons start on, so this is the lit picture that the click darkens.
        const auto lit = centrePixel (rig, id);

        panelharness::click (rig.button (id));
        rig.panel->refresh();
        // Switched off, the lamp's centre must be under half as bright as when lit.
        EXPECT_LT (brightness (centrePixel (rig, id)), brightness (lit) * 0.5f);
    }
}

TEST (CuvoPanel, PowerLampFollowsTheModule)
{
    // A pixel of the lens beside its white-hot core.
    const auto lens = [] (Rig& rig)
    {
        const auto image = panelharness::snapshot (*rig.panel);
        // The lens pixel sits 3 px right of the lamp's centre.
        const auto at = rig.component ("powerLamp").getBounds().getCentre().translated (3, 0);
        return image.getPixelAt (at.x, at.y);
    };

    Rig rig;
    const auto on = lens (rig);
    EXPECT_GT (on.getFloatGreen(), 0.7f);
    // The lens must read clearly green, with green at least 0.3 above red, not just bright.
    EXPECT_GT (on.getFloatGreen(), on.getFloatRed() + 0.3f);

    rig.hostSets (P::onParam, 0.0f);
    rig.panel->refresh();
    EXPECT_LT (lens (rig).getFloatGreen(), 0.3f);
}

TEST (CuvoPanel, OnlyAUsersSelectorMoveWritesActiveChannel)
{
    Rig rig;
    rig.hostSets (P::onParam, 0.0f);
    rig.panel->refresh();

    panelharness::drag (rig.slider ("midSideSwitch"), 1.0);
    // Order matters: the selector's gesture opens first, the on write follows inside it with its
    // own gesture, and both gestures close after the values.
    const std::vector<HostEvent> expected {
        { HostEvent::gestureBegin, global (P::activeChannelParam), 0.0f },
        { HostEvent::value, global (P::activeChannelParam), 1.0f },
        { HostEvent::gestureBegin, global (P::onParam), 0.0f },
        { HostEvent::value, global (P::onParam), 1.0f },
        { HostEvent::gestureEnd, global (P::activeChannelParam), 0.0f },
        { HostEvent::gestureEnd, global (P::onParam), 0.0f },
    };
    EXPECT_EQ (rig.host.events, expected);
    // A user's selector move changes the shown set without a refresh call, unlike a host write.
    EXPECT_EQ (rig.panel->getCurrentSet(), 2);
}
