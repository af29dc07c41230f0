// A desktop's pump, the same on every desktop: the platform's waiting events, then the game
// standing still while its window is in the background. kit/core/focus_wait.cpp is Pump and
// WaitWhileInactive of kit/core/backend.h for the SDL and Windows backends, which give only
// what differs between them, below.
#pragma once

namespace desktop {

// Runs the platform's waiting events.
void Drain();
// True while the window is open but not in front.
bool InBackground();
// True once the window has been closed.
bool Closed();
// Called after the events: what the platform gives as levels (the pad, keys held).
void ReadLevels();

}  // namespace desktop
