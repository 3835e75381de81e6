#pragma once

#include "../../shell/PassThroughModule.h"

namespace VantorCUVO
{

class VantorCuvoAudioProcessor : public trivanta::PassThroughModule
{
public:
    VantorCuvoAudioProcessor() : PassThroughModule ("XVKCUVO500SETTINGS", 30) {}
};

} // namespace VantorCUVO
