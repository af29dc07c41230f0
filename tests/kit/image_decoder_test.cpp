// The fixture table every platform's PNG decoder must pass byte for byte: each colour type and
// bit depth, interlacing, both kinds of tRNS, the size limits and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/core/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(BRAKKA_PNG_FIXTURES) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The sheet's pixels as the fixtures' expected bytes: red, green, blue, alpha.
Bytes RgbaOf(const kit::Sheet& sheet) {
    Bytes rgba;
    for (std::uint32_t pixel : sheet.pixels) {
        for (int shift : {16, 8, 0, 24}) {
            rgba.push_back(static_cast<std::uint8_t>(pixel >> shift));
        }
    }
    return rgba;
}

std::string FirstDifference(const Bytes& got, const Bytes& expected) {
    if (got.size() != expected.size()) {
        return std::to_string(got.size()) + " bytes, not " + std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel %zu channel %zu is 0x%02x, not 0x%02x", i / 4,
                          i % 4, got[i], expected[i]);
            return text;
        }
    }
    return "";
}

struct Row {
    const char* name;  // name.png, and name.rgba with the expected bytes when it decodes
    bool decodes;
    int width;
    int height;
    bool hasAlpha;
};

// Made by png_fixtures/make_fixtures.py from known pixel values, never by a decoder.
const Row kRows[] = {
    {"rgb8_5x5", true, 5, 5, false},
    {"rgba8_3x2", true, 3, 2, true},
    {"gray8_4x2", true, 4, 2, false},
    {"gray_alpha8_2x2", true, 2, 2, true},
    {"gray16_3x2", true, 3, 2, false},
    {"palette1_10x2", true, 10, 2, false},
    {"palette_trns_4x2", true, 4, 2, true},
    {"interlaced_rgb8_9x9", true, 9, 9, false},
    {"rgb_trns_key_3x2", true, 3, 2, true},
    {"gray1_4096x1", true, 4096, 1, false},
    {"wider_than_4096", false, 0, 0, false},
    {"zero_width", false, 0, 0, false},
    {"truncated_in_image_data", false, 0, 0, false},
    {"no_end_chunk", false, 0, 0, false},
    {"image_data_checksum_wrong", false, 0, 0, false},
    {"text_checksum_wrong", false, 0, 0, false},
    {"text_past_the_end", false, 0, 0, false},
    {"image_data_not_zlib", false, 0, 0, false},
    {"trns_with_alpha_channel", false, 0, 0, false},
};

TEST(ImageDecoderTest, EveryFixtureDecodesToItsExpectedBytesOrIsRefused) {
    for (const Row& row : kRows) {
        const Bytes png = ReadFixture(std::string(row.name) + ".png");
        ASSERT_FALSE(png.empty()) << row.name << ".png is missing";
        kit::Sheet sheet;
        const bool decodes = kit::DecodePng(png.data(), png.size(), &sheet);
        EXPECT_EQ(decodes, row.decodes) << row.name;
        if (!decodes || !row.decodes) {
            continue;
        }
        EXPECT_EQ(sheet.width, row.width) << row.name;
        EXPECT_EQ(sheet.height, row.height) << row.name;
        EXPECT_EQ(sheet.hasAlpha, row.hasAlpha) << row.name;
        const Bytes expected = ReadFixture(std::string(row.name) + ".rgba");
        ASSERT_FALSE(expected.empty()) << row.name << ".rgba is missing";
        EXPECT_EQ(FirstDifference(RgbaOf(sheet), expected), "") << row.name;
    }
}

}  // namespace
