// The PNG pixel decoder of the Linux backends, through libpng.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "kit/core/backend.h"

namespace kit {
namespace {

struct MemoryReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->at) {
        png_error(png, "read past the end");
    }
    std::memcpy(data, reader->bytes + reader->at, length);
    reader->at += length;
}

// libpng reports errors by jumping back to the setjmp in Decode; nothing is printed.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Everything libpng can jump out of lives outside this frame (in out and rows), so the jump
// skips no destructor.
bool Decode(png_structp png, png_infop info, MemoryReader* reader, DecodedPixels* out,
            std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, reader, ReadFromMemory);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);  // as DecodePng in that build
#endif
    png_read_info(png, info);
    // To 8-bit RGBA as the samples are stored: libpng applies no gamma unless asked to.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        return false;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        (*rows)[y] = out->rgba.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool DecodePngPixels(const std::uint8_t* bytes, std::size_t size, DecodedPixels* out) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryReader reader{bytes, size, 0};
    std::vector<png_bytep> rows;
    const bool decoded = Decode(png, info, &reader, out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

}  // namespace kit
