// A small PNG writer for the replay tool's screenshots and the tests' fixtures: 8-bit RGB, RGBA or
// palette images, the image data deflated in stored blocks. Plain enough to need no library, so
// the tools and tests build wherever the game does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngencode {

enum class ColourType : std::uint8_t { Rgb = 2, Palette = 3, Rgba = 6 };

struct Image {
    int width = 0;
    int height = 0;
    ColourType colourType = ColourType::Rgb;
    // Rows top to bottom: 3 bytes a pixel for Rgb, 4 for Rgba, 1 palette index for Palette.
    std::vector<std::uint8_t> pixels;
    // Palette only: red, green, blue for each entry, and the entries' alpha for a tRNS chunk
    // (written only when not empty).
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> paletteAlpha;
};

// The whole file's bytes.
std::vector<std::uint8_t> Encode(const Image& image);
// False when the file cannot be written whole.
bool WriteFile(const std::string& path, const Image& image);

}  // namespace pngencode
