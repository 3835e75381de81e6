#pragma once

#include "../../shell/PassThroughModule.h"

namespace VantorDorn
{

class Dorn500AudioProcessor : public trivanta::PassThroughModule
{
public:
    Dorn500AudioProcessor() : PassThroughModule ("XVKDORN500SETTINGS", 17) {}
};

} // namespace VantorDorn
