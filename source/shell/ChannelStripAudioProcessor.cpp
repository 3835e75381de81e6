#include "ChannelStripAudioProcessor.h"

#include "ChannelStripParameter.h"
#include "dsp/AnalogPath.h"
#include "modules/FactoryPrograms.h"
#include "modules/ParameterText.h"
#include "modules/StateBlob.h"

#include <utility>

namespace trivanta
{

// The host's list is laid out from these counts; each module's table has its own.
static_assert (VantorDorn::Dorn500AudioProcessor::numParameters == parameters::numPreamp);
static_assert (VantorPelk::PelkAudioProcessor::numParameters == parameters::numCompressor);
static_assert (VantorCUVO::VantorCuvoAudioProcessor::numParameters == parameters::numEq);
static_assert (preampSlot == 0 && compressorSlot == 1 && eqSlot == 2, "modules is indexed by slot");

ChannelStripAudioProcessor::ChannelStripAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (int i = 0; i < parameters::count; ++i)
        addParameter (new ChannelStripParameter (*this, i, getParameterIdentifier (i)));

    for (auto* module : modules)
    {
        module->addListener (&announcements);
        module->getHum().sharePiecesWith (humPieces);
    }
}

ChannelStripAudioProcessor::~ChannelStripAudioProcessor()
{
    cancelPendingUpdate();

    for (auto* module : modules)
        module->removeListener (&announcements);
}

const juce::String ChannelStripAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

void ChannelStripAudioProcessor::prepareToPlay (double sampleRate, int estimatedSamplesPerBlock)
{
    humPieces.reserve (estimatedSamplesPerBlock);

    // Fixed storage order, not the run order.
    for (auto* module : modules)
        module->prepareToPlay (sampleRate, estimatedSamplesPerBlock);

    // An LV2 host shows a parameter only once the plug-in has reported it
    // (the other formats read the values, or the defaults, which a new
    // instance has); prepare is the first call after the wrapper listens.
    if (wrapperType == wrapperType_LV2 && ! std::exchange (valuesAnnounced, true))
        announce (allParameters);
}

void ChannelStripAudioProcessor::releaseResources()
{
    for (auto* module : modules)
        module->releaseResources();
}

void ChannelStripAudioProcessor::setPlainForm (bool shouldBePlain) noexcept
{
    preamp.setPlainForm (shouldBePlain);
    compressor.setPlainForm (shouldBePlain);
    eq.setPlainForm (shouldBePlain);
}

ModuleProcessor& ChannelStripAudioProcessor::getModule (int slot) noexcept
{
    jassert (slot >= 0 && slot < 3);
    return *modules[(size_t) (slot >= 0 && slot < 3 ? slot : preampSlot)];
}

template <typename Fn>
void ChannelStripAudioProcessor::forEachModuleInOrder (Fn&& fn)
{
    // The order code is only ever set to a valid code, so every slot is 0..2.
    for (const int slot : getModuleOrder())
        fn (*modules[(size_t) slot]);
}

void ChannelStripAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Decaying filter memories would otherwise fall into denormals and make
    // silence cost more than signal; normal values are unaffected.
    const juce::ScopedNoDenormals noDenormals;
    forEachModuleInOrder ([&] (ModuleProcessor& module)
    {
        module.processBlock (buffer, midiMessages);
        module.noteAudioBlock (buffer.getNumSamples(), getSampleRate());
    });
}

void ChannelStripAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    // Bypassed, the strip still never hands on NaN or infinite samples.
    xvk::silenceNonFiniteInput (buffer, getTotalNumInputChannels());
    forEachModuleInOrder ([&] (ModuleProcessor& module)
    {
        module.processBlockBypassed (buffer, midiMessages);
        module.noteAudioBlock (buffer.getNumSamples(), getSampleRate());
    });
}

bool ChannelStripAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Stereo to stereo or mono to mono only.
    return in == out && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

const juce::String ChannelStripAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String ChannelStripAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

void ChannelStripAudioProcessor::numChannelsChanged()
{
    // The modules learn the channel counts before the host's next prepareToPlay.
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    for (auto* module : modules)
        module->setPlayConfigDetails (ins, outs, getSampleRate(), getBlockSize());
}

void ChannelStripAudioProcessor::setModuleOrderCode (int code) noexcept
{
    if (isValidOrderCode (code))
        moduleOrderCode.store (code, std::memory_order_relaxed);
}

