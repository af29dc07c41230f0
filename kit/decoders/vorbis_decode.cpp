// Ogg Vorbis decoding through stb_vorbis, careful with every length a damaged stream may claim.
#include "kit/decoders/vorbis_decode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "kit/core/decode/little_endian.h"

namespace kit {
namespace {

// Everything stb_vorbis allocates for the stream under way, so that what it still holds when it
// refuses a stream halfway is freed as well, and a stream that asks for more than the page's
// sounds ever need is refused. The page decodes on its one thread.
struct DecoderMemory {
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
};
DecoderMemory* decoderMemory = nullptr;
// The page's sounds take 170 KB.
constexpr std::size_t kMaxDecoderBytes = 4u << 20;

void* DecoderAllocate(std::size_t size) {
    if (decoderMemory == nullptr || size == 0 || size > kMaxDecoderBytes - decoderMemory->bytes) {
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block != nullptr) {
        decoderMemory->blocks.emplace_back(block, size);
        decoderMemory->bytes += size;
    }
    return block;
}

void DecoderFree(void* block) {
    if (block == nullptr || decoderMemory == nullptr) {
        return;
    }
    auto& blocks = decoderMemory->blocks;
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [block](const auto& b) { return b.first == block; });
    if (found != blocks.end()) {
        decoderMemory->bytes -= found->second;
        blocks.erase(found);
        std::free(block);
    }
}

// Holds the decoder's memory for one stream and frees what is left of it at the end.
class DecoderMemoryScope {
  public:
    DecoderMemoryScope() { decoderMemory = &memory_; }
    ~DecoderMemoryScope() {
        for (const auto& block : memory_.blocks) {
            std::free(block.first);
        }
        decoderMemory = nullptr;
    }
    DecoderMemoryScope(const DecoderMemoryScope&) = delete;
    DecoderMemoryScope& operator=(const DecoderMemoryScope&) = delete;

  private:
    DecoderMemory memory_;
};

// stb_vorbis turns the floor of a codebook's size formula into an int; from a damaged codebook
// that can be far out of range, which has no defined result. Held within range, every size a
// real codebook has stays as it is, and a damaged one is refused further on.
double FloorInIntRange(double x) {
    const double down = std::floor(x);
    if (std::isnan(down)) {
        return 0;
    }
    return std::min(std::max(down, static_cast<double>(INT_MIN)), static_cast<double>(INT_MAX));
}

}  // namespace
}  // namespace kit

// The C headers that declare malloc, free and floor, here before the three names are redefined
// for stb_vorbis, so that its own includes of them find them done and the new names reach only
// its calls, never a declaration, whatever is included above.
#include <math.h>
#include <stdlib.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_INTEGER_CONVERSION
#define malloc(size) kit::DecoderAllocate(size)
#define free(block) kit::DecoderFree(block)
#define floor(x) kit::FloorInIntRange(x)
#include <stb_vorbis.h>
#undef malloc
#undef free
#undef floor

namespace kit {
namespace {

// An Ogg page: "OggS", the version, the flags, the granule position (the stream's length in
// frames at the page's end, 64 bits), the serial number, the page number, the checksum, the
// count of segments and their lengths; then the segments.
constexpr std::size_t kFlagsAt = 5;
constexpr std::size_t kGranuleAt = 6;
constexpr std::size_t kChecksumAt = 22;
constexpr std::size_t kSegmentCountAt = 26;
constexpr std::size_t kPageHeaderBytes = 27;  // to the first segment length
constexpr std::uint8_t kEndOfStream = 0x04;

// The Vorbis identification header: the packet type 1, "vorbis", the version, the channels, the
// rate, three bit rates, the block sizes and the framing bit.
constexpr std::size_t kIdentificationBytes = 30;
constexpr std::size_t kVersionAt = 7;
constexpr std::size_t kChannelsAt = 11;
constexpr std::size_t kRateAt = 12;
constexpr std::size_t kFramingAt = 29;
// The comment header: the packet type 3, "vorbis", then the vendor's name.
constexpr std::size_t kVendorAt = 7;

// The streams the page plays: mono or stereo, at a rate a browser takes.
bool PlayableShape(long long channels, long long rate) {
    return (channels == 1 || channels == 2) && rate >= 1000 && rate <= 192000;
}

// The length in bytes of a page's segments, from its segment table.
std::size_t SegmentBytes(const std::uint8_t* page) {
    std::size_t body = 0;
    for (std::size_t s = 0; s < page[kSegmentCountAt]; ++s) {
        body += page[kPageHeaderBytes + s];
    }
    return body;
}

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzer cannot make checksums: almost every mutation would stop at the first one.
constexpr bool kCheckChecksums = false;
#else
constexpr bool kCheckChecksums = true;
#endif

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, from 0, a byte at a
// time from a table made at compile time: every page is checked as the sounds load.
struct ChecksumTable {
    std::uint32_t entry[256];
};
constexpr ChecksumTable MakeChecksumTable() {
    ChecksumTable table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table.entry[byte] = crc;
    }
    return table;
}
constexpr ChecksumTable kChecksumTable = MakeChecksumTable();

std::uint32_t PageChecksum(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The checksum field itself counts as zeros.
        const std::uint8_t byte = i >= kChecksumAt && i < kChecksumAt + 4 ? 0 : page[i];
        crc = crc << 8 ^ kChecksumTable.entry[(crc >> 24 ^ byte) & 0xffu];
    }
    return crc;
}

