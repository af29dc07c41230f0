// Sound output of the Windows backend: waveOut playing what the kit's mixer mixes.
#pragma once

namespace win32kit {

// Called by Start. Opens the sound device at the mixer's rate and format; without one, says so
// once on stderr and leaves the game silent. Never fails the start.
void StartMixer();
// Called by Stop: ends the feeding thread and closes the device.
void StopMixer();

}  // namespace win32kit
