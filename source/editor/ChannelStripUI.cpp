/*
 * Builds the strip's window from the three module panels, a title and arrow buttons under the
 * slots, the product and version header, and an update notice that stays hidden until needed. The
 * module order lives in the processor. While the window is visible, an 80 ms timer reads that
 * order and passes it to showOrder, which rewrites slotOf, the titles and the arrows' accessible
 * titles, then moves the panels through placePanels. An arrow press, by click or by Enter or Space
 * through keyPressed, writes the swapped order code to the order parameter, and the display
 * follows on the next tick. A one-shot timer starts the version check after a second, and its
 * answer arrives through showOtherVersion.
 */
#include "ChannelStripUI.h"

#include "Artwork.h"
#include "EditorLayout.h"
#include "shell/ParameterMap.h"

#include <algorithm>
#include <tuple>

namespace trivanta
{

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& text, juce::Colour colour, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (15.0f, juce::Font::plain));
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, colour);
        label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        label.setEditable (false, false, false);
    }

    void setUpArrow (juce::ImageButton& button, artwork::Picture picture)
    {
        const auto image = artwork::get (picture);
        const auto none = juce::Colours::transparentBlack;
        // The image is rescaled to the button with its proportions kept, at opacity 0.5 normally,
        // 0.75 under the mouse and 1.0 when pressed, with no overlay colour.
        button.setImages (false, true, true, image, 0.5f, none, image, 0.75f, none, image, 1.0f, none);
    }
} // namespace

// The version check's callback captures this, so the check must not outlive the window, which it
// does not as a member.
ChannelStripUI::ChannelStripUI (ChannelStripAudioProcessor& p)
    : processor (p),
      background (artwork::get (artwork::Picture::rackFrame)),
      preampPanel (p.getPreamp()),
      compressorPanel (p.getCompressor()),
      eqPanel (p.getEq()),
      updateNotice ("New version available", juce::URL (accountPage)),
      versionCheck ([this] (const juce::String& version) { showOtherVersion (version); })
{
    setOpaque (true);

    preampPanel.attachToStrip (p, preampSlot);
    compressorPanel.attachToStrip (p, compressorSlot);
    eqPanel.attachToStrip (p, eqSlot);

    preampPanel.setComponentID ("preampPanel");
    compressorPanel.setComponentID ("compressorPanel");
    eqPanel.setComponentID ("eqPanel");
    for (auto* panel : panels)
        addAndMakeVisible (panel);

    // Titles start with the labels in slot order; showOrder below replaces them with the labels of
    // the modules actually in each slot.
    for (size_t slot = 0; slot < titles.size(); ++slot)
    {
        setUpLabel (titles[slot], moduleLabels[slot], juce::Colours::white.withAlpha ((juce::uint8) 128), juce::Justification::centred);
        titles[slot].setComponentID ("slot" + juce::String ((int) slot) + "Title");
        addAndMakeVisible (titles[slot]);
    }

    const std::tuple<juce::ImageButton*, artwork::Picture, const char*> arrowPictures[] {
        { &slot0Right, artwork::Picture::arrowRight, "slot0Right" },
        { &slot1Left, artwork::Picture::arrowLeft, "slot1Left" },
        { &slot1Right, artwork::Picture::arrowRight, "slot1Right" },
        { &slot2Left, artwork::Picture::arrowLeft, "slot2Left" },
    };
    // Tab goes through the panels in slot order (placePanels), then the arrows.
    int focusOrder = (int) panels.size();
    for (const auto& [button, picture, id] : arrowPictures)
    {
        setUpArrow (*button, picture);
        button->setComponentID (id);
        button->setExplicitFocusOrder (++focusOrder);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setUpLabel (productLabel, JucePlugin_Manufacturer " " JucePlugin_Name, juce::Colours::white, juce::Justification::centredRight);
    setUpLabel (versionLabel, JucePlugin_VersionString, juce::Colours::white, juce::Justification::centredLeft);
    productLabel.setComponentID ("productLabel");
    versionLabel.setComponentID ("versionLabel");
    addAndMakeVisible (productLabel);
    addAndMakeVisible (versionLabel);

    updateNotice.setComponentID ("updateNotice");
    updateNotice.setColour (juce::HyperlinkButton::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 204));
    updateNotice.setTooltip (accountPage);
    // Added hidden; only showOtherVersion makes it visible.
    addChildComponent (updateNotice);

    // Places the panels for the processor's current order before the first size, rather than
    // waiting for the first timer tick.
    showOrder (p.getModuleOrder());
    // Fires once: its callback stops this timer before starting the check.
    startTimer (versionTimer, 1000);
    setSize (layout::editorWidth, layout::editorHeight);
}

ChannelStripUI::~ChannelStripUI()
{
    // Timers stop first, so no tick reaches members that are being destroyed, and the arrows drop
    // this listener.
    stopTimer (orderTimer);
    stopTimer (versionTimer);

    for (auto* button : arrows)
        button->removeListener (this);
}

juce::String ChannelStripUI::moduleWords (int module)
{
    static const char* const words[] { "preamp", "compressor", "EQ" };
    // Any other module gives an empty string, which leaves a title such as "Move the  right".
    return module >= 0 && module < 3 ? words[module] : "";
}

void ChannelStripUI::paint (juce::Graphics& g)
{
    // Black behind the frame's rounded corners, where white would show as specks.
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);
    // The frame is drawn at twice its on-screen size, so it stays sharp on
    // scaled displays.
    g.drawImage (background, getLocalBounds().toFloat());
}

