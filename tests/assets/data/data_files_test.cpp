// What the game gets from its shipped data files: image sizes and kinds, glyph ink, the sound
// format, and loops that join without a click and leave headroom when mixed.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty result, not an error, so ReadPngFacts, Decode and
// ReadWave have to cope with no bytes at all. The tests then fail on the zero sizes or missing
// samples that come back.
Bytes ReadData(const std::string& name) {
    std::ifstream file(std::string(BRAKKA_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// PNG numbers are stored high byte first: 00 00 01 80 gives 384. Each byte is widened to unsigned
// before its shift, because a byte of 128 or more moved up 24 places does not fit a signed int.
// Four bytes must be readable at p.
std::uint32_t Big32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// RIFF numbers are stored low byte first: 22 56 00 00 is 0x5622, or 22050. As in Big32, the caller
// makes sure that four bytes are there.
std::uint32_t Little32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The or is worked out in int and is at most 65535, so the cast back to 16 bits loses nothing.
std::uint16_t Little16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The PNG header as written, and whether a tRNS chunk would give an RGB sheet an alpha channel.
struct PngFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    // Colour type 0 is a real PNG type (greyscale), so -1 marks a header that was not read.
    int colourType = -1;
    bool hasTransparencyChunk = false;
};

// Reads the header straight from the bytes, because Decode turns every sheet into RGBA and so
// hides the colour type that was written. Bytes that are no PNG give the default values, which
// match none of the expected sizes.
PngFacts ReadPngFacts(const Bytes& bytes) {
    PngFacts facts;
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
    // check sum 4. With that many present, the fixed offsets 16 to 25 below are in range.
    if (bytes.size() < 33 || png_sig_cmp(bytes.data(), 0, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        return facts;
    }
    facts.width = Big32(bytes.data() + 16);
    facts.height = Big32(bytes.data() + 20);
    facts.bitDepth = bytes[24];
    facts.colourType = bytes[25];
    // Walks the chunks that follow the signature. The condition keeps the length and the type, 8
    // bytes, inside the buffer before either is read.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = Big32(bytes.data() + at);
        facts.hasTransparencyChunk |= std::memcmp(bytes.data() + at + 4, "tRNS", 4) == 0;
        // The 12 covers the length, type and check sum around the data: IHDR at 8 with 13 bytes of
        // data leads to 33. A length that is too large carries the position past the end, which
        // ends the loop.
        at += 12 + static_cast<std::size_t>(length);
    }
    return facts;
}

// Pixels as RGBA, decoded by libpng the way any loader would see them.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgba;

    // Rows are packed, four bytes a pixel: (8, 1) in a 48 wide sheet starts at byte 4 * (48 + 8) =
    // 224. Nothing is range-checked, so tests assert the picture's size before they look into it.
    const std::uint8_t* At(int x, int y) const {
        return rgba.data() + 4 * (static_cast<std::size_t>(y) * width + x);
    }
};

// Any failure gives a picture of width and height 0 with no pixels, which the callers notice by
// comparing the width.
Picture Decode(const Bytes& bytes) {
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    // This step reads the header only. It fills in the width and height that the buffer size below
    // is computed from.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return picture;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it: a
    // 48x72 sheet needs 13824 bytes. A sheet without alpha comes out with alpha 255 everywhere.
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for rows without padding, the layout At counts on. No background is
    // given because the alpha channel is kept.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        picture.rgba.clear();
        return picture;
    }
    // The size is filled in last, so a picture with a width always has its pixels too.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// Pixels the kit would draw: opaque ones in an RGBA sheet, non-black ones in an RGB sheet.
int CountInk(const Picture& picture, Rect rect, bool blackIsClear) {
    int ink = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            // The comparison adds 0 or 1. Alpha cannot tell ink in an RGB sheet, since decoding
            // makes it 255 for each pixel, so there one non-zero channel is enough to count.
            ink += blackIsClear ? (p[0] | p[1] | p[2]) != 0 : p[3] != 0;
        }
    }
    return ink;
}

// Copies the tile's rows into one run of bytes, so that tiles from different places in a sheet can
// be compared and kept in a set. The alpha bytes are part of the comparison.
Bytes TileBytes(const Picture& picture, Rect rect) {
    Bytes tile;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        // The second pointer is one past the row's last pixel. For a tile at the right edge that
        // is the start of the next row, or the end of the buffer on the last one; it is never
        // read.
        tile.insert(tile.end(), picture.At(rect.x, y), picture.At(rect.x + rect.width, y));
    }
    return tile;
}

// Glyphs lie eight to a row: index 39 is column 7 of row 4, at (112, 128), and index 80 is at (0,
// 320). The 128x384 sheet holds indices 0 to 95.
Rect GlyphTile(int index) {
    return {16 * (index % 8), 32 * (index / 8), 16, 32};
}

