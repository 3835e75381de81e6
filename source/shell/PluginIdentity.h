#pragma once

namespace trivanta
{

/** Names the host and the saved state see. */
inline constexpr const char* pluginName = "Trivanta";
inline constexpr const char* pluginVersion = "1.0.5";

} // namespace trivanta
