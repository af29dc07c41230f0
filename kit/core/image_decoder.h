// The PNG pixel decoder: one per platform, linked beside the core (kit/decoders/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// A decoded image: straight (non-premultiplied) 8-bit red, green, blue and alpha per pixel, rows
// top to bottom, 4 * width * height bytes.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Called only by DecodePng, once it has found every chunk whole with its checksum right, the
// header valid and the size within kMaxSheetSide; whether the sheet has alpha is decided there
// too. Expands every colour type and bit depth to 8-bit RGBA: palette entries looked up, gray
// copied to red, green and blue, 16-bit samples reduced to 8 bits, a tRNS chunk turned
// into alpha, no gamma or colour profile applied. False when the pixel data cannot be decoded.
bool DecodePngPixels(const std::uint8_t* bytes, std::size_t size, DecodedPixels* out);

}  // namespace kit
