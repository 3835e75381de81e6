/*
 * Editor widget tests that render each widget with `panelharness::snapshot` and judge the result
 * from pixels alone. A knob's pointer is located from the centroid of bright pixels in a ring, and
 * a switch's lever from bright-pixel counts in top and bottom row bands. A lamp's shape comes from
 * its opaque bounding box, and state changes are checked by comparing snapshots pixel by pixel.
 * Further tests confirm that widgets of one kind share one decoded picture, and that every artwork
 * picture decodes at its listed size with an alpha channel.
 */
#include "PanelHarness.h"

#include "editor/Artwork.h"
#include "editor/VantorWidgets.h"

#include <gtest/gtest.h>

#include <cmath>

using trivanta::artwork::Picture;

namespace
{
    // 166 matches the `knobBody` picture's width and height in the artwork table below.
    constexpr int knobSize = 166; // drawn at the pictures' own size, one pixel each

    // Bright means nearly opaque (alpha above 200) and brightness above 0.8, which separates
    // pointer and lever highlights from darker body pixels.
    bool isBright (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.8f; }

    /** Angle (degrees clockwise from 12 o'clock) of the bright pixels in a ring
        around the picture's centre: where the knob's pointer stands. */
    double pointerAngle (const juce::Image& image, float innerRadius, float outerRadius)
    {
        const float cx = (float) image.getWidth() * 0.5f, cy = (float) image.getHeight() * 0.5f;
        double sx = 0.0, sy = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Measures from each pixel's centre, hence the +0.5, so a symmetric ring of pixels
                // sums to zero.
                const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
                const float r = std::hypot (dx, dy);
                // Only pixels inside the ring count, so bright parts of the cap or rim outside it
                // cannot pull the centroid.
                if (r >= innerRadius && r <= outerRadius && isBright (image.getPixelAt (x, y)))
                {
                    sx += dx;
                    sy += dy;
                }
            }

