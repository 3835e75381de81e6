#include "EditorScale.h"

#include "EditorLayout.h"
#include "dsp/Relaxed.h"

#include <cmath>

namespace trivanta::editorScale
{

namespace
{
    constexpr double layoutWidth = layout::editorWidth;
    constexpr double layoutHeight = layout::editorHeight;

    // Every window of the process, whichever thread a host opens it on.
    xvk::Relaxed<double> chosen { 1.0 };

    /** True when the height is the width's scale of the layout's, to a pixel. */
    bool inProportion (int width, int height) noexcept
    {
        return std::abs (height - layoutHeight * width / layoutWidth) <= 1.0;
    }
} // namespace

juce::Rectangle<int> sizeAt (double scale) noexcept
{
    scale = juce::jlimit (smallest, largest, scale);
    return { juce::roundToInt (layoutWidth * scale), juce::roundToInt (layoutHeight * scale) };
}

double ofSize (int width, int height) noexcept
{
    const double byWidth = width / layoutWidth;
    const double byHeight = height / layoutHeight;
    return juce::jlimit (smallest, largest, inProportion (width, height) ? byWidth : juce::jmin (byWidth, byHeight));
}

Constrainer::Constrainer()
{
    const auto least = sizeAt (smallest);
    const auto most = sizeAt (largest);
    setSizeLimits (least.getWidth(), least.getHeight(), most.getWidth(), most.getHeight());
    setFixedAspectRatio (layoutWidth / layoutHeight);
}

void Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&,
                               bool isStretchingTop, bool isStretchingLeft, bool, bool)
{
    // A host's size is filled as far as the proportions allow (ofSize). The
    // grip follows whichever of the pointer's moves changes the size more, so
    // a pull straight across or straight up works too.
    auto scale = ofSize (bounds.getWidth(), bounds.getHeight());
    if (pointerStart.has_value() && ! inProportion (bounds.getWidth(), bounds.getHeight()))
    {
        const auto was = *pointerStart;
        const auto byWidth = bounds.getWidth() / layoutWidth, byHeight = bounds.getHeight() / layoutHeight;
        scale = std::abs (byWidth - was) >= std::abs (byHeight - was) ? byWidth : byHeight;
    }

    const auto size = sizeAt (scale);
    const auto right = bounds.getRight(), bottom = bounds.getBottom();
    bounds.setSize (size.getWidth(), size.getHeight());
    if (isStretchingLeft)
        bounds.setX (right - size.getWidth());
    if (isStretchingTop)
        bounds.setY (bottom - size.getHeight());
}

double lastChosen() noexcept
{
    return chosen.get();
}

void choose (double scale) noexcept
{
    chosen = juce::jlimit (smallest, largest, scale);
}

} // namespace trivanta::editorScale
