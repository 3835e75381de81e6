#pragma once

namespace xvk
{

/** Base of every processing stage: prepared with a rate and a channel count,
    then run in place on 32-bit float blocks, either all channels at once or
    one channel at a time.

    Stages keep one state object per channel and rebuild all of them on every
    prepare(), so a prepared stage always starts from silence.
*/
class XVKEffect
{
public:
    XVKEffect() = default;
    virtual ~XVKEffect() = default;

    XVKEffect (const XVKEffect&) = delete;
    XVKEffect& operator= (const XVKEffect&) = delete;

    virtual void prepare (double newSampleRate, int newNumChannels)
    {
        sampleRate = newSampleRate;
        numChannels = newNumChannels;
    }

    virtual void release() {}

    /** Runs processChannel() on the first numChannels pointers. The count comes
        from the last prepare(), not from the caller. */
    virtual void processChannels (float* const* channels, int numSamples)
    {
        processEachChannel (channels, numChannels, 0, numSamples);
    }

    /** processChannel() for channels 0 .. count - 1, each from sample index
        start. Stages whose channels are independent may run several at once,
        with the same result. */
    virtual void processEachChannel (float* const* channels, int count, int start, int numSamples) noexcept
    {
        for (int i = 0; i < count; ++i)
            processChannel (channels[i] + start, numSamples, i);
    }

    virtual void processChannel (float* samples, int numSamples, int channel) = 0;

    /** False when a memory (filter, envelope, capacitor, integrator) has gone
        NaN or infinite, which it would then stay. Cheap: meant for once per
        block. Stages without such memories keep the base. */
    virtual bool hasFiniteState() const noexcept { return true; }

    /** Puts every memory back where prepare() leaves it, keeping coefficients
        and settings. Not to run while the stage processes. */
    virtual void resetState() noexcept {}

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

protected:
    double sampleRate = 44100.0;
    int numChannels = 1;
};

} // namespace xvk
