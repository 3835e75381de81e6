#include "ChannelStripAudioProcessorEditor.h"

namespace trivanta
{

ChannelStripAudioProcessorEditor::ChannelStripAudioProcessorEditor (ChannelStripAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      ui (p)
{
    setOpaque (true);
    addAndMakeVisible (ui);
    grip.setAlwaysOnTop (true);
    addAndMakeVisible (grip);

    // Resizable before the first size: JUCE's LV2 wrapper reads it when it
    // writes the plug-in's description. The grip is our own, so it can tell
    // the constrainer when the user drags.
    setConstrainer (&constrainer);
    setResizable (true, false);
    const auto size = editorScale::sizeAt (editorScale::lastChosen());
    setSize (size.getWidth(), size.getHeight());
    opened = true;
}

ChannelStripAudioProcessorEditor::~ChannelStripAudioProcessorEditor() = default;

void ChannelStripAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only a host that ignores the constrainer leaves an edge beside the frame.
    g.fillAll (juce::Colours::black);
}

void ChannelStripAudioProcessorEditor::resized()
{
    scale = editorScale::ofSize (getWidth(), getHeight());
    ui.setTransform (juce::AffineTransform::scale ((float) scale));

    constexpr int gripSize = 18;
    grip.setBounds (getWidth() - gripSize, getHeight() - gripSize, gripSize, gripSize);

    // Any size after the first comes from the user: the grip, or the host's
    // window frame.
    if (opened)
        editorScale::choose (scale);
}

//==============================================================================
ChannelStripAudioProcessorEditor::Grip::Grip (juce::Component& window, editorScale::Constrainer& sizes)
    : juce::ResizableCornerComponent (&window, &sizes),
      constrainer (sizes)
{
}

void ChannelStripAudioProcessorEditor::Grip::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (isMouseButtonDown() ? 1.0f : isMouseOver() ? 0.75f : 0.5f));
    const auto right = (float) getWidth() - 2.0f, bottom = (float) getHeight() - 2.0f;
    for (const float inset : { 4.0f, 8.0f, 12.0f })
        g.drawLine (right - inset, bottom, right, bottom - inset, 1.5f);
}

void ChannelStripAudioProcessorEditor::Grip::mouseDown (const juce::MouseEvent& e)
{
    if (auto* window = getParentComponent())
        constrainer.followPointerFrom (window->getLocalBounds());
    juce::ResizableCornerComponent::mouseDown (e);
}

void ChannelStripAudioProcessorEditor::Grip::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableCornerComponent::mouseUp (e);
    constrainer.stopFollowingPointer();
}

} // namespace trivanta
