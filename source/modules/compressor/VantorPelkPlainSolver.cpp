/*
 * Runs the plain form of the engine: for each sample it averages every state's input into one
 * mean, then steps each channel through beginStep, a full bisection of its loop and finishStep,
 * writing the result in place. Capacitor voltages carry over between samples, so samples go in
 * order.
 */
#include "VantorPelkPlainSolver.h"

namespace VantorPelk
{

void VantorPelkCompression::processPlain (float* const* channels, int numSamples, const BlockSettings& settings) noexcept
{
    const int numStates = states.size();

    for (int s = 0; s < numSamples; ++s)
    {
        double sum = 0.0;
        for (int c = 0; c < numStates; ++c)
            sum += (double) channels[c][s];

        // The mean is taken before any channel is overwritten, so each channel's link term sees
        // the unprocessed inputs.
        processSamplePlain (channels, s, sum / numStates, settings);
    }
}

/** One sample of every channel, each with a full bisection. */
void VantorPelkCompression::processSamplePlain (float* const* channels, int sample, double mean, const BlockSettings& settings) noexcept
{
    for (int c = 0; c < states.size(); ++c)
    {
        auto& state = *states.getUnchecked (c);
        ChannelStep step;
        beginStep (state, settings, (double) channels[c][sample], mean, step);
        const double g = step.solver.solve (step.lo, step.hi);
        channels[c][sample] = finishStep (state, settings, step, g);
    }
}

} // namespace VantorPelk
