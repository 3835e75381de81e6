#pragma once

#include "ChannelStripUI.h"
#include "EditorScale.h"

namespace trivanta
{

/** The strip's plug-in window; ChannelStripUI does all the work. The window
    sizes by its corner grip or at the host's request, keeping its proportions;
    the layout stays the same and is shown scaled, drawn from the double-size
    artwork. A host's display scale (JUCE's setScaleFactor) multiplies with it. */
class ChannelStripAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ChannelStripAudioProcessorEditor (ChannelStripAudioProcessor& processor);
    ~ChannelStripAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    ChannelStripUI& getUI() noexcept { return ui; }

    /** The scale the layout is shown at, apart from the host's display scale. */
    double getScale() const noexcept { return scale; }

private:
    /** The corner grip, drawn like the arrows: white, half opaque, brighter
        under the mouse and full while dragged. */
    class Grip : public juce::ResizableCornerComponent
    {
    public:
        Grip (juce::Component& window, editorScale::Constrainer& sizes);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        editorScale::Constrainer& constrainer;
    };

    ChannelStripUI ui;
    editorScale::Constrainer constrainer;
    Grip grip { *this, constrainer };
    double scale = 1.0;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripAudioProcessorEditor)
};

} // namespace trivanta