        // Image y grows downward, so -sy points up, and atan2(sx, -sy) measures clockwise from 12
        // o'clock. A centroid straight to the right (sx > 0, sy = 0) gives 90°.
        return juce::radiansToDegrees (std::atan2 (sx, -sy));
    }

    /** Number of bright pixels in a band of rows. */
    int brightInRows (const juce::Image& image, int fromRow, int toRow)
    {
        int count = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += isBright (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    juce::Rectangle<int> opaqueBounds (const juce::Image& image)
    {
        // Starts empty; the first opaque pixel seeds the box and later ones grow it by union. With
        // no pixel above alpha 128 the result stays empty.
        juce::Rectangle<int> area;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Loops over `a`'s dimensions and returns at the first differing pixel.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

TEST (Widgets, KnobPointerTurnsLinearlyThroughItsSweep)
{
    trivanta::VantorKnob knob;
    knob.setSize (knobSize, knobSize);
    knob.setSkewFactor (0.3); // the pointer ignores a slider's skew

    // Expected angles are linear in value over a 297° sweep from -148.5°: value 0.25 gives -148.5
    // + 0.25 × 297 = -74.25. This holds despite the 0.3 skew set above.
    const struct { double value, degrees; } cases[] = {
        { 0.0, -148.5 }, { 0.25, -74.25 }, { 0.5, 0.0 }, { 1.0, 148.5 },
    };

    for (const auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (pointerAngle (panelharness::snapshot (knob), 36.0f, 58.0f), c.degrees, 4.0) << c.value;
    }

    // The sweep is given in radians, so -π/2 to π/2 puts value 0 at -90°.
    knob.setPointerSweep (-juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    knob.setValue (0.0, juce::dontSendNotification);
    EXPECT_NEAR (pointerAngle (panelharness::snapshot (knob), 36.0f, 58.0f), -90.0, 4.0);
}

TEST (Widgets, SwitchShowsTheLeverOfItsThird)
{
    trivanta::VantorSwitch toggle;
    toggle.setSize (80, 94);
    // An interval of 0.5 leaves three positions: 0, 0.5 and 1.
    EXPECT_EQ (toggle.getInterval(), 0.5);

    // The nut spans the middle rows; a lever reaches well above or below it.
    const struct { double value; bool up, down; } cases[] = {
        { 0.0, false, true }, { 0.33, false, true }, { 0.34, false, false },
        { 0.5, false, false }, { 0.67, true, false }, { 1.0, true, false },
    };

    // Values up to 0.33 show the down lever, 0.34 and 0.5 the centre one, and 0.67 and above the
    // up one. So stray values map to the lever of their third.
    for (const auto& c : cases)
    {
        toggle.getValueObject() = c.value; // bypasses the 0.5 step, as a stray value would
        ASSERT_EQ (toggle.getValue(), c.value);
        const auto image = panelharness::snapshot (toggle);
        // More than 20 bright pixels in the top or bottom 20 rows means a lever reaches past the
        // nut in that direction.
        EXPECT_EQ (brightInRows (image, 0, 20) > 20, c.up) << c.value;
        EXPECT_EQ (brightInRows (image, 74, 94) > 20, c.down) << c.value;
    }

    // 0.3 is 0.2 from 0.5 and 0.3 from 0, so snapping to the step gives 0.5.
    toggle.setValue (0.3);
    EXPECT_EQ (toggle.getValue(), 0.5); // only 0, 0.5 and 1 are reachable
}

TEST (Widgets, LampKeepsItsRoundShapeCentredInAnyBox)
{
    trivanta::VantorGreenButton lamp;
    lamp.setToggleState (true, juce::dontSendNotification);

    // One wide box and one tall box: in both, the lamp must stay round (width ≈ height) and
    // centred, within 2 px.
    for (const auto box : { juce::Rectangle<int> (0, 0, 240, 120), juce::Rectangle<int> (0, 0, 90, 200) })
    {
        lamp.setSize (box.getWidth(), box.getHeight());
        const auto area = opaqueBounds (panelharness::snapshot (lamp));
        EXPECT_NEAR (area.getWidth(), area.getHeight(), 2);
        EXPECT_NEAR (area.getCentreX(), box.getCentreX(), 2);
        EXPECT_NEAR (area.getCentreY(), box.getCentreY(), 2);
    }
}

TEST (Widgets, ButtonsShowTheirToggleStateOnlyNeverHoverOrPress)
{
    trivanta::VantorRedButton lamp;
    lamp.setSize (60, 60);
    EXPECT_FALSE (lamp.getClickingTogglesState());

    const auto off = panelharness::snapshot (lamp);
    // Hover and press must leave the picture identical to the untoggled snapshot; only the toggle
    // state changes it.
    for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        lamp.setState (state);
        EXPECT_TRUE (samePixels (panelharness::snapshot (lamp), off)) << (int) state;
    }

    lamp.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (samePixels (panelharness::snapshot (lamp), off));

    // The link button is drawn the same way from its own pair.
    trivanta::LinkButton link;
    link.setSize (15, 15);
    const auto unlinked = panelharness::snapshot (link, 4.0f);
    link.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (samePixels (panelharness::snapshot (link, 4.0f), unlinked));
}

TEST (Widgets, WidgetsOfOneKindShareOneDecodedPicture)
{
    trivanta::VantorYellowButton a, b;
    // Equal pixel-data pointers mean both buttons hold the same decoded image rather than separate
    // copies.
    EXPECT_EQ (a.offImage.getPixelData(), b.offImage.getPixelData());
    EXPECT_EQ (a.onImage.getPixelData(), b.onImage.getPixelData());
    EXPECT_EQ (trivanta::artwork::get (Picture::knobBody).getPixelData(),
               trivanta::artwork::get (Picture::knobBody).getPixelData());
}

TEST (Artwork, EveryPictureHasItsSizeAndAnAlphaChannel)
{
    // Twice the size each picture is shown at.
    const struct { Picture picture; int width, height; } pictures[] = {
        { Picture::knobBody, 166, 166 }, { Picture::knobPointer, 166, 166 }, { Picture::knobCap, 166, 166 },
        { Picture::switchMount, 80, 94 }, { Picture::switchLeverDown, 80, 94 },
        { Picture::switchLeverCentre, 80, 94 }, { Picture::switchLeverUp, 80, 94 },
        { Picture::yellowLampOff, 120, 120 }, { Picture::yellowLampOn, 120, 120 },
        { Picture::redLampOff, 120, 120 }, { Picture::redLampOn, 120, 120 },
        { Picture::greenLampOff, 120, 120 }, { Picture::greenLampOn, 120, 120 },
        { Picture::blueLampOff, 120, 120 }, { Picture::blueLampOn, 120, 120 },
        { Picture::linkOff, 100, 100 }, { Picture::linkOn, 100, 100 },
        { Picture::greenLed, 34, 34 }, { Picture::yellowLed, 34, 34 }, { Picture::redLed, 34, 34 },
        { Picture::preampLeft, 300, 1050 }, { Picture::preampRight, 300, 1050 },
        { Picture::compressorLeft, 300, 1050 }, { Picture::compressorRight, 300, 1050 },
        { Picture::eqLeft, 300, 1050 }, { Picture::eqRight, 300, 1050 },
        { Picture::midSideLegend, 280, 190 }, { Picture::rackFrame, 1880, 1130 },
        { Picture::arrowLeft, 38, 20 }, { Picture::arrowRight, 38, 20 },
    };
    // Compilation fails unless the table has exactly one row per `Picture`, so a new picture
    // cannot go unchecked.
    static_assert (std::size (pictures) == (size_t) Picture::count);

    for (const auto& p : pictures)
    {
        const auto image = trivanta::artwork::get (p.picture);
        const auto* name = trivanta::artwork::fileName (p.picture);
        // Stops this test at the first picture that fails to decode, since its size checks would
        // mean nothing.
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), p.width) << name;
        EXPECT_EQ (image.getHeight(), p.height) << name;
        EXPECT_TRUE (image.hasAlphaChannel()) << name;
    }
}