//==============================================================================
float ChannelStripAudioProcessor::getParameterValue (int index)
{
    if (index == parameters::orderIndex)
        return orderCodeToValue (getModuleOrderCode());

    const auto [slot, local] = parameters::route (index);
    return getModule (slot).getParameter (local);
}

void ChannelStripAudioProcessor::setParameterValue (int index, float value)
{
    if (index == parameters::orderIndex)
    {
        setModuleOrderCode (orderValueToCode (value));
        return;
    }

    // Hosts send back what they hold (after reopening a session, when
    // playback starts); a value a module reads as already changes nothing.
    const auto [slot, local] = parameters::route (index);
    getModule (slot).setParameterFromHost (local, value);
}

float ChannelStripAudioProcessor::getParameterDefault (int index)
{
    if (index == parameters::orderIndex)
        return 0.0f;

    const auto [slot, local] = parameters::route (index);
    return getModule (slot).getParameterDefaultValue (local);
}

juce::String ChannelStripAudioProcessor::getParameterDisplayName (int index)
{
    if (index == parameters::orderIndex)
        return orderParameterName;

    const auto [slot, local] = parameters::route (index);
    return parameters::namePrefix (slot) + getModule (slot).getParameterName (local);
}

juce::String ChannelStripAudioProcessor::orderText (int code)
{
    juce::StringArray labels;

    for (const int slot : decodeOrder (isValidOrderCode (code) ? code : 0))
        labels.add (moduleLabels[(size_t) slot]);

    return labels.joinIntoString (" > ");
}

juce::String ChannelStripAudioProcessor::getParameterValueText (int index, float value)
{
    if (index == parameters::orderIndex)
    {
        const int code = orderValueToCode (value);
        return isValidOrderCode (code) ? orderText (code) : juce::String();
    }

    const auto [slot, local] = parameters::route (index);
    return getModule (slot).getParameterValueText (local, value);
}

float ChannelStripAudioProcessor::getParameterValueForText (int index, const juce::String& text)
{
    if (index == parameters::orderIndex)
    {
        juce::StringArray names;
        for (int code = 0; code < numOrderCodes; ++code)
            names.add (orderText (code));

        const int code = text::findName (text, names);
        return orderCodeToValue (code >= 0 ? code : 0);
    }

    const auto [slot, local] = parameters::route (index);
    return getModule (slot).getParameterValueForText (local, text);
}

ParameterSteps ChannelStripAudioProcessor::getParameterSteps (int index)
{
    if (index == parameters::orderIndex)
        return positions (numOrderCodes);

    const auto [slot, local] = parameters::route (index);
    return getModule (slot).getParameterSteps (local);
}

juce::String ChannelStripAudioProcessor::getParameterIdentifier (int index)
{
    const auto [slot, local] = parameters::route (index);
    return parameters::identifierPrefix (slot) + getModule (slot).getParameterIdentifier (local);
}

void ChannelStripAudioProcessor::setParameterNotifyingHost (int index, float value)
{
    if (auto* parameter = getParameters()[index])
        parameter->setValueNotifyingHost (value);
}

juce::AudioProcessorParameter* ChannelStripAudioProcessor::hostParameterFor (const juce::AudioProcessor* module, int localIndex) const
{
    if (localIndex < 0)
        return nullptr;

    for (int slot = 0; slot < (int) modules.size(); ++slot)
        if (modules[(size_t) slot] == module)
            return getParameters()[parameters::globalIndex (slot, localIndex)];

    return nullptr;
}

void ChannelStripAudioProcessor::ModuleAnnouncements::audioProcessorParameterChanged (juce::AudioProcessor* module, int localIndex, float newValue)
{
    if (auto* parameter = strip.hostParameterFor (module, localIndex))
        parameter->sendValueChangedMessageToListeners (newValue);
}

void ChannelStripAudioProcessor::ModuleAnnouncements::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* module, int localIndex)
{
    if (auto* parameter = strip.hostParameterFor (module, localIndex))
        parameter->beginChangeGesture();
}

void ChannelStripAudioProcessor::ModuleAnnouncements::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* module, int localIndex)
{
    if (auto* parameter = strip.hostParameterFor (module, localIndex))
        parameter->endChangeGesture();
}

//==============================================================================
int ChannelStripAudioProcessor::getNumPrograms()
{
    return preamp.getNumPrograms();
}

int ChannelStripAudioProcessor::getCurrentProgram()
{
    return preamp.getCurrentProgram();
}

