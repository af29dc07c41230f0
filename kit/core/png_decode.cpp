// PNG decoding through libpng's simplified reader.
#include <png.h>

#include <cstring>

#include "kit/core/image.h"

namespace kit {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkFrameBytes = 12;  // length, type and checksum around the data

// Whether every chunk up to IEND fits inside the bytes. libpng allocates an ancillary chunk at
// the length its header claims before it finds the data missing, so an 84-byte file claiming
// an 800 MB text chunk would cost 800 MB and seconds; such a file is damaged either way.
bool ChunksFitInside(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = kSignatureBytes;
    while (size >= at && size - at >= kChunkFrameBytes) {
        const std::uint32_t length = static_cast<std::uint32_t>(bytes[at]) << 24 |
                                     static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > size - at - kChunkFrameBytes) {
            return false;
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += kChunkFrameBytes + length;
    }
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* bytes, std::size_t size, Sheet* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!ChunksFitInside(bytes, size) || !png_image_begin_read_from_memory(&image, bytes, size)) {
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSheetSide ||
        image.height > kMaxSheetSide) {
        png_image_free(&image);
        return false;
    }
    // libpng sets the alpha flag for an alpha channel and for a tRNS chunk alike.
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->hasAlpha = hasAlpha;
    out->pixels.resize(static_cast<std::size_t>(out->width) *
                       static_cast<std::size_t>(out->height));
    for (std::size_t i = 0; i < out->pixels.size(); ++i) {
        const std::uint8_t* p = &rgba[4 * i];
        out->pixels[i] = static_cast<std::uint32_t>(p[3]) << 24 |
                         static_cast<std::uint32_t>(p[0]) << 16 |
                         static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return true;
}

}  // namespace kit
