// The kit's own state, which the operations of every subsystem read: whether it runs, and the
// window Run recorded before it started.
#pragma once

#include "kit/core/backend.h"
#include "kit/core/pacing/paced_present.h"

namespace kit {

// True between a successful InitKit and EndKit: the operations that need the window or the
// sound system check it.
bool KitStarted();
// Called by InitKit once the backend has started, and by EndKit as it begins.
void MarkKitStarted(bool started);

// The caption, icon and mode Run recorded before InitKit: the window operations fill it in,
// InitKit opens the window it describes.
WindowSettings& RecordedWindow();

// How the window's presents are paced, from InitKit to EndKit.
PacedPresent& WindowPacing();

}  // namespace kit
