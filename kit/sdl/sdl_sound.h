// Sound output of the SDL backend: one SDL audio device that plays what the kit's mixer mixes.
#pragma once

#include <cstddef>

namespace sdlkit {

// Called by Start. Opens the sound device at the mixer's rate and format; without one, says so
// once on stderr and leaves the game silent. Never fails the start.
void StartMixer();
// Called by Stop: closes the device, after which the mixer is pulled no more.
void StopMixer();

// For the test hooks: whether the device is open.
bool MixerOpen();
// For the test hooks: from now on `watch` is called after every buffer the device pulls from
// the mixer, on the device's thread, with the buffer's frames; nullptr for none. Takes the
// device's lock, so no buffer falls between the old watch and the new.
using BufferWatch = void (*)(std::size_t frames);
void WatchBuffers(BufferWatch watch);

}  // namespace sdlkit
