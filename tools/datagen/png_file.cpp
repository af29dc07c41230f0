// Writing a painted sheet as a PNG that comes out byte for byte the same on every run.
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "text_source.h"

namespace datagen {
namespace {

// libpng reports errors by longjmp, so this holds nothing that needs destroying.
bool WriteRows(std::FILE* file, int width, int height, bool hasAlpha, png_bytepp rows) {
    // Null error handlers leave libpng's defaults in place, and those return through the jump
    // buffer set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The first pass returns 0 and goes on; a libpng error in any later call lands here again with
    // a nonzero value. Both structs exist by then, so both are freed. The pixel and row vectors
    // belong to the caller and outlive the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 hasAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void WritePng(const std::string& path, const Image& image) {
    const std::size_t channels = image.hasAlpha ? 4 : 3;
    // Rows are packed without padding: an RGB sheet 16 pixels wide has a stride of 48 bytes, an
    // RGBA one 64.
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    std::vector<png_byte> bytes;
    bytes.reserve(stride * static_cast<std::size_t>(image.height));
    for (const Rgba& pixel : image.pixels) {
        bytes.push_back(pixel.r);
        bytes.push_back(pixel.g);
        bytes.push_back(pixel.b);
        if (image.hasAlpha) {
            bytes.push_back(pixel.a);
        }
    }
    // The row pointers point into `bytes`, so they are taken only after its last push_back, which
    // could otherwise move the buffer.
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y) {
        rows.push_back(bytes.data() + static_cast<std::size_t>(y) * stride);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw CDataError(path + ": cannot create the file");
    }
    const bool written = WriteRows(file, image.width, image.height, image.hasAlpha, rows.data());
    // The file is closed before either failure is thrown. The result counts too, since buffered
    // data may reach the disk only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        throw CDataError(path + ": writing the PNG failed");
    }
}

}  // namespace datagen
