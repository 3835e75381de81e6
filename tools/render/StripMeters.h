#pragma once

#include "shell/ChannelStripAudioProcessor.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace trivanta::render
{

namespace detail
{
    template <typename Module, typename = void>
    struct HasMeterDb : std::false_type {};

    template <typename Module>
    struct HasMeterDb<Module, std::void_t<decltype (std::declval<const Module&>().getMeterDb())>> : std::true_type {};

    template <typename Module, typename = void>
    struct HasLevel : std::false_type {};

    template <typename Module>
    struct HasLevel<Module, std::void_t<decltype (std::declval<const Module&>().getLevel())>> : std::true_type {};
} // namespace detail

/** The compressor's gain-reduction meter in dB (0 or negative), or nothing while
    the compressor module has no meter to read. (A template, so that the call
    is only compiled where the module has it.) */
template <typename Strip = ChannelStripAudioProcessor>
std::optional<double> compressorMeterDb (Strip& strip)
{
    using Compressor = std::decay_t<decltype (strip.getCompressor())>;

    if constexpr (detail::HasMeterDb<Compressor>::value)
        return (double) strip.getCompressor().getMeterDb();
    else
        return std::nullopt;
}

/** The preamp's level meter (linear), or nothing while the preamp module has no
    meter to read. */
template <typename Strip = ChannelStripAudioProcessor>
std::optional<double> preampLevel (Strip& strip)
{
    using Preamp = std::decay_t<decltype (strip.getPreamp())>;

    if constexpr (detail::HasLevel<Preamp>::value)
        return (double) strip.getPreamp().getLevel();
    else
        return std::nullopt;
}

} // namespace trivanta::render
