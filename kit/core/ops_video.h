// The window and screen operations: the mode recorded before InitKit, the cursor, the draw
// target and the present.
#pragma once

#include "kit/core/backend.h"

namespace kit {

// Called by InitKit: the caption, icon and mode Run recorded before it.
const WindowSettings& RecordedWindow();

}  // namespace kit