const juce::String ChannelStripAudioProcessor::getProgramName (int index)
{
    return preamp.getProgramName (index);
}

void ChannelStripAudioProcessor::setCurrentProgram (int index)
{
    if (withinProgramGuard())
        return;

    // A host that reopened a session may send the program it saved with it
    // again at any later moment (some only when playback starts); the restored
    // session is that program already, with the user's edits over it.
    if (restoredProgramCurrent.load (std::memory_order_relaxed) && clampProgramIndex (index) == getCurrentProgram())
        return;

    loadProgram (index);
}

bool ChannelStripAudioProcessor::withinProgramGuard() const noexcept
{
    // Unsigned, so the counter's wrap-around still gives the elapsed time.
    return stateRestored.load (std::memory_order_relaxed)
           && juce::Time::getMillisecondCounter() - lastRestoreTime.load (std::memory_order_relaxed) < programGuardMilliseconds;
}

void ChannelStripAudioProcessor::applyProgram (int index)
{
    loadProgram (index);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void ChannelStripAudioProcessor::loadProgram (int index)
{
    restoredProgramCurrent.store (false, std::memory_order_relaxed);
    const auto before = currentValues();

    // The order returns to preamp, compressor, EQ.
    setParameterValue (parameters::orderIndex, 0.0f);

    for (auto* module : modules)
        module->setCurrentProgram (index);

    // Announced from the message thread: JUCE's VST3 wrapper drops what is
    // announced inside the host's call. Nothing runs there unless something
    // changed.
    if (const auto changed = changedSince (before); changed != 0)
    {
        pendingAnnouncements.fetch_or (changed);
        programAnnounced.store (true);
        triggerAsyncUpdate();
    }
}

ChannelStripAudioProcessor::ParameterValues ChannelStripAudioProcessor::currentValues()
{
    ParameterValues values;

    for (int i = 0; i < parameters::count; ++i)
        values[(size_t) i] = getParameterValue (i);

    return values;
}

juce::uint64 ChannelStripAudioProcessor::changedSince (const ParameterValues& before)
{
    juce::uint64 changed = 0;

    for (int i = 0; i < parameters::count; ++i)
        if (getParameterValue (i) != before[(size_t) i])
            changed |= juce::uint64 (1) << i;

    return changed;
}

void ChannelStripAudioProcessor::handleAsyncUpdate()
{
    announce (pendingAnnouncements.exchange (0));
}

void ChannelStripAudioProcessor::announce (juce::uint64 indices)
{
    const auto& hostParameters = getParameters();

    for (int i = 0; i < parameters::count; ++i)
        if ((indices >> i) & 1)
            hostParameters[i]->sendValueChangedMessageToListeners (getParameterValue (i));
}

//==============================================================================
void ChannelStripAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    state::writeParameters (stateTag, parameters::count, [this] (int i) { return getParameterIdentifier (i); },
                            [this] (int i) { return getParameterValue (i); }, destData, getCurrentProgram());
}

void ChannelStripAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, true);
}

void ChannelStripAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false);
}

void ChannelStripAudioProcessor::restoreState (const void* data, int sizeInBytes, bool guardPrograms)
{
    const auto before = currentValues();
    const bool restored = state::readParameters (data, sizeInBytes, stateTag, parameters::count,
                                                 [this] (int i) { return getParameterIdentifier (i); },
                                                 [this] (int i, float value) { setParameterValue (i, value); },
                                                 [this] (int program)
                                                 {
                                                     for (auto* module : modules)
                                                         module->setCurrentProgram (program);
                                                 });

    if (restored)
    {
        if (guardPrograms)
        {
            lastRestoreTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
            stateRestored.store (true, std::memory_order_relaxed);
        }

        restoredProgramCurrent.store (true, std::memory_order_relaxed);

        // Some hosts prepare before they restore (every LV2 host, as JUCE's
        // wrapper prepares on instantiation; Ardour's VST3 at times): the
        // compressor then starts from the rest of the settings it had before.
        compressor.getEngine().restartAtRest();
    }

    const auto changed = changedSince (before);
    announce (changed);

    // A host may restore a session right after selecting the program it was
    // saved with (Ardour's VST3 does). That program's values, announced from
    // the message thread meanwhile, can wait in the host's queue for the next
    // block and land over what was restored: so announce again from there,
    // after them.
    if (programAnnounced.exchange (false) && changed != 0)
    {
        pendingAnnouncements.fetch_or (changed);
        triggerAsyncUpdate();
    }
}

} // namespace trivanta
