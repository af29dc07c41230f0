// The back screen shown in a client area of any size: the largest whole-number scale that fits,
// centred on black, every game pixel an exact square of screen pixels. Every backend that can
// resize its window shows it this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

// Where the scaled picture lands in the client area, in the client's real pixels.
struct Placement {
    int scale = 1;  // each game pixel becomes scale x scale client pixels
    int left = 0;   // of the picture's top-left corner; negative where a client smaller than
    int top = 0;    // the picture (a tiny screen) cuts it on both sides
};

// The largest whole-number scale, at least 1, at which a width x height picture fits into the
// client, and the picture centred there.
Placement FitWholeScale(int clientWidth, int clientHeight, int width, int height);

// True when the placed picture lies wholly inside the client, as at every scale FitWholeScale
// gives unless the client is smaller than the picture itself.
bool PictureInside(const Placement& placement, int width, int height, int clientWidth,
                   int clientHeight);

// Called by a backend's present to redraw only the game rows that changed: rows firstRow to
// firstRow + rowCount - 1 of a picture lying wholly inside the client, the bars left as they are.
void DrawScaledRows(const std::uint32_t* picture, int width, const Placement& placement,
                    std::uint32_t* client, std::size_t pitch, int firstRow, int rowCount);

// Called by a backend's present: the picture (0x00RRGGBB, width x height) scaled as placed into
// a client of 32-bit pixels, `pitch` pixels a row, with black everywhere else.
void DrawScaled(const std::uint32_t* picture, int width, int height, const Placement& placement,
                std::uint32_t* client, std::size_t pitch, int clientWidth, int clientHeight);

}  // namespace kit
