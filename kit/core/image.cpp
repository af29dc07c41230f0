// Drawing an image view onto a screen: clipping, alpha blending and the black colour key.
#include "kit/core/image.h"

#include <algorithm>
#include <type_traits>

namespace kit {
namespace {

using Pixel = std::uint32_t;

// Straight alpha over the screen: (s * a + d * (255 - a) + 127) / 255 for each channel. At alpha
// 255 this is the sprite's colour and at alpha 0 the screen's own, so the loop needs no branch
// and the compiler can run it over several pixels at once. Red and blue share one 32-bit product
// (each stays below 65536), and x / 255 is (x + 1 + (x >> 8)) >> 8 for every x below 65536.
Pixel Blend(Pixel src, Pixel dst) {
    const Pixel alpha = src >> 24;
    const Pixel inverse = 255 - alpha;
    Pixel rb = (src & 0x00ff00ffu) * alpha + (dst & 0x00ff00ffu) * inverse + 0x007f007fu;
    Pixel g = (src >> 8 & 0xffu) * alpha + (dst >> 8 & 0xffu) * inverse + 0x7fu;
    rb = (rb + 0x00010001u + (rb >> 8 & 0x00ff00ffu)) >> 8 & 0x00ff00ffu;
    g = (g + 1u + (g >> 8)) >> 8 & 0xffu;
    return rb | g << 8;
}

// The rare row with partly transparent pixels. Kept out of line: the row loops around the
// common rows stay small enough for the compiler to unroll each row and leave the loop alone.
[[gnu::noinline]] void BlendRow(Pixel* dst, const Pixel* src, int width) {
    for (int i = 0; i < width; ++i) {
        dst[i] = Blend(src[i], dst[i]);
    }
}

// A mask of every bit when the condition holds, else none. The drawing loops choose between the
// sprite's colour and the screen's with masks and write every pixel: with no branch in them
// the compiler runs them over several pixels at once.
Pixel MaskIf(bool condition) {
    return 0u - static_cast<Pixel>(condition);
}

// Calls draw(dst, src, width) for each row; the rows of a sheet and of a screen never overlap,
// which the drawing loops state with __restrict. The widths of the game's tiles (8) and glyphs (16)
// go in as compile-time constants, so that their rows unroll completely: the game draws
// hundreds of these small rows a frame and the loop set-up of each would cost more than its
// pixels.
template <typename Draw>
void EachRow(Pixel* dst, std::size_t dstStride, const Pixel* src, std::size_t srcStride,
             long long rows, int width, Draw draw) {
    const auto each = [&](auto count) {
        for (long long row = 0; row < rows; ++row, dst += dstStride, src += srcStride) {
            draw(dst, src, count);
        }
    };
    switch (width) {
        case 8:
            each(std::integral_constant<int, 8>{});
            break;
        case 16:
            each(std::integral_constant<int, 16>{});
            break;
        default:
            each(width);
            break;
    }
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
    const auto srcStride = static_cast<std::size_t>(sheet.width);
    const auto dstStride = static_cast<std::size_t>(target.width);
    const Pixel* src = sheet.pixels.data() +
                       static_cast<std::size_t>(view.y + (top - y)) * srcStride +
                       static_cast<std::size_t>(view.x + (left - x));
    Pixel* dst = target.pixels.data() + static_cast<std::size_t>(top) * dstStride +
                 static_cast<std::size_t>(left);
    const long long rows = bottom - top;
    if (!transparent) {
        EachRow(dst, dstStride, src, srcStride, rows, width,
                [](Pixel* __restrict to, const Pixel* __restrict from, auto count) {
                    for (int i = 0; i < count; ++i) {
                        to[i] = from[i] & 0x00ffffffu;
                    }
                });
    } else if (!sheet.hasAlpha) {
        // Black is the colour key.
        EachRow(dst, dstStride, src, srcStride, rows, width,
                [](Pixel* __restrict to, const Pixel* __restrict from, auto count) {
                    for (int i = 0; i < count; ++i) {
                        const Pixel colour = from[i] & 0x00ffffffu;
                        const Pixel drawn = MaskIf(colour != 0);
                        to[i] = (colour & drawn) | (to[i] & ~drawn);
                    }
                });
    } else {
        // The opaque pixels first, noting any partly transparent one: only a row that holds
        // one goes through the blend, which gives the opaque pixels the same colour again and
        // leaves the clear ones alone.
        EachRow(dst, dstStride, src, srcStride, rows, width,
                [](Pixel* __restrict to, const Pixel* __restrict from, auto count) {
                    Pixel partial = 0;
                    for (int i = 0; i < count; ++i) {
                        const Pixel alpha = from[i] >> 24;
                        const Pixel drawn = MaskIf(alpha == 255);
                        to[i] = (from[i] & 0x00ffffffu & drawn) | (to[i] & ~drawn);
                        partial |= (alpha + 1) & 0xfeu;  // not 0 for alpha 1 to 254 only
                    }
                    if (partial != 0) {
                        BlendRow(to, from, count);
                    }
                });
    }
}

}  // namespace kit
