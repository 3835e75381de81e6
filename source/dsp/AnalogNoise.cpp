#include "AnalogNoise.h"

#include <atomic>
#include <chrono>

namespace xvk
{

AnalogNoise::AnalogNoise() noexcept
{
    // Distinct seeds per instance, so two strips on two tracks do not add
    // identical (and so correlated) noise.
    static std::atomic<std::uint64_t> instanceCounter { 0 };
    const auto count = instanceCounter.fetch_add (1, std::memory_order_relaxed);
    const auto time = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    state = (time ^ (count * 0x9E3779B97F4A7C15ULL)) | 1u;
}

} // namespace xvk