void ChannelStripUI::paintOverChildren (juce::Graphics& g)
{
    auto* focused = getCurrentlyFocusedComponent();
    // Only an arrow that holds the focus and got it by Tab gets the mark, 3 px outside its bounds
    // and so within the 6 px area that RemembersFocus repaints.
    for (auto* arrow : arrows)
        if (arrow == focused && arrow->focusOrigin.showsMark())
            FocusOrigin::paintMark (g, arrow->getBounds().toFloat().expanded (3.0f));
}

bool ChannelStripUI::keyPressed (const juce::KeyPress& key)
{
    // Enter or Space on a focused arrow swaps its slots; everything else goes on to the host.
    const bool press = key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey;
    for (auto* arrow : arrows)
        if (press && arrow == getCurrentlyFocusedComponent() && arrow->focusOrigin.allows (key))
        {
            buttonClicked (arrow);
            return true;
        }

    return false;
}

void ChannelStripUI::resized()
{
    for (size_t slot = 0; slot < titles.size(); ++slot)
        titles[slot].setBounds (layout::titleOfSlot ((int) slot).toRectangle());

    slot0Right.setBounds (layout::slot0Right.toRectangle());
    slot1Left.setBounds (layout::slot1Left.toRectangle());
    slot1Right.setBounds (layout::slot1Right.toRectangle());
    slot2Left.setBounds (layout::slot2Left.toRectangle());

    productLabel.setBounds (layout::productLabel.toRectangle());
    versionLabel.setBounds (layout::versionLabel.toRectangle());
    updateNotice.setBounds (layout::updateNotice.toRectangle());

    placePanels();
}

void ChannelStripUI::visibilityChanged()
{
    // The order is polled only while the window is shown.
    if (isVisible())
        startTimer (orderTimer, 80);
    else
        stopTimer (orderTimer);
}

void ChannelStripUI::timerCallback (int timerID)
{
    if (timerID == orderTimer)
    {
        refreshOrder();
    }
    else if (timerID == versionTimer)
    {
        stopTimer (versionTimer);
        versionCheck.start();
    }
}

void ChannelStripUI::refreshOrder()
{
    showOrder (processor.getModuleOrder());
}

void ChannelStripUI::refreshAll()
{
    refreshOrder();

    for (auto* panel : panels)
    {
        panel->refresh();
        panel->updateMeter();
    }
}

void ChannelStripUI::showOrder (const ModuleOrder& order)
{
    // order holds the module in each slot, and slotOf is its inverse; for order {2, 0, 1}, slot 0
    // shows the EQ's label and slotOf becomes {1, 2, 0}.
    for (int slot = 0; slot < (int) order.size(); ++slot)
    {
        const int module = order[(size_t) slot];
        if (module < 0 || module >= (int) slotOf.size())
            continue;

        slotOf[(size_t) module] = slot;
        titles[(size_t) slot].setText (moduleLabels[(size_t) module], juce::dontSendNotification);
    }

    // An arrow is named after the module it moves.
    const std::pair<ArrowButton*, int> arrowMoves[] { { &slot0Right, 0 }, { &slot1Left, 1 }, { &slot1Right, 1 }, { &slot2Left, 2 } };
    for (const auto& [arrow, slot] : arrowMoves)
    {
        // The module whose slotOf equals the arrow's slot; if none matches, the index is 3 and
        // moduleWords gives an empty word.
        const int module = (int) (std::find (slotOf.begin(), slotOf.end(), slot) - slotOf.begin());
        const auto title = "Move the " + moduleWords (module) + (arrow == &slot0Right || arrow == &slot1Right ? " right" : " left");
        // This runs every 80 ms, so only a changed title is set and announced to assistive
        // technology.
        if (arrow->getTitle() != title)
        {
            arrow->setTitle (title);
            if (auto* handler = arrow->getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
        }
    }

    placePanels();
}

void ChannelStripUI::placePanels()
{
    for (size_t module = 0; module < panels.size(); ++module)
    {
        panels[module]->setBounds (layout::panelInSlot (slotOf[module]).toRectangle());
        // Focus follows the slots from left to right, at 1 to 3.
        panels[module]->setExplicitFocusOrder (slotOf[module] + 1);
    }
}

int ChannelStripUI::swapSlots (int k, int firstSlot) noexcept
{
    // An invalid code or a first slot other than 0 or 1 returns k unchanged.
    if (! isValidOrderCode (k) || firstSlot < 0 || firstSlot > 1)
        return k;

    auto order = decodeOrder (k);
    std::swap (order[(size_t) firstSlot], order[(size_t) firstSlot + 1]);
    return encodeOrder (order);
}

void ChannelStripUI::buttonClicked (juce::Button* button)
{
    // slot0Right and slot1Left both swap slots 0 and 1, and the other two arrows swap slots 1 and
    // 2.
    const int firstSlot = (button == &slot0Right || button == &slot1Left) ? 0 : 1;

    // Rounds the normalised value to the nearest fifth to get a code from 0 to 5; 0.6 gives 3.5,
    // truncated to 3.
    const int k = (int) (processor.getParameterValue (parameters::orderIndex) * 5.0f + 0.5f);
    if (! isValidOrderCode (k))
        return;

    // One user edit of the order, bracketed as a gesture for the host's automation.
    auto* parameter = processor.getParameters()[parameters::orderIndex];
    parameter->beginChangeGesture();
    // The panels move on the next order tick, once the processor reports the new order.
    processor.setParameterNotifyingHost (parameters::orderIndex, orderCodeToValue (swapSlots (k, firstSlot)));
    parameter->endChangeGesture();
}

void ChannelStripUI::showOtherVersion (const juce::String& version)
{
    // The notice stays up for the rest of the window's life, because nothing hides it again.
    updateNotice.setButtonText ("version " + version + " available");
    updateNotice.setVisible (true);
}

} // namespace trivanta