// Every page whole, with its checksum right, one after another to the end of the bytes, the
// last one ending the stream: a cut or damaged file is refused before stb_vorbis sees it.
// *lastPosition is the last page's granule position, the stream's length in frames.
bool PagesWhole(const std::uint8_t* bytes, std::size_t size, std::uint64_t* lastPosition) {
    std::size_t at = 0;
    std::uint8_t flags = 0;
    while (at < size) {
        if (size - at < kPageHeaderBytes || std::memcmp(bytes + at, "OggS", 4) != 0) {
            return false;
        }
        const std::uint8_t* page = bytes + at;
        const std::size_t segments = page[kSegmentCountAt];
        if (segments == 0 || size - at - kPageHeaderBytes < segments) {
            return false;
        }
        const std::size_t pageSize = kPageHeaderBytes + segments + SegmentBytes(page);
        if (pageSize > size - at) {
            return false;
        }
        if (kCheckChecksums && ReadLittle32(page + kChecksumAt) != PageChecksum(page, pageSize)) {
            return false;
        }
        flags = page[kFlagsAt];
        *lastPosition = static_cast<std::uint64_t>(ReadLittle32(page + kGranuleAt + 4)) << 32 |
                        ReadLittle32(page + kGranuleAt);
        at += pageSize;
    }
    return at > 0 && (flags & kEndOfStream) != 0;
}

// What tells comments of another name from a count that is not one.
constexpr long long kOtherComment = -2;

