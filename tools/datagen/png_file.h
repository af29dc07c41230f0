// Writing a painted sheet as a PNG that comes out byte for byte the same on every run.
#pragma once

#include <string>

#include "pixel_art.h"

namespace datagen {

// RGBA when the sheet has alpha, plain RGB (no tRNS) when it has not. No time or text chunks.
void WritePng(const std::string& path, const Image& image);

}  // namespace datagen
