#pragma once

#include "ChannelStripUI.h"

namespace trivanta
{

/** The strip's plug-in window; ChannelStripUI does all the work. Hosts that
    scale their windows get JUCE's own scaling of the whole editor, drawn from
    the double-size artwork. */
class ChannelStripAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ChannelStripAudioProcessorEditor (ChannelStripAudioProcessor& processor);
    ~ChannelStripAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}

    ChannelStripUI& getUI() noexcept { return ui; }

private:
    ChannelStripUI ui;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripAudioProcessorEditor)
};

} // namespace trivanta
