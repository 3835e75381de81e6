#include "ChannelStripAudioProcessorEditor.h"

#include "EditorLayout.h"

namespace trivanta
{

ChannelStripAudioProcessorEditor::ChannelStripAudioProcessorEditor (ChannelStripAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      ui (p)
{
    // The frame is opaque edge to edge; nothing behind it needs painting.
    setOpaque (true);
    addAndMakeVisible (ui);
    setSize (layout::editorWidth, layout::editorHeight);
}

ChannelStripAudioProcessorEditor::~ChannelStripAudioProcessorEditor() = default;

} // namespace trivanta
