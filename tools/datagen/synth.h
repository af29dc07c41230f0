// Sounds synthesised from a score text: voices with waveforms and envelopes playing notes.
#pragma once

#include <string>

#include "wave_file.h"

namespace datagen {

// Renders the score at `path` into a mono 16-bit sound of exactly the score's length.
Sound RenderScore(const std::string& path);

}  // namespace datagen
