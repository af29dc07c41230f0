// Sound output of the SDL backend through SDL_mixer: one mixer channel per voice of a sound.
#pragma once

namespace sdlkit {

// Called by Start. Opens the sound device, or the silent one when there is none; never fails
// the start.
void StartMixer();
// Called by Stop: halts every voice and frees the sounds and the device.
void StopMixer();

}  // namespace sdlkit
