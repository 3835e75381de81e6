#pragma once

#include "KeyboardFocus.h"
#include "VersionCheck.h"
#include "modules/compressor/PelkUI.h"
#include "modules/eq/CUVOUI.h"
#include "modules/preamp/DornUI.h"
#include "shell/ChannelStripAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace trivanta
{

/** The whole plug-in window: the rack frame, the three module panels side by
    side in run order, a title and arrows under each slot to reorder them, the
    product and version header, and a notice when the maker's server names
    another current version. */
class ChannelStripUI : public juce::Component,
                       private juce::MultiTimer,
                       private juce::Button::Listener
{
public:
    explicit ChannelStripUI (ChannelStripAudioProcessor& processor);
    ~ChannelStripUI() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Places the panels and titles by the strip's current order (the 80 ms tick). */
    void refreshOrder();

    /** Brings the order and every panel's controls and meters up to date at
        once, as their timers would (for pictures of the window). */
    void refreshAll();

    /** Places the panels and titles by an order; an entry outside 0..2 leaves
        that slot's title and the modules' slots as they were. */
    void showOrder (const ModuleOrder& order);

    /** The slot (0..2, left to right) of a module (preampSlot, compressorSlot, eqSlot). */
    int getSlotOf (int module) const noexcept { return slotOf[(size_t) module]; }

    /** True once the version check has had its answer (or none). */
    bool hasCheckedVersion() const noexcept { return versionCheck.hasFinished(); }

    /** The order code after swapping two neighbouring slots (first 0 or 1) in
        the order of code k. */
    static int swapSlots (int k, int firstSlot) noexcept;

    /** Where the update notice leads: the maker's account page. */
    static constexpr const char* accountPage = JucePlugin_ManufacturerWebsite "/account";

    enum TimerId
    {
        orderTimer = 0,
        versionTimer = 5
    };

    /** Words for a module in titles ("compressor"). */
    static juce::String moduleWords (int module);

private:
    /** An arrow under a slot: Enter and Space press it through the strip's
        keyPressed, so the swap is one gesture at once. */
    struct ArrowButton : RemembersFocus<juce::ImageButton>
    {
        bool keyPressed (const juce::KeyPress&) override { return false; }
    };

    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button* button) override;

    void placePanels();
    void showOtherVersion (const juce::String& version);

    ChannelStripAudioProcessor& processor;
    const juce::Image background;

    std::array<int, 3> slotOf { { 0, 1, 2 } };

    VantorDorn::DornUI preampPanel;
    VantorPelk::PelkUI compressorPanel;
    VantorCUVO::CUVOUI eqPanel;
    const std::array<ModulePanel*, 3> panels { { &preampPanel, &compressorPanel, &eqPanel } };

    std::array<juce::Label, 3> titles;
    ArrowButton slot0Right, slot1Left, slot1Right, slot2Left;
    const std::array<ArrowButton*, 4> arrows { { &slot0Right, &slot1Left, &slot1Right, &slot2Left } };
    juce::Label productLabel, versionLabel;
    juce::HyperlinkButton updateNotice;

    VersionCheck versionCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripUI)
};

} // namespace trivanta
