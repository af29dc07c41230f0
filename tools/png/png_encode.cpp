// PNG chunks around a zlib stream of stored deflate blocks, with their checksums.
#include "tools/png/png_encode.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pngencode {
namespace {

// Encode lays out the signature and the chunks in the order PNG demands, and WriteFile puts the
// result on disk. PutChunk frames each chunk with its length and CRC, while ImageData wraps the
// pixel rows in a zlib stream that carries its own Adler-32. Nothing is compressed, so the output
// is slightly larger than the pixels. The image is not checked: its buffers must match its size
// and colour type.
constexpr std::size_t kStoredBlockBytes = 65535;  // the most a stored deflate block holds

// Passing an earlier result as crc continues that checksum over more bytes, because the inversion
// on entry undoes the one on exit. The table is built once, on the first call.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xffu] ^ (crc >> 8);
    }
    return ~crc;
}

// Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the result.
// No bytes give 1; the single byte 97 gives a = b = 98, or 0x00620062.
std::uint32_t Adler32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

void PutBig32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutChunk(std::vector<std::uint8_t>* out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // An index rather than a pointer, because the inserts below may move the buffer. The CRC
    // covers type and data but not the length, so it starts here.
    const std::size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutBig32(out, Crc32(out->data() + typeAt, 4 + data.size()));
}

int BytesPerPixel(ColourType type) {
    return type == ColourType::Rgb ? 3 : type == ColourType::Rgba ? 4 : 1;
}

// Each row behind its filter byte (0, none), in a zlib stream of stored blocks.
std::vector<std::uint8_t> ImageData(const Image& image) {
    // Rows are packed with no padding: an Rgb image 2 pixels wide has 6 bytes a row, 7 with the
    // filter byte.
    const auto rowBytes = static_cast<std::size_t>(image.width) *
                          static_cast<std::size_t>(BytesPerPixel(image.colourType));
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto* row = image.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so even empty data gets the final block a deflate stream must
    // have. 70000 bytes become a block of 65535 and a last one of 4465.
    do {
        const std::size_t size = std::min(kStoredBlockBytes, raw.size() - at);
        const bool last = at + size == raw.size();
        // Bit 0 marks the final block and the next two bits, both zero, mean stored. The other
        // bits pad to the byte boundary where the length begins.
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(size));
        zlib.push_back(static_cast<std::uint8_t>(size >> 8));
        // The length is repeated inverted, which lets a reader check it: 7 is written as 07 00 F8
        // FF.
        zlib.push_back(static_cast<std::uint8_t>(~size));
        zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    PutBig32(&zlib, Adler32(raw));
    return zlib;
}

}  // namespace

std::vector<std::uint8_t> Encode(const Image& image) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(&header, static_cast<std::uint32_t>(image.width));
    PutBig32(&header, static_cast<std::uint32_t>(image.height));
    // Bit depth 8, then the colour type, whose enum values are PNG's own codes, then the standard
    // compression and filter methods and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(image.colourType), 0, 0, 0});
    PutChunk(&out, "IHDR", header);
    if (image.colourType == ColourType::Palette) {
        PutChunk(&out, "PLTE", image.palette);
        if (!image.paletteAlpha.empty()) {
            PutChunk(&out, "tRNS", image.paletteAlpha);
        }
    }
    PutChunk(&out, "IDAT", ImageData(image));
    PutChunk(&out, "IEND", {});
    return out;
}

bool WriteFile(const std::string& path, const Image& image) {
    const std::vector<std::uint8_t> bytes = Encode(image);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes, so
    // its result counts towards success.
    return std::fclose(file) == 0 && written;
}

}  // namespace pngencode
