// Ogg Vorbis decoding through stb_vorbis, careful with every length a damaged stream may claim.
#include "kit/decoders/vorbis_decode.h"

#include <climits>
#include <cstring>
#include <string>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

namespace kit {
namespace {

// stb_vorbis takes all its memory from this buffer, so that nothing it sets up outlives a
// stream it refuses halfway. The page's sounds need 170 KB; a stream that needs more than the
// buffer holds is refused.
constexpr std::size_t kDecoderMemoryBytes = 1u << 20;
constexpr std::size_t kPageHeaderBytes = 27;
constexpr std::uint8_t kEndOfStream = 0x04;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzer cannot make checksums: almost every mutation would stop at the first one.
constexpr bool kCheckChecksums = false;
#else
constexpr bool kCheckChecksums = true;
#endif

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, from 0.
std::uint32_t PageChecksum(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The checksum field itself counts as zeros.
        const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Every page whole, with its checksum right, one after another to the end of the bytes, the
// last one ending the stream: a cut or damaged file is refused before stb_vorbis sees it.
bool PagesWhole(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    std::uint8_t flags = 0;
    while (at < size) {
        if (size - at < kPageHeaderBytes || std::memcmp(bytes + at, "OggS", 4) != 0) {
            return false;
        }
        const std::uint8_t* page = bytes + at;
        const std::size_t segments = page[26];
        if (size - at - kPageHeaderBytes < segments) {
            return false;
        }
        std::size_t pageSize = kPageHeaderBytes + segments;
        for (std::size_t s = 0; s < segments; ++s) {
            pageSize += page[kPageHeaderBytes + s];
        }
        if (pageSize > size - at) {
            return false;
        }
        const std::uint32_t stored =
            static_cast<std::uint32_t>(page[22]) | static_cast<std::uint32_t>(page[23]) << 8 |
            static_cast<std::uint32_t>(page[24]) << 16 | static_cast<std::uint32_t>(page[25]) << 24;
        if (kCheckChecksums && stored != PageChecksum(page, pageSize)) {
            return false;
        }
        flags = page[5];
        at += pageSize;
    }
    return at > 0 && (flags & kEndOfStream) != 0;
}

// The value of the comment NAME=digits, or -1 when it is missing or not a count.
long long CommentCount(const stb_vorbis_comment& comments, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 0; i < comments.comment_list_length; ++i) {
        const char* comment = comments.comment_list[i];
        if (std::strncmp(comment, name, length) != 0 || comment[length] != '=') {
            continue;
        }
        const char* digits = comment + length + 1;
        long long value = 0;
        for (const char* p = digits; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9' || value > static_cast<long long>(kMaxVorbisSamples)) {
                return -1;
            }
            value = value * 10 + (*p - '0');
        }
        return *digits != '\0' ? value : -1;
    }
    return -1;
}

// Decodes the stream into `samples` up to `wantedFrames` frames, or to its end; false when
// that would be more than kMaxVorbisSamples.
bool DecodeFrames(stb_vorbis* stream, int channels, std::size_t wantedFrames,
                  std::vector<std::int16_t>* samples) {
    constexpr std::size_t kChunkFrames = 4096;
    const auto perFrame = static_cast<std::size_t>(channels);
    std::size_t have = 0;
    while (have < wantedFrames * perFrame) {
        if (have > kMaxVorbisSamples) {
            return false;
        }
        const std::size_t room = kChunkFrames * perFrame;
        samples->resize(have + room);
        const int frames = stb_vorbis_get_samples_short_interleaved(
            stream, channels, samples->data() + have, static_cast<int>(room));
        if (frames <= 0) {
            break;
        }
        have += static_cast<std::size_t>(frames) * perFrame;
    }
    samples->resize(have);
    return have <= kMaxVorbisSamples;
}

}  // namespace

bool LooksLikeOgg(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && std::memcmp(bytes, "OggS", 4) == 0;
}

bool DecodeVorbis(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    if (size > static_cast<std::size_t>(INT_MAX) || !PagesWhole(bytes, size)) {
        return false;
    }
    std::vector<char> memory(kDecoderMemoryBytes);
    const stb_vorbis_alloc alloc{memory.data(), static_cast<int>(memory.size())};
    int error = 0;
    stb_vorbis* stream = stb_vorbis_open_memory(bytes, static_cast<int>(size), &error, &alloc);
    if (stream == nullptr) {
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream);
    const stb_vorbis_comment comments = stb_vorbis_get_comment(stream);
    const long long leadIn = CommentCount(comments, "LEADIN");
    const long long frames = CommentCount(comments, "FRAMES");
    const bool marked = leadIn >= 0 && frames >= 0;
    const std::size_t wanted =
        marked ? static_cast<std::size_t>(leadIn + frames) : kMaxVorbisSamples;
    std::vector<std::int16_t> samples;
    const bool decoded = (leadIn >= 0) == (frames >= 0) &&
                         (info.channels == 1 || info.channels == 2) && info.sample_rate >= 1000 &&
                         info.sample_rate <= 192000 &&
                         DecodeFrames(stream, info.channels, wanted, &samples);
    stb_vorbis_close(stream);
    if (!decoded) {
        return false;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    const std::size_t first = marked ? static_cast<std::size_t>(leadIn) : 0;
    const std::size_t have = samples.size() / channels;
    const std::size_t count = marked ? static_cast<std::size_t>(frames) : have;
    if (count == 0 || first + count > have) {
        return false;  // no sound, or one the stream does not hold whole
    }
    out->rate = static_cast<int>(info.sample_rate);
    out->channels = info.channels;
    const auto from = samples.begin() + static_cast<std::ptrdiff_t>(first * channels);
    out->samples.assign(from, from + static_cast<std::ptrdiff_t>(count * channels));
    return true;
}

}  // namespace kit
