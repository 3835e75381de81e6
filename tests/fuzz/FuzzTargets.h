#pragma once

// The four processors whose saved states the fuzzer feeds: the strip and
// each module alone. An input's first byte picks the target, the rest is
// the state blob.

#include "modules/compressor/PelkAudioProcessor.h"
#include "modules/eq/VantorCuvoAudioProcessor.h"
#include "modules/preamp/Dorn500AudioProcessor.h"
#include "shell/ChannelStripAudioProcessor.h"

#include <memory>

namespace fuzztargets
{

constexpr int count = 4;

inline std::unique_ptr<juce::AudioProcessor> create (int target)
{
    switch (target)
    {
        case 0: return std::make_unique<trivanta::ChannelStripAudioProcessor>();
        case 1: return std::make_unique<VantorDorn::Dorn500AudioProcessor>();
        case 2: return std::make_unique<VantorPelk::PelkAudioProcessor>();
        default: return std::make_unique<VantorCUVO::VantorCuvoAudioProcessor>();
    }
}

inline juce::String stateTag (int target, juce::AudioProcessor& processor)
{
    if (target == 0)
        return trivanta::ChannelStripAudioProcessor::stateTag;

    return static_cast<trivanta::ModuleProcessor&> (processor).getStateTag();
}

} // namespace fuzztargets
