// RIFF WAVE decoding to 16-bit PCM, careful with every length a damaged file may claim.
#include <cstring>

#include "kit/core/decode/little_endian.h"
#include "kit/core/sound/sound.h"

namespace kit {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Ten minutes of 48 kHz stereo: far above any sound of the game, far below a memory problem.
constexpr std::size_t kMaxSamples = 48000u * 2u * 600u;

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

bool ParseFormat(const std::uint8_t* p, std::uint32_t size, Format* format) {
    if (size < 16) {
        return false;
    }
    format->tag = ReadLittle16(p);
    format->channels = ReadLittle16(p + 2);
    format->rate = ReadLittle32(p + 4);
    format->bits = ReadLittle16(p + 14);
    if (format->tag == kFormatExtensible) {
        // The sub-format GUID starts with the plain format tag.
        if (size < 40) {
            return false;
        }
        format->tag = ReadLittle16(p + 24);
    }
    return format->tag == kFormatPcm && (format->channels == 1 || format->channels == 2) &&
           (format->bits == 8 || format->bits == 16) && format->rate >= 1000 &&
           format->rate <= 192000;
}

}  // namespace

bool DecodeWave(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return false;
    }
    Format format;
    bool haveFormat = false;
    std::size_t at = 12;
    while (size - at >= 8) {
        const std::uint8_t* chunk = bytes + at;
        const std::uint32_t chunkSize = ReadLittle32(chunk + 4);
        const std::size_t bodyAt = at + 8;
        if (chunkSize > size - bodyAt) {
            return false;  // a chunk that claims more than the file holds
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!ParseFormat(bytes + bodyAt, chunkSize, &format)) {
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return false;
            }
            const std::size_t bytesPerSample = format.bits / 8u;
            const std::size_t frameBytes = bytesPerSample * format.channels;
            const std::size_t sampleCount = chunkSize / frameBytes * format.channels;
            if (sampleCount == 0 || sampleCount > kMaxSamples) {
                return false;
            }
            out->rate = static_cast<int>(format.rate);
            out->channels = format.channels;
            out->samples.resize(sampleCount);
            const std::uint8_t* data = bytes + bodyAt;
            for (std::size_t i = 0; i < sampleCount; ++i) {
                if (bytesPerSample == 1) {
                    out->samples[i] = static_cast<std::int16_t>((data[i] - 128) * 256);
                } else {
                    out->samples[i] = static_cast<std::int16_t>(ReadLittle16(data + 2 * i));
                }
            }
            return true;
        }
        // Chunks are padded to an even length.
        const std::size_t next = bodyAt + chunkSize + (chunkSize & 1u);
        if (next > size) {
            break;
        }
        at = next;
    }
    return false;
}

}  // namespace kit