// The count of the comment NAME=digits of `length` bytes at text; -1 where it is NAME's but not
// a count, kOtherComment where it is not NAME's.
long long CountIn(const char* text, std::size_t length, const char* name) {
    const std::size_t named = std::strlen(name);
    if (length <= named || std::strncmp(text, name, named) != 0 || text[named] != '=') {
        return kOtherComment;
    }
    long long value = 0;
    // No sound has more frames than samples: a count past kMaxVorbisSamples is none the page
    // can hold, and stops before it could overflow.
    for (std::size_t i = named + 1; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9' || value > static_cast<long long>(kMaxVorbisSamples)) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return length > named + 1 ? value : -1;
}

// The counts LEADIN and FRAMES of the comments, -1 for one missing; the first of each name counts.
struct Marks {
    long long leadIn = kOtherComment;
    long long frames = kOtherComment;
};

void NoteMark(const char* text, std::size_t length, Marks* marks) {
    if (marks->leadIn == kOtherComment) {
        marks->leadIn = CountIn(text, length, "LEADIN");
    }
    if (marks->frames == kOtherComment) {
        marks->frames = CountIn(text, length, "FRAMES");
    }
}

// The comment header, which stb_vorbis reads from the start of the second page, whole in that
// page, and every length in it within it: stb_vorbis takes a length past 2 GiB as negative.
// The counts of its LEADIN and FRAMES comments into *marks, -1 for one missing or no count.
bool CommentsFit(const std::uint8_t* bytes, std::size_t size, Marks* marks) {
    const std::size_t second = kPageHeaderBytes + bytes[kSegmentCountAt] + SegmentBytes(bytes);
    if (size - second < kPageHeaderBytes) {
        return false;
    }
    const std::uint8_t* page = bytes + second;
    std::size_t length = 0;
    std::size_t s = 0;
    for (; s < page[kSegmentCountAt]; ++s) {
        length += page[kPageHeaderBytes + s];
        if (page[kPageHeaderBytes + s] < 255) {
            break;
        }
    }
    if (s == page[kSegmentCountAt]) {
        return false;  // the header goes on past the page
    }
    const std::uint8_t* packet = page + kPageHeaderBytes + page[kSegmentCountAt];
    // The vendor's name, the count and each comment.
    std::size_t at = kVendorAt;
    const auto take = [&](std::size_t bytesWanted) {
        if (length - at < bytesWanted) {
            return false;
        }
        at += bytesWanted;
        return true;
    };
    if (length < at || packet[0] != 3 || std::memcmp(packet + 1, "vorbis", 6) != 0 || !take(4) ||
        !take(ReadLittle32(packet + at - 4)) || !take(4)) {
        return false;
    }
    const std::uint32_t comments = ReadLittle32(packet + at - 4);
    for (std::uint32_t i = 0; i < comments; ++i) {
        if (!take(4)) {
            return false;
        }
        const std::uint32_t textLength = ReadLittle32(packet + at - 4);
        if (!take(textLength)) {
            return false;
        }
        NoteMark(reinterpret_cast<const char*>(packet + at - textLength), textLength, marks);
    }
    marks->leadIn = marks->leadIn == kOtherComment ? -1 : marks->leadIn;
    marks->frames = marks->frames == kOtherComment ? -1 : marks->frames;
    return true;
}

// The identification header, the first page's one packet: the rate and channels.
bool ReadIdentification(const std::uint8_t* bytes, SoundShape* shape) {
    const std::uint8_t* packet = bytes + kPageHeaderBytes + bytes[kSegmentCountAt];
    if (bytes[kSegmentCountAt] != 1 || bytes[kPageHeaderBytes] != kIdentificationBytes ||
        packet[0] != 1 || std::memcmp(packet + 1, "vorbis", 6) != 0 ||
        ReadLittle32(packet + kVersionAt) != 0 || (packet[kFramingAt] & 1) == 0) {
        return false;
    }
    shape->channels = packet[kChannelsAt];
    shape->rate =
        static_cast<int>(std::min<std::uint32_t>(ReadLittle32(packet + kRateAt), INT_MAX));
    return true;
}

// A decoded sample as 16 bits, rounded to the nearest step and held to the range; stb_vorbis's
// own conversion overflows on the far-out values a damaged stream decodes to.
std::int16_t ToSample(float value) {
    const float scaled = value * 32768.0f;
    if (std::isnan(scaled)) {
        return 0;
    }
    return static_cast<std::int16_t>(
        std::nearbyint(std::min(std::max(scaled, -32768.0f), 32767.0f)));
}

// DecodeFrames' count for a stream decoded to its end.
constexpr std::size_t kToTheEnd = SIZE_MAX;

// Decodes the stream into `samples` up to `wantedFrames` frames, or to its end; false when
// that would be more than kMaxVorbisSamples samples.
bool DecodeFrames(stb_vorbis* stream, int channels, std::size_t wantedFrames,
                  std::vector<std::int16_t>* samples) {
    constexpr std::size_t kChunkFrames = 4096;
    const auto perFrame = static_cast<std::size_t>(channels);
    std::vector<float> chunk(kChunkFrames * perFrame);
    samples->clear();
    while (samples->size() / perFrame < wantedFrames) {
        if (samples->size() > kMaxVorbisSamples) {
            return false;
        }
        const int frames = stb_vorbis_get_samples_float_interleaved(stream, channels, chunk.data(),
                                                                    static_cast<int>(chunk.size()));
        if (frames <= 0) {
            break;
        }
        const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(frames) * channels;
        std::transform(chunk.begin(), end, std::back_inserter(*samples), ToSample);
    }
    return samples->size() <= kMaxVorbisSamples;
}

}  // namespace

bool LooksLikeOgg(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && std::memcmp(bytes, "OggS", 4) == 0;
}

bool CheckVorbis(const std::uint8_t* bytes, std::size_t size, SoundShape* shape) {
    std::uint64_t length = 0;
    Marks marks;
    if (size > static_cast<std::size_t>(INT_MAX) || !PagesWhole(bytes, size, &length) ||
        !ReadIdentification(bytes, shape) || !CommentsFit(bytes, size, &marks)) {
        return false;
    }
    shape->frames = static_cast<std::size_t>(std::max(marks.frames, 0LL));
    return PlayableShape(shape->channels, shape->rate) && marks.leadIn >= 0 && marks.frames > 0 &&
           length >= static_cast<std::uint64_t>(marks.leadIn + marks.frames);
}

bool DecodeVorbis(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    std::uint64_t length = 0;
    Marks marks;
    if (size > static_cast<std::size_t>(INT_MAX) || !PagesWhole(bytes, size, &length) ||
        !CommentsFit(bytes, size, &marks)) {
        return false;
    }
    const DecoderMemoryScope memory;
    int error = 0;
    stb_vorbis* stream = stb_vorbis_open_memory(bytes, static_cast<int>(size), &error, nullptr);
    if (stream == nullptr) {
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream);
    const long long leadIn = marks.leadIn;
    const long long frames = marks.frames;
    const bool marked = leadIn >= 0 && frames >= 0;
    const std::size_t wanted = marked ? static_cast<std::size_t>(leadIn + frames) : kToTheEnd;
    std::vector<std::int16_t> samples;
    const bool decoded = (leadIn >= 0) == (frames >= 0) &&
                         PlayableShape(info.channels, info.sample_rate) &&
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