struct Wave {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks and takes the format and the samples from whichever order they come in.
// What is not found stays 0 or empty, and the tests fail on that. Samples are read as 16 bits
// each, whatever the format chunk says.
Wave ReadWave(const Bytes& bytes) {
    Wave wave;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return wave;
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = Little32(chunk + 4);
        // A chunk that claims more bytes than are left ends the walk, and what was read before it
        // is kept.
        if (at + 8 + size > bytes.size()) {
            break;
        }
        // 16 bytes is the size of a plain PCM format chunk and covers the last field read, at
        // offset 22 from the chunk's start. The byte rate and block size between rate and bits are
        // passed over.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            wave.format = Little16(chunk + 8);
            wave.channels = Little16(chunk + 10);
            wave.rate = static_cast<int>(Little32(chunk + 12));
            wave.bits = Little16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // An odd last byte is no whole sample and is dropped.
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                wave.samples.push_back(static_cast<std::int16_t>(Little16(chunk + 8 + i)));
            }
        }
        // RIFF pads a chunk of odd size to an even one without counting the pad: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1u);
    }
    return wave;
}

// Works in int, so that -32768 gives 32768, which 16 bits cannot hold. No samples give 0.
int Peak(const Wave& wave) {
    int peak = 0;
    for (std::int16_t sample : wave.samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

TEST(ShippedData, ImagesHaveTheSizesAndColourTypesTheGameCutsThemBy) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        int colourType;
    };
    const Case cases[] = {{"vorn01.png", 48, 72, PNG_COLOR_TYPE_RGBA},
                          {"vorn02.png", 128, 384, PNG_COLOR_TYPE_RGB},
                          {"brakka.png", 64, 64, PNG_COLOR_TYPE_RGBA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = ReadData(c.name);
        const PngFacts facts = ReadPngFacts(bytes);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        EXPECT_EQ(facts.bitDepth, 8);
        EXPECT_EQ(facts.colourType, c.colourType);
        EXPECT_FALSE(facts.hasTransparencyChunk);
        // A correct header can stand before broken pixel data, so the whole image is decoded as
        // well.
        EXPECT_EQ(Decode(bytes).width, static_cast<int>(c.width)) << "libpng cannot decode it";
    }
}

TEST(ShippedData, GlyphSpaceIsBlankAndEveryShownGlyphHasItsOwnInk) {
    const Picture sheet = Decode(ReadData("vorn02.png"));
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 384);
    EXPECT_EQ(CountInk(sheet, GlyphTile(0), true), 0);
    // With the two ranges below this makes 38 glyphs: 1, 80, 3 to 12 and 14 to 39. The digits 0 to
    // 9 are glyphs 3 to 12, the letters A to Z are 14 to 39.
    std::vector<int> shown = {1, 80};
    for (int i = 3; i <= 12; ++i) {
        shown.push_back(i);
    }
    for (int i = 14; i <= 39; ++i) {
        shown.push_back(i);
    }
    std::set<Bytes> distinct;
    for (int index : shown) {
        // A tile has 512 pixels; asking for more than 20 of them keeps a few stray dots from
        // passing as a glyph.
        EXPECT_GT(CountInk(sheet, GlyphTile(index), true), 20) << "glyph " << index;
        distinct.insert(TileBytes(sheet, GlyphTile(index)));
    }
    // The set drops equal tiles, so its size falls short by one for each repeat.
    EXPECT_EQ(distinct.size(), shown.size()) << "two glyphs look the same";
}

TEST(ShippedData, SpritesHaveInkAndTheCraftKeepsToItsCollisionBox) {
    const Picture sheet = Decode(ReadData("vorn01.png"));
    ASSERT_EQ(sheet.width, 48);
    ASSERT_EQ(sheet.height, 72);
    // Two 48x32 frames stand one above the other, then six 8x8 images share the row at y 64.
    const Rect images[] = {{0, 0, 48, 32}, {0, 32, 48, 32}, {0, 64, 8, 8},  {8, 64, 8, 8},
                           {16, 64, 8, 8}, {24, 64, 8, 8},  {32, 64, 8, 8}, {40, 64, 8, 8}};
    std::set<Bytes> distinct;
    for (const Rect& image : images) {
        EXPECT_GT(CountInk(sheet, image, false), 8) << "image at " << image.x << "," << image.y;
        distinct.insert(TileBytes(sheet, image));
    }
    EXPECT_EQ(distinct.size(), std::size(images)) << "two sprites look the same";
    // The aircraft is hit inside the 32x32 square at x 8 of its frame; what shows outside it
    // would look like a hit that does not count.
    for (int frame = 0; frame < 2; ++frame) {
        const int all = CountInk(sheet, images[frame], false);
        const int inBox = CountInk(sheet, {8, 32 * frame, 32, 32}, false);
        // At least 80 percent of the frame's ink must be in the box, asked in whole numbers: with
        // 500 pixels of ink, 400 have to be inside.
        EXPECT_GE(inBox * 10, all * 8) << "frame " << frame << ": " << inBox << " of " << all;
    }
}

