// The kit's start and stop, its clock, sleep and message box.
#pragma once

namespace kit {

// True between a successful InitKit and EndKit: the operations that need the window or the
// sound system check it.
bool KitStarted();

}  // namespace kit
