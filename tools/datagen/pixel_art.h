// Pixel art from character maps: the shared palette and the sheets painted over it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datagen {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

// A painted sheet. Without alpha it is written as RGB, where black is the kit's see-through colour.
struct Image {
    int width = 0;
    int height = 0;
    bool hasAlpha = true;
    std::vector<Rgba> pixels;  // row by row, top row first

    Rgba& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

using Palette = std::map<char, Rgba>;

// Reads the palette source: one line per colour, "CHAR RRGGBB" or "CHAR RRGGBBAA" in hex.
Palette ReadPalette(const std::string& path);

// Paints one sheet from its source. `earlier` holds the sheets already painted, by output file
// name, so that a sheet can stamp parts of another (the icon borrows the aircraft).
Image PaintSheet(const std::string& path, const Palette& palette,
                 const std::map<std::string, Image>& earlier);

// The image with every pixel made a factor x factor block: pixel art enlarged and still sharp.
Image Enlarge(const Image& image, int factor);

}  // namespace datagen
