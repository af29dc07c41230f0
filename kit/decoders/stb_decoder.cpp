// The PNG pixel decoder of the browser build, through stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>

#include <climits>
#include <cstring>

#include "kit/core/backend.h"

namespace kit {

// stb_image applies no gamma and takes the high byte of a 16-bit sample, as the Linux decoder
// does; asked for four channels it expands palettes, gray and tRNS to straight RGBA.
bool DecodePngPixels(const std::uint8_t* bytes, std::size_t size, DecodedPixels* out) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    out->width = width;
    out->height = height;
    out->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::memcpy(out->rgba.data(), pixels, out->rgba.size());
    stbi_image_free(pixels);
    return true;
}

}  // namespace kit
