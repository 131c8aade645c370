#pragma once
#include "editor/PlateControls.h"
#include <juce_graphics/juce_graphics.h>

// What the plate handles drive, as plain functions: the zoom factor of a plate and the module that
// Up and Down step to.
namespace vsface
{

// A plate of w x h design units zoomed to at most twice its size, kept inside 1240 x 800 units and
// never below its own size.
float zoomFactorFor(float w, float h);

// The number of modules of a family: sources 5, shaper 2, filters 4, modulators 4, effects 3.
int familyModuleCount(int family);

// The type a step of direction -1 or +1 gives from type t among the blank plate (0) and modules 1..n;
// it wraps at both ends, and an unknown type steps as if from the blank plate.
int steppedType(int t, int direction, int n);

} // namespace vsface
