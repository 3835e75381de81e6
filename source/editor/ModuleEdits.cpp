#include "ModuleEdits.h"

#include <algorithm>

namespace trivanta
{

ModuleEdits::ModuleEdits (ModuleProcessor& m) : module (m)
{
}

ModuleEdits::~ModuleEdits()
{
    endEdit();
}

float ModuleEdits::get (int index) const
{
    return module.getParameter (index);
}

void ModuleEdits::set (int index, float value)
{
    if (! editing)
    {
        module.beginChangeGesture (index);
        module.setParameterAndNotify (index, value);
        module.endChangeGesture (index);
        return;
    }

    beginGesture (index);
    module.setParameterAndNotify (index, value);
}

void ModuleEdits::beginEdit (int index)
{
    editing = true;
    if (index >= 0)
        beginGesture (index);
}

void ModuleEdits::endEdit()
{
    editing = false;
    for (const int index : openGestures)
        module.endChangeGesture (index);
    openGestures.clear();
}

void ModuleEdits::beginGesture (int index)
{
    if (std::find (openGestures.begin(), openGestures.end(), index) != openGestures.end())
        return;

    openGestures.push_back (index);
    module.beginChangeGesture (index);
}

} // namespace trivanta
