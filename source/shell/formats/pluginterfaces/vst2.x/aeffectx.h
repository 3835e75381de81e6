// Everything lives in aeffect.h (fst keeps the whole interface in one header).
#pragma once
#include "aeffect.h"
