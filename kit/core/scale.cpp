// Whole-number scaling of the back screen into a client area, with black bars.
#include "kit/core/scale.h"

#include <algorithm>
#include <cstring>

namespace kit {
namespace {

// One game row into its scaled client row. The scales of real screens (2 to 4) are compile-time
// constants, so that the compiler writes the copies as wide stores: at 2x a frame is four times
// the pixels of 1x, and this loop is most of what showing them costs.
template <int kScale>
void ScaleRow(const std::uint32_t* __restrict from, int width, std::uint32_t* __restrict to) {
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < kScale; ++k) {
            to[x * kScale + k] = from[x];
        }
    }
}

void ScaleRowBy(int scale, const std::uint32_t* from, int width, std::uint32_t* to) {
    switch (scale) {
        case 2:
            ScaleRow<2>(from, width, to);
            break;
        case 3:
            ScaleRow<3>(from, width, to);
            break;
        case 4:
            ScaleRow<4>(from, width, to);
            break;
        default:
            for (int x = 0; x < width; ++x) {
                std::fill(to + x * scale, to + (x + 1) * scale, from[x]);
            }
            break;
    }
}

}  // namespace

bool PictureInside(const Placement& placement, int width, int height, int clientWidth,
                   int clientHeight) {
    return placement.left >= 0 && placement.top >= 0 &&
           placement.left + width * placement.scale <= clientWidth &&
           placement.top + height * placement.scale <= clientHeight;
}

void DrawScaledRows(const std::uint32_t* picture, int width, const Placement& placement,
                    std::uint32_t* client, std::size_t pitch, int firstRow, int rowCount) {
    const int scale = placement.scale;
    const auto lineOf = [&](int gameRow, int k) {
        return client + static_cast<std::size_t>(placement.top + gameRow * scale + k) * pitch +
               placement.left;
    };
    const auto lineBytes = static_cast<std::size_t>(width * scale) * sizeof *client;
    for (int gameRow = firstRow; gameRow < firstRow + rowCount; ++gameRow) {
        const std::uint32_t* from = picture + static_cast<std::size_t>(gameRow) * width;
        if (scale == 1) {
            std::memcpy(lineOf(gameRow, 0), from, lineBytes);
            continue;
        }
        ScaleRowBy(scale, from, width, lineOf(gameRow, 0));
        // The other lines of the game row are copies of its first.
        for (int k = 1; k < scale; ++k) {
            std::memcpy(lineOf(gameRow, k), lineOf(gameRow, 0), lineBytes);
        }
    }
}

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
    // The columns and lines the picture covers, cut to the client; black everywhere else.
    const int left = std::max(0, placement.left);
    const int right = std::min(clientWidth, placement.left + width * scale);
    const int top = std::max(0, placement.top);
    const int bottom = std::min(clientHeight, placement.top + height * scale);
    for (int y = 0; y < clientHeight; ++y) {
        std::uint32_t* line = client + static_cast<std::size_t>(y) * pitch;
        if (y < top || y >= bottom || left >= right) {
            std::fill(line, line + clientWidth, 0u);
            continue;
        }
        std::fill(line, line + left, 0u);
        std::fill(line + right, line + clientWidth, 0u);
    }
    if (PictureInside(placement, width, height, clientWidth, clientHeight)) {
        DrawScaledRows(picture, width, placement, client, pitch, 0, height);
        return;
    }
    // Only a client smaller than the picture at 1x cuts it: a pixel at a time.
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* line = client + static_cast<std::size_t>(y) * pitch;
        const std::uint32_t* from =
            picture + static_cast<std::size_t>((y - placement.top) / scale) * width;
        for (int x = left; x < right; ++x) {
            line[x] = from[(x - placement.left) / scale];
        }
    }
}

}  // namespace kit
