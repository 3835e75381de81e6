#pragma once

#include "dsp/Relaxed.h"

#include <array>

namespace VantorCUVO
{

/** The nine equaliser settings of one band set, one field per parameter.
    Written by parameter changes, read by the audio thread and the panel. */
struct CuvoBandSet
{
    xvk::Relaxed<int> HiAttenFreq { 1 };  // 0..2: 10, 15, 20 kHz
    xvk::Relaxed<double> HiAtten { 0.0 };
    xvk::Relaxed<double> HiBoost { 0.0 };
    xvk::Relaxed<int> HiFreq { 3 };       // 0..6: 3, 4, 5, 6, 8, 10, 16 kHz
    xvk::Relaxed<double> HiQ { 0.5 };     // 0 narrow, 1 broad
    xvk::Relaxed<double> LoBoost { 0.0 };
    xvk::Relaxed<int> LoFreq { 1 };       // 0..2: 30, 60, 100 Hz
    xvk::Relaxed<double> LoAtten { 0.0 };
    xvk::Relaxed<double> Pad { 1.0 };     // linear input gain, 0.1..1
};

/** Which band set a stage, a parameter block or activeChannel refers to. */
enum CuvoBandSetIndex
{
    stereoSet = 0,
    midSet = 1,
    sideSet = 2,
    numBandSets = 3
};

/** Everything the EQ module stores: the live settings and each factory
    program are one of these, and selecting a program copies a whole record. */
struct CuvoSettings
{
    /** Stereo, mid and side, indexed by CuvoBandSetIndex. */
    std::array<CuvoBandSet, numBandSets> bandSets {};

    /** 0 stereo; 1 and 2 mid/side, showing the mid or the side set. */
    xvk::Relaxed<int> activeChannel { 0 };
    xvk::Relaxed<bool> analog { true };
    xvk::Relaxed<bool> on { true };

    /** Level factor around the analog stages; the same in every program. */
    xvk::Relaxed<double> internalScale { 7.65 };
};

} // namespace VantorCUVO
