#include "PanelHarness.h"

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "editor/EditorScale.h"

#include <gtest/gtest.h>

using namespace trivanta;

namespace
{
    /** Every test starts, and leaves the next one, as a new host process
        would: no scale chosen yet. */
    class EditorScale : public testing::Test
    {
    protected:
        void SetUp() override { editorScale::choose (1.0); }
        void TearDown() override { editorScale::choose (1.0); }
    };

    std::unique_ptr<ChannelStripAudioProcessorEditor> open (ChannelStripAudioProcessor& strip)
    {
        return std::make_unique<ChannelStripAudioProcessorEditor> (strip);
    }

    juce::Rectangle<int> sizeOf (const juce::Component& c)
    {
        return { c.getWidth(), c.getHeight() };
    }

    /** The layout's area inside the editor: where the scaled window lands. */
    juce::Rectangle<float> layoutArea (ChannelStripAudioProcessorEditor& editor)
    {
        auto& ui = editor.getUI();
        return editor.getLocalArea (&ui, ui.getLocalBounds().toFloat());
    }

    juce::ResizableCornerComponent* gripOf (juce::Component& editor)
    {
        for (auto* c : editor.getChildren())
            if (auto* grip = dynamic_cast<juce::ResizableCornerComponent*> (c))
                return grip;
        return nullptr;
    }

    juce::MemoryBlock stateOf (ChannelStripAudioProcessor& strip)
    {
        juce::MemoryBlock block;
        strip.getStateInformation (block);
        return block;
    }

    /** Part of the editor as a picture, drawn at a scale. */
    juce::Image picture (juce::Component& editor, juce::Rectangle<int> area, float scale = 1.0f)
    {
        return editor.createComponentSnapshot (area, true, scale).convertedToFormat (juce::Image::RGB);
    }

    /** Mean difference of two pictures over their common area, in 8-bit
        levels per channel. */
    double meanDifference (const juce::Image& a, const juce::Image& b)
    {
        const int w = juce::jmin (a.getWidth(), b.getWidth());
        const int h = juce::jmin (a.getHeight(), b.getHeight());
        double sum = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                     + std::abs (p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * w * h);
    }
} // namespace

//==============================================================================
TEST_F (EditorScale, TheConstrainerKeepsTheProportionsWithinThreeQuartersToTwice)
{
    ChannelStripAudioProcessor strip;
    auto editor = open (strip);

    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 705);
    EXPECT_EQ (constrainer->getMinimumHeight(), 424);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1880);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1130);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 940.0 / 565.0);

    // A host's request (JUCE's LV2 wrapper passes it through the constrainer),
    // each from the window at 100 %.
    struct Case
    {
        juce::Rectangle<int> request, expected;
        double scale;
    };
    const Case cases[] {
        { { 1410, 848 }, { 1410, 848 }, 1.5 },
        { { 940, 565 }, { 940, 565 }, 1.0 },
        { { 705, 424 }, { 705, 424 }, 0.75 },
        { { 1880, 1130 }, { 1880, 1130 }, 2.0 },
        { { 4000, 2404 }, { 1880, 1130 }, 2.0 },   // beyond the largest
        { { 300, 180 }, { 705, 424 }, 0.75 },      // below the smallest
        { { 1600, 700 }, { 1165, 700 }, 1165.0 / 940.0 },  // too wide: fits the height
        { { 1410, 1300 }, { 1410, 848 }, 1.5 },            // too tall: fits the width
        { { 1128, 400 }, { 705, 424 }, 0.75 },             // too low for the smallest
    };
    for (const auto& c : cases)
    {
        editor->setSize (940, 565);
        editor->setBoundsConstrained (c.request);
        EXPECT_EQ (sizeOf (*editor), c.expected) << c.request.toString();
        EXPECT_NEAR (editor->getScale(), c.scale, 1e-9) << c.request.toString();

        // The layout fills the window from its top left corner.
        const auto area = layoutArea (*editor);
        EXPECT_EQ (area.getPosition(), juce::Point<float>()) << c.request.toString();
        EXPECT_NEAR (area.getWidth(), 940.0 * c.scale, 1e-3) << c.request.toString();
        EXPECT_NEAR (area.getHeight(), 565.0 * c.scale, 1e-3) << c.request.toString();
        EXPECT_LE (area.getHeight(), c.expected.getHeight() + 0.5f) << c.request.toString();
    }

    // The layout itself stays at 100 %: panels, arrows and titles where they were.
    EXPECT_EQ (editor->getUI().getBounds(), juce::Rectangle<int> (0, 0, 940, 565));
    EXPECT_EQ (panelharness::child<juce::Component> (editor->getUI(), "compressorPanel").getBounds(),
               juce::Rectangle<int> (320, 20, 300, 525));
}

