#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace trivanta
{

/** Every module has the same 11 factory programs under the same numbers, so
    program n of the strip is program n of each module. */
constexpr int numFactoryPrograms = 11;

constexpr std::array<const char*, numFactoryPrograms> factoryProgramNames {
    "Default",
    "BASS- Guitar",
    "DRUMS- Bus",
    "DRUMS- Kick Metallic",
    "DRUMS- Snare Smack",
    "DRUMS- Snare",
    "FX- Compressed Telephone",
    "GUITAR- Widening Guitar Bus",
    "MIX- Mix Bus",
    "VOCALS- Female",
    "VOCALS- Male Rock",
};

constexpr int clampProgramIndex (int index) noexcept
{
    return index < 0 ? 0 : (index >= numFactoryPrograms ? numFactoryPrograms - 1 : index);
}

/** The program's name, or an empty text outside 0..10. */
inline juce::String factoryProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return factoryProgramNames[(size_t) index];
}

} // namespace trivanta
