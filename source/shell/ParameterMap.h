#pragma once

#include <juce_core/juce_core.h>

namespace trivanta
{

/** The host's flat parameter list: the preamp's 17, the compressor's 14 and
    the EQ's 30 parameters, then the module order. New parameters may only ever
    be appended: hosts address them by index. */
namespace parameters
{
    constexpr int numPreamp = 17;
    constexpr int numCompressor = 14;
    constexpr int numEq = 30;

    constexpr int preampBase = 0;
    constexpr int compressorBase = preampBase + numPreamp; // 17
    constexpr int eqBase = compressorBase + numCompressor; // 31
    constexpr int orderIndex = eqBase + numEq;             // 61
    constexpr int count = orderIndex + 1;                  // 62

    /** Where a global index goes: a module slot (preampSlot, compressorSlot,
        eqSlot) and its local index. The order parameter is routed like an EQ
        index (local 30), which is how it gets its name and identifier. */
    struct Route
    {
        int slot;
        int local;
    };

    constexpr Route route (int index) noexcept
    {
        if (index >= eqBase)
            return { 2, index - eqBase };
        if (index < compressorBase)
            return { 0, index };
        return { 1, index - compressorBase };
    }

    /** Global index of a module's local index. */
    constexpr int globalIndex (int slot, int local) noexcept
    {
        return (slot == 0 ? preampBase : slot == 1 ? compressorBase : eqBase) + local;
    }

    /** Prefixes by slot. The preamp carries "EQ" and the EQ carries "Pre":
        saved sessions depend on these exact identifiers. */
    inline const char* namePrefix (int slot) noexcept { return slot == 0 ? "EQ " : slot == 1 ? "Comp. " : "Pre. "; }
    inline const char* identifierPrefix (int slot) noexcept { return slot == 0 ? "EQ" : slot == 1 ? "Comp" : "Pre"; }
} // namespace parameters

} // namespace trivanta