TEST_F (EditorScale, ASizeAHostForcesShowsTheWholeLayoutInside)
{
    // A host that skips the size check may still give any size: the layout
    // fits inside it, down to the smallest scale.
    ChannelStripAudioProcessor strip;
    auto editor = open (strip);

    const std::pair<juce::Rectangle<int>, double> cases[] {
        { { 1500, 848 }, 848.0 / 565.0 }, { { 1410, 1000 }, 1.5 }, { { 5000, 5000 }, 2.0 }, { { 800, 700 }, 800.0 / 940.0 },
    };
    for (const auto& [size, scale] : cases)
    {
        editor->setSize (size.getWidth(), size.getHeight());
        EXPECT_NEAR (editor->getScale(), scale, 1e-9) << size.toString();
        EXPECT_TRUE (size.toFloat().contains (layoutArea (*editor))) << size.toString();
    }

    editor->setSize (100, 100);
    EXPECT_DOUBLE_EQ (editor->getScale(), 0.75);
}

TEST_F (EditorScale, TheCornerGripSizesTheWindow)
{
    ChannelStripAudioProcessor strip;
    auto editor = open (strip);
    auto* grip = gripOf (*editor);
    ASSERT_NE (grip, nullptr);
    EXPECT_TRUE (grip->isVisible());

    struct Case
    {
        float dx, dy;
        juce::Rectangle<int> expected;
    };
    const Case cases[] {
        { 470.0f, 283.0f, { 1410, 848 } },      // half as large again
        { 2000.0f, 2000.0f, { 1880, 1130 } },   // stops at twice
        { -900.0f, -900.0f, { 705, 424 } },     // and at three quarters
        { 235.0f, 0.0f, { 1175, 706 } },        // a sideways pull: the height follows
        { 0.0f, -141.0f, { 705, 424 } },        // an upward one: the width follows
        { -94.0f, 20.0f, { 846, 508 } },        // the larger move decides
    };
    for (const auto& c : cases)
    {
        editor->setSize (940, 565);
        panelharness::mouseDragBy (*grip, c.dx, c.dy);

        EXPECT_EQ (sizeOf (*editor), c.expected) << c.dx << ", " << c.dy;
        EXPECT_EQ (sizeOf (*editor), editorScale::sizeAt (editor->getScale())) << c.dx << ", " << c.dy;
        EXPECT_NEAR (layoutArea (*editor).getRight(), (float) editor->getWidth(), 1.0f);

        // The grip follows the corner, above the art.
        EXPECT_EQ (grip->getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());
        EXPECT_EQ (editor->getIndexOfChildComponent (grip), editor->getNumChildComponents() - 1);
    }
}

TEST_F (EditorScale, ANewWindowOpensAtTheScaleLastChosen)
{
    ChannelStripAudioProcessor first, second;
    {
        auto editor = open (first);
        EXPECT_EQ (sizeOf (*editor), juce::Rectangle<int> (940, 565));
        editor->setBoundsConstrained ({ 1410, 848 });
    }
    EXPECT_DOUBLE_EQ (editorScale::lastChosen(), 1.5);

    // Another instance, and the same one again.
    for (auto* strip : { &second, &first })
    {
        auto editor = open (*strip);
        EXPECT_EQ (sizeOf (*editor), juce::Rectangle<int> (1410, 848));
        EXPECT_DOUBLE_EQ (editor->getScale(), 1.5);
    }

    // Opening leaves the choice alone; only a new size changes it.
    {
        auto editor = open (second);
        panelharness::mouseDragBy (*gripOf (*editor), -470.0f, -283.0f);
        EXPECT_NEAR (editorScale::lastChosen(), 1.0, 1e-9);
    }
    EXPECT_EQ (sizeOf (*open (first)), juce::Rectangle<int> (940, 565));
}

TEST_F (EditorScale, TheHostsDisplayScaleMultipliesWithTheWindowsOwn)
{
    ChannelStripAudioProcessor strip;
    juce::Component hostWindow;
    auto editor = open (strip);
    hostWindow.addAndMakeVisible (*editor);

    editor->setBoundsConstrained ({ 1410, 848 });
    editor->setScaleFactor (1.25f);

    const auto onScreen = hostWindow.getLocalArea (&editor->getUI(), editor->getUI().getLocalBounds().toFloat());
    EXPECT_NEAR (onScreen.getWidth(), 940.0f * 1.5f * 1.25f, 1e-3f);
    EXPECT_NEAR (onScreen.getHeight(), 565.0f * 1.5f * 1.25f, 1e-3f);
    EXPECT_DOUBLE_EQ (editor->getScale(), 1.5);
    EXPECT_DOUBLE_EQ (editorScale::lastChosen(), 1.5);

    hostWindow.removeChildComponent (editor.get());
}

