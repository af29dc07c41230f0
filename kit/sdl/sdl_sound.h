// Sound output of the SDL backend: one SDL audio device that plays what the kit's mixer mixes.
#pragma once

namespace sdlkit {

// Called by Start. Opens the sound device at the mixer's rate and format; without one, says so
// once on stderr and leaves the game silent. Never fails the start.
void StartMixer();
// Called by Stop: closes the device, after which the mixer is pulled no more.
void StopMixer();

}  // namespace sdlkit
