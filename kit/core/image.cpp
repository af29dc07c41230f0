// Drawing an image view onto a screen: clipping, alpha blending and the black colour key.
#include "kit/core/image.h"

#include <algorithm>

namespace kit {
namespace {

std::uint32_t Blend(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t alpha = src >> 24;
    if (alpha == 255) {
        return src & 0x00ffffffu;
    }
    const std::uint32_t inverse = 255 - alpha;
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xffu;
        const std::uint32_t d = (dst >> shift) & 0xffu;
        result |= ((s * alpha + d * inverse + 127) / 255) << shift;
    }
    return result;
}

}  // namespace

void Blit(Screen& target, const ImageView& view, int x, int y, bool transparent) {
    // The visible part of the view, in screen coordinates, with 64-bit sums so no position
    // can overflow.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right =
        std::min<long long>(static_cast<long long>(x) + view.width, target.width);
    const long long bottom =
        std::min<long long>(static_cast<long long>(y) + view.height, target.height);
    if (left >= right || top >= bottom) {
        return;
    }
    const Sheet& sheet = *view.sheet;
    const int width = static_cast<int>(right - left);
    for (long long row = top; row < bottom; ++row) {
        const std::size_t srcRow = static_cast<std::size_t>(view.y + (row - y));
        const std::uint32_t* src = &sheet.pixels[srcRow * static_cast<std::size_t>(sheet.width) +
                                                 static_cast<std::size_t>(view.x + (left - x))];
        std::uint32_t* dst =
            &target.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(target.width) +
                           static_cast<std::size_t>(left)];
        if (!transparent) {
            for (int i = 0; i < width; ++i) {
                dst[i] = src[i] & 0x00ffffffu;
            }
        } else if (sheet.hasAlpha) {
            for (int i = 0; i < width; ++i) {
                if (src[i] >> 24 != 0) {
                    dst[i] = Blend(src[i], dst[i]);
                }
            }
        } else {
            for (int i = 0; i < width; ++i) {
                const std::uint32_t colour = src[i] & 0x00ffffffu;
                if (colour != 0) {
                    dst[i] = colour;
                }
            }
        }
    }
}

}  // namespace kit
