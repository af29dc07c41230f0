// Whole-number scaling of the back screen into a client area, with black bars.
#include "kit/core/scale.h"

#include <algorithm>
#include <cstring>

namespace kit {

Placement FitWholeScale(int clientWidth, int clientHeight, int width, int height) {
    Placement placement;
    if (width > 0 && height > 0) {
        placement.scale = std::max(1, std::min(clientWidth / width, clientHeight / height));
    }
    placement.left = (clientWidth - width * placement.scale) / 2;
    placement.top = (clientHeight - height * placement.scale) / 2;
    return placement;
}

void DrawScaled(const std::uint32_t* picture, int width, int height, const Placement& placement,
                std::uint32_t* client, std::size_t pitch, int clientWidth, int clientHeight) {
    const int scale = placement.scale;
    // The client columns and rows the picture covers, cut to the client.
    const int left = std::max(0, placement.left);
    const int right = std::min(clientWidth, placement.left + width * scale);
    const int top = std::max(0, placement.top);
    const int bottom = std::min(clientHeight, placement.top + height * scale);
    const auto blackRow = [&](int y, int from, int to) {
        if (to > from) {
            std::fill(client + static_cast<std::size_t>(y) * pitch + from,
                      client + static_cast<std::size_t>(y) * pitch + to, 0u);
        }
    };
    for (int y = 0; y < clientHeight; ++y) {
        if (y < top || y >= bottom || left >= right) {
            blackRow(y, 0, clientWidth);
            continue;
        }
        std::uint32_t* row = client + static_cast<std::size_t>(y) * pitch;
        // The rows of one game row after its first are copies of it.
        const int inBlock = (y - placement.top) % scale;
        if (inBlock != 0 && y > top) {
            std::memcpy(row + left, row - pitch + left,
                        static_cast<std::size_t>(right - left) * sizeof *row);
        } else {
            const std::uint32_t* from =
                picture + static_cast<std::size_t>((y - placement.top) / scale) * width;
            if (scale == 1) {
                std::memcpy(row + left, from + (left - placement.left),
                            static_cast<std::size_t>(right - left) * sizeof *row);
            } else {
                // Each game pixel written `scale` times; a cut first one fewer times.
                int column = (left - placement.left) / scale;
                int copies = scale - (left - placement.left) % scale;
                for (int x = left; x < right; ++column, copies = scale) {
                    const std::uint32_t colour = from[column];
                    for (const int end = std::min(right, x + copies); x < end; ++x) {
                        row[x] = colour;
                    }
                }
            }
        }
        blackRow(y, 0, left);
        blackRow(y, right, clientWidth);
    }
}

}  // namespace kit
