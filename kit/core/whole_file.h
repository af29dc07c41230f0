// Reading a data file whole, for the image and sound loads.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// Called by LoadImageFile and LoadSoundFile. The file's bytes; false when it cannot be opened
// or read, or is larger than any data file of the game comes near (64 MiB).
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes);
// The one line on stderr for a data file that did not load; `what` is "image" or "sound".
void ReportLoadFailure(const char* what, const char* path);

}  // namespace kit
