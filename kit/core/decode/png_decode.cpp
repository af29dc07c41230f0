// PNG sheets: the chunk checks and the alpha decision every platform shares, then the platform's
// pixel decoder.
#include <array>
#include <cstring>

#include "kit/core/backend.h"
#include "kit/core/image.h"

namespace kit {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kSignatureBytes = sizeof kSignature;
constexpr std::size_t kChunkFrameBytes = 12;  // length, type and checksum around the data
constexpr std::size_t kHeaderBytes = 13;
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;
constexpr auto kMaxSide = static_cast<std::uint32_t>(kMaxSheetSide);
// The fuzz build lets damaged checksums through, so that its mutations reach the chunk rules
// and the decoder rather than stopping at the first checksum.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr bool kSkipChecksums = true;
#else
constexpr bool kSkipChecksums = false;
#endif

enum ColourType : std::uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, RgbAlpha = 6 };

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        c = kCrcTable[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

std::uint32_t ReadBigEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool IsType(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The bit depths a colour type allows.
bool ValidDepth(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
        case Gray:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case Palette:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case Rgb:
        case GrayAlpha:
        case RgbAlpha:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// Whether a tRNS chunk of this length fits the image: one gray or one RGB key, or an alpha for
// some of the palette's entries.
bool ValidTransparency(std::uint8_t colourType, std::uint32_t length, std::uint32_t paletteSize) {
    switch (colourType) {
        case Gray:
            return length == 2;
        case Rgb:
            return length == 6;
        case Palette:
            return length >= 1 && length <= paletteSize;
        default:
            return false;  // the image has an alpha channel already
    }
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colourType = 0;
    bool hasTransparency = false;
};

// Walks every chunk up to IEND and decides what no platform's decoder may decide differently:
// a damaged file (a chunk past the end, a wrong checksum, no IEND, a header or a palette or
// tRNS chunk out of place or of the wrong size, an unknown critical chunk) and a sheet too large
// are refused, and the sheet has alpha when the colour type has it or a tRNS chunk is there.
// The length check matters most: libpng allocates an ancillary chunk at the length its header
// claims before it finds the data missing, so an 84-byte file claiming an 800 MB text chunk
// would cost 800 MB and seconds.
bool ReadChunks(const std::uint8_t* bytes, std::size_t size, Header* header) {
    if (size < kSignatureBytes || std::memcmp(bytes, kSignature, kSignatureBytes) != 0) {
        return false;
    }
    std::uint32_t paletteSize = 0;
    bool seenHeader = false;
    bool seenData = false;
    bool seenTransparency = false;
    std::size_t at = kSignatureBytes;
    for (;;) {
        if (size - at < kChunkFrameBytes) {
            return false;  // ends before IEND
        }
        const std::uint32_t length = ReadBigEndian(bytes + at);
        if (length > kMaxChunkLength || length > size - at - kChunkFrameBytes) {
            return false;
        }
        const std::uint8_t* type = bytes + at + 4;
        const std::uint8_t* data = bytes + at + 8;
        if (!kSkipChecksums && Crc(type, 4 + std::size_t{length}) != ReadBigEndian(data + length)) {
            return false;
        }
        if (!seenHeader) {
            if (!IsType(type, "IHDR") || length != kHeaderBytes) {
                return false;
            }
            seenHeader = true;
            header->width = ReadBigEndian(data);
            header->height = ReadBigEndian(data + 4);
            header->colourType = data[9];
            if (header->width == 0 || header->height == 0 || header->width > kMaxSide ||
                header->height > kMaxSide || !ValidDepth(data[9], data[8]) || data[10] != 0 ||
                data[11] != 0 || data[12] > 1) {
                return false;
            }
        } else if (IsType(type, "IEND")) {
            return seenData && (header->colourType != Palette || paletteSize > 0);
        } else if (IsType(type, "IDAT")) {
            if (header->colourType == Palette && paletteSize == 0) {
                return false;
            }
            seenData = true;
        } else if (IsType(type, "PLTE")) {
            if (seenData || paletteSize > 0 || length == 0 || length % 3 != 0 || length / 3 > 256 ||
                header->colourType == Gray || header->colourType == GrayAlpha) {
                return false;
            }
            paletteSize = length / 3;
        } else if (IsType(type, "tRNS")) {
            if (seenData || seenTransparency ||
                (header->colourType == Palette && paletteSize == 0) ||
                !ValidTransparency(header->colourType, length, paletteSize)) {
                return false;
            }
            seenTransparency = true;
            header->hasTransparency = true;
        } else if ((type[0] & 0x20) == 0) {
            return false;  // a critical chunk no decoder knows, or a second IHDR
        }
        at += kChunkFrameBytes + length;
    }
}

}  // namespace

bool DecodePng(const std::uint8_t* bytes, std::size_t size, Sheet* out) {
    Header header;
    if (!ReadChunks(bytes, size, &header)) {
        return false;
    }
    DecodedPixels decoded;
    if (!DecodePngPixels(bytes, size, &decoded) ||
        decoded.width != static_cast<int>(header.width) ||
        decoded.height != static_cast<int>(header.height) ||
        decoded.rgba.size() != 4 * std::size_t{header.width} * header.height) {
        return false;
    }
    out->width = decoded.width;
    out->height = decoded.height;
    out->hasAlpha = (header.colourType & GrayAlpha) != 0 || header.hasTransparency;
    out->pixels.resize(std::size_t{header.width} * header.height);
    for (std::size_t i = 0; i < out->pixels.size(); ++i) {
        const std::uint8_t* p = &decoded.rgba[4 * i];
        out->pixels[i] = static_cast<std::uint32_t>(p[3]) << 24 |
                         static_cast<std::uint32_t>(p[0]) << 16 |
                         static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return true;
}

}  // namespace kit