TEST(ShippedData, SoundsAreMono16BitPcmOfTheirLengths) {
    struct Case {
        const char* name;
        double shortest;
        double longest;
    };
    // The bounds are in seconds. Samples divided by the rate give seconds only because the file is
    // also checked to be mono.
    const Case cases[] = {{"vorn11.wav", 10.0, 20.0},
                          {"vorn12.wav", 1.0, 20.0},
                          {"vorn13.wav", 0.05, 0.8},
                          {"vorn14.wav", 1.5, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Wave wave = ReadWave(ReadData(c.name));
        EXPECT_EQ(wave.format, 1);
        EXPECT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.bits, 16);
        EXPECT_EQ(wave.rate, 22050);
        const double seconds = static_cast<double>(wave.samples.size()) / 22050.0;
        EXPECT_GE(seconds, c.shortest);
        EXPECT_LE(seconds, c.longest);
        EXPECT_GT(Peak(wave), 3000) << "too quiet to hear";
    }
}

TEST(ShippedData, LoopsJoinWithoutAClickAndLeaveHeadroomMixed) {
    // Adds up over both files, the worst case in which the two loudest samples fall at the same
    // moment.
    int mixedPeak = 0;
    for (const char* name : {"vorn11.wav", "vorn12.wav"}) {
        SCOPED_TRACE(name);
        const Wave wave = ReadWave(ReadData(name));
        // Also guards the code below: front and back need a sample, and the mean divides by the
        // count.
        ASSERT_GT(wave.samples.size(), 1000u);
        // The seam is a step like any other: no bigger than the loop's own steps, and small.
        int largestStep = 0;
        double sum = 0.0;
        for (std::size_t i = 1; i < wave.samples.size(); ++i) {
            largestStep = std::max(largestStep, std::abs(wave.samples[i] - wave.samples[i - 1]));
            sum += wave.samples[i];
        }
        const int seam = std::abs(wave.samples.front() - wave.samples.back());
        EXPECT_LE(seam, largestStep);
        // A loop with large steps of its own would let a large seam pass the check above, so there
        // is a fixed limit too.
        EXPECT_LE(seam, 600);
        EXPECT_LT(std::abs(sum / static_cast<double>(wave.samples.size())), 150.0) << "DC offset";
        mixedPeak += Peak(wave);
    }
    // The limit is 26214, 80 percent of full scale: peaks of 13000 and 13000 pass, 14000 and 13000
    // do not.
    EXPECT_LT(mixedPeak, 32768 * 8 / 10) << "theme and round sound together clip";
}

// The desktop and the web page pick an icon by its size. Each is the round badge filling its
// square, with see-through corners; the large ones are brakka.png with whole pixel blocks, so
// they stay sharp.
TEST(ShippedData, IconsAreRoundBadgesAtEverySizeAndTheLargeOnesStaySharp) {
    const Picture original = Decode(ReadData("brakka.png"));
    ASSERT_EQ(original.width, 64);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 192, 256, 512}) {
        const std::string name =
            size == 64 ? "brakka.png" : "icons/brakka-" + std::to_string(size) + ".png";
        SCOPED_TRACE(name);
        const Bytes bytes = ReadData(name);
        const PngFacts facts = ReadPngFacts(bytes);
        EXPECT_EQ(facts.colourType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(facts.bitDepth, 8);
        const Picture icon = Decode(bytes);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        const int last = size - 1;
        const int middle = size / 2;
        for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(icon.At(x, y)[3], 0) << "corner " << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{0, middle},
                                   {last, middle},
                                   {middle, 0},
                                   {middle, last},
                                   {middle, middle}}) {
            EXPECT_EQ(icon.At(x, y)[3], 255) << "edge or centre " << x << "," << y;
        }
        // The sizes above 64 are whole multiples of it, so integer division finds the source
        // pixel: at 192 the factor is 3, and columns 0 to 2 all come from column 0.
        if (size > 64) {
            const int factor = size / 64;
            int unlike = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    // Alpha is compared along with the colour. Differences are counted, so a wrong
                    // icon gives one message and not one for each pixel.
                    unlike +=
                        std::memcmp(icon.At(x, y), original.At(x / factor, y / factor), 4) != 0;
                }
            }
            EXPECT_EQ(unlike, 0) << "pixels unlike brakka.png's block";
        }
    }
}

TEST(ShippedData, HighScoreFileStartsAtZero) {
    // The parentheses matter: this is eight zero bytes, while braces would make two bytes, 8 and
    // 0. A missing file reads as empty and fails here.
    EXPECT_EQ(ReadData("vorn.dat"), Bytes(8, 0));
}

}  // namespace
