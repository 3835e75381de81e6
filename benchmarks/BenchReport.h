#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench
{

/** Reports the cost of processing `frames` frames at `sampleRate`: the CPU time
    per frame ("per_frame", printed as a time) and how many seconds of audio
    one second of processing handles ("xRealtime"). */
inline void reportFrames (benchmark::State& state, double frames, double sampleRate)
{
    state.SetItemsProcessed ((std::int64_t) frames);
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["xRealtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

} // namespace bench
