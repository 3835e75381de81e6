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
    if (auto* grip = findGrip())
        grip->setLookAndFeel (&gripLook);
    const auto size = editorScale::sizeAt (editorScale::lastChosen());
    setSize (size.getWidth(), size.getHeight());
    opened = true;
}

ChannelStripAudioProcessorEditor::~ChannelStripAudioProcessorEditor()
{
    // JUCE's editor owns the grip and outlives our look.
    if (auto* grip = findGrip())
        grip->setLookAndFeel (nullptr);
}

juce::Component* ChannelStripAudioProcessorEditor::findGrip() const
{
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}

void ChannelStripAudioProcessorEditor::GripLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver,
                                                                    bool isMouseDragging)
{
    g.setColour (juce::Colours::white.withAlpha (isMouseDragging ? 1.0f : isMouseOver ? 0.75f : 0.5f));
    const auto right = (float) w - 2.0f, bottom = (float) h - 2.0f;
    for (const float inset : { 4.0f, 8.0f, 12.0f })
        g.drawLine (right - inset, bottom, right, bottom - inset, 1.5f);
}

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
