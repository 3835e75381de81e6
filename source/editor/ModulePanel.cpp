#include "ModulePanel.h"

namespace trivanta
{

ModulePanel::ModulePanel (ModuleProcessor& module, artwork::Picture leftHalf, artwork::Picture rightHalf, bool meter)
    : edits (module),
      leftPlate (artwork::get (leftHalf)),
      rightPlate (artwork::get (rightHalf)),
      hasMeter (meter)
{
}

void ModulePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    // The halves are drawn from twice the panel's resolution.
    const int half = juce::roundToInt (getWidth() / 2.0);
    g.setColour (juce::Colours::black);
    g.drawImage (leftPlate, 0, 0, half, getHeight(), 0, 0, leftPlate.getWidth(), leftPlate.getHeight());
    g.drawImage (rightPlate, half, 0, getWidth() - half, getHeight(), 0, 0, rightPlate.getWidth(), rightPlate.getHeight());
}

void ModulePanel::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimer (refreshTimer, refreshMilliseconds);

        if (hasMeter)
        {
            updateMeter();
            startTimer (meterTimer, meterMilliseconds);
        }
    }
    else
    {
        stopTimer (refreshTimer);
        stopTimer (meterTimer);
    }
}

void ModulePanel::timerCallback (int timerID)
{
    if (timerID == refreshTimer)
        refresh();
    else if (timerID == meterTimer)
        updateMeter();
}

void ModulePanel::sliderDragStarted (juce::Slider* slider)
{
    edits.beginEdit (parameterOf (slider));
}

void ModulePanel::sliderDragEnded (juce::Slider*)
{
    edits.endEdit();
}

} // namespace trivanta
