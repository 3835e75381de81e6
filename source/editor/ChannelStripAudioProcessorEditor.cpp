#include "ChannelStripAudioProcessorEditor.h"

namespace trivanta
{

ChannelStripAudioProcessorEditor::ChannelStripAudioProcessorEditor (ChannelStripAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      ui (p)
{
    setOpaque (true);
    addAndMakeVisible (ui);

    // Resizable before the first size: JUCE's LV2 wrapper reads it when it
    // writes the plug-in's description.
    setConstrainer (&constrainer);
    setResizable (true, true);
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

    // Any size after the first comes from the user: the grip, or the host's
    // window frame.
    if (opened)
        editorScale::choose (scale);
}

} // namespace trivanta