TEST_F (EditorScale, SizingLeavesTheSavedStateAsItWas)
{
    ChannelStripAudioProcessor untouched, strip;
    strip.applyProgram (3);
    untouched.applyProgram (3);
    const auto before = stateOf (strip);
    ASSERT_GT (before.getSize(), 0u);

    {
        auto editor = open (strip);
        const juce::Rectangle<int> sizes[] { { 1410, 848 }, { 705, 424 }, { 1880, 1130 } };
        for (const auto& size : sizes)
        {
            editor->setBoundsConstrained (size);
            EXPECT_EQ (stateOf (strip), before) << size.toString();
        }
        panelharness::mouseDragBy (*gripOf (*editor), -300.0f, -100.0f);
        editor->setScaleFactor (1.5f);
        EXPECT_EQ (stateOf (strip), before);
    }

    EXPECT_EQ (stateOf (strip), before);
    EXPECT_EQ (stateOf (untouched), before);
}

TEST_F (EditorScale, AtOneAndAHalfTheWindowIsTheLayoutDrawnLargerNotItsPictureEnlarged)
{
    ChannelStripAudioProcessor strip;
    auto editor = open (strip);
    editor->getUI().refreshAll();
    gripOf (*editor)->setVisible (false); // the grip keeps its own size

    // 564 rows scale to whole pixels; the two pictures are compared where both have them.
    const auto drawnLarger = picture (*editor, { 940, 564 }, 1.5f);
    const auto enlarged = picture (*editor, editor->getLocalBounds()).rescaled (1410, 848, juce::Graphics::highResamplingQuality);

    editor->setBoundsConstrained ({ 1410, 848 });
    const auto scaled = picture (*editor, editor->getLocalBounds());
    ASSERT_EQ (scaled.getWidth(), 1410);
    ASSERT_EQ (scaled.getHeight(), 848);

    // Measured: 0 and 3.4 levels.
    const auto gap = meanDifference (scaled, drawnLarger);
    const auto enlargedGap = meanDifference (enlarged, drawnLarger);
    RecordProperty ("differenceFromDrawnLarger", juce::String (gap, 3).toStdString());
    RecordProperty ("enlargedFromDrawnLarger", juce::String (enlargedGap, 3).toStdString());
    EXPECT_LT (gap, 0.25) << "the window at 150 % is not the layout drawn at 150 %";
    EXPECT_GT (enlargedGap, 1.0) << "the check cannot tell an enlarged picture from a sharp one";
}

TEST_F (EditorScale, TheOtherSizesAreTheLayoutDrawnAtTheirScaleToo)
{
    // 75 % and 200 % as 150 % above, with a busy program, and 100 % back
    // where it started: each is the layout drawn at its scale, whole.
    ChannelStripAudioProcessor strip;
    strip.applyProgram (1);
    auto editor = open (strip);
    editor->getUI().refreshAll();
    gripOf (*editor)->setVisible (false);

    for (const int percent : { 75, 200, 100 })
    {
        SCOPED_TRACE (percent);
        const auto scale = (float) percent / 100.0f;
        editor->setBoundsConstrained (editorScale::sizeAt (1.0));
        const auto drawn = picture (*editor, { 940, 564 }, scale);
        const auto enlarged = picture (*editor, editor->getLocalBounds())
                                  .rescaled (drawn.getWidth(), drawn.getHeight(), juce::Graphics::highResamplingQuality);

        editor->setBoundsConstrained (editorScale::sizeAt (scale));
        const auto window = picture (*editor, editor->getLocalBounds());
        ASSERT_EQ (sizeOf (*editor), editorScale::sizeAt (scale));
        EXPECT_EQ (window.getWidth(), editor->getWidth());

        // Measured: 0 levels, and 5.0 (75 %) and 5.5 (200 %) for the resized picture.
        const auto gap = meanDifference (window, drawn);
        RecordProperty ("differenceFromDrawnAt" + std::to_string (percent), juce::String (gap, 3).toStdString());
        EXPECT_LT (gap, 0.25);
        if (percent != 100)
        {
            const auto enlargedGap = meanDifference (enlarged, drawn);
            RecordProperty ("resizedFromDrawnAt" + std::to_string (percent), juce::String (enlargedGap, 3).toStdString());
            EXPECT_GT (enlargedGap, 1.0) << "the check cannot tell a resized picture from a sharp one";
        }
    }
}
