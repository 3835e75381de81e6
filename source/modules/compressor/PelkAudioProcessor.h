#pragma once

#include "../../shell/PassThroughModule.h"

namespace VantorPelk
{

class PelkAudioProcessor : public trivanta::PassThroughModule
{
public:
    PelkAudioProcessor() : PassThroughModule ("XVKPELK500SETTINGS", 14) {}
};

} // namespace VantorPelk
