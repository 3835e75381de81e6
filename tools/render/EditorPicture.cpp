#include "EditorPicture.h"

#include "editor/ChannelStripAudioProcessorEditor.h"

namespace trivanta::render
{

juce::Image editorPicture (ChannelStripAudioProcessor& strip, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (strip.createEditor());

    // The panels and the order as their timers would show them; the picture
    // is taken long before the version check's one-second delay.
    if (auto* ours = dynamic_cast<ChannelStripAudioProcessorEditor*> (editor.get()))
        ours->getUI().refreshAll();

    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

} // namespace trivanta::render
