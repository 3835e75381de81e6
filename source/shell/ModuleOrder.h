#pragma once

#include <array>
#include <cstddef>

namespace trivanta
{

/** Slots of the channel strip, by the index used in the module order. */
enum ModuleSlot : int
{
    preampSlot = 0,
    compressorSlot = 1,
    eqSlot = 2
};

/** The modules' labels by slot, as the panels and the order's text show them. */
constexpr std::array<const char*, 3> moduleLabels { { "PRE", "COMP", "EQ" } };

/** The run order: entry k names the module that runs k-th in a block. Always
    one of the six permutations, numbered by the order codes 0..5
    (lexicographic order). */
using ModuleOrder = std::array<int, 3>;

constexpr int numOrderCodes = 6;

constexpr std::array<ModuleOrder, numOrderCodes> orderTable {{
    { 0, 1, 2 },
    { 0, 2, 1 },
    { 1, 0, 2 },
    { 1, 2, 0 },
    { 2, 0, 1 },
    { 2, 1, 0 },
}};

constexpr bool isValidOrderCode (int code) noexcept { return code >= 0 && code < numOrderCodes; }

/** The permutation of a valid code. */
constexpr ModuleOrder decodeOrder (int code) noexcept { return orderTable[(std::size_t) code]; }

/** Looks at the first two entries only, as the saved order always holds a
    whole permutation. */
constexpr int encodeOrder (const ModuleOrder& order) noexcept
{
    if (order[0] == 0) return order[1] == 1 ? 0 : 1;
    if (order[0] == 1) return order[1] == 0 ? 2 : 3;
    return order[1] == 0 ? 4 : 5;
}

/** Host value of the order parameter: code / 5 as a float. */
constexpr float orderCodeToValue (int code) noexcept { return (float) code / 5.0f; }

/** Snaps a host value to the nearest code (halfway goes up); -1 when the
    value lies too far outside 0..1 to mean any code. */
inline int orderValueToCode (float value) noexcept
{
    const double scaled = (double) (value * 5.0f) + 0.5;

    if (! (scaled > -1.0 && scaled < (double) numOrderCodes)) // also NaN
        return -1;

    const int e = (int) scaled; // truncates toward zero
    return isValidOrderCode (e) ? e : -1;
}

} // namespace trivanta
