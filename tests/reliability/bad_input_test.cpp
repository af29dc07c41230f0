// Damaged data files, each in turn: a file that cannot load fails its own load step and nothing
// after it loads; a file that loads is played on for a few hundred frames of the real game.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game.h"
#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/core/image.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using harness::RunGame;

// Two rounds that end on the ground, the second started from the game-over screen.
constexpr int kRoundFrames = 150;
// Comes to 300 frames. ExpectPlayedOn demands exactly this many presented frames.
constexpr int kPlayFrames = 2 * kRoundFrames;

// Low byte first, as WAVE files store numbers. The casts drop higher bits, so 0xFFFE becomes FE
// FF.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xffffu);
    Put16(b, v >> 16);
}

// PNG stores its numbers high byte first, so 100000 (0x000186A0) becomes 00 01 86 A0.
void PutBig32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// Begins with neither a PNG signature nor "RIFF", so one text serves as the wrong content for both
// kinds of file.
Bytes Text() {
    const std::string text = "vorn sheets and sounds, as a plain text file\n";
    return Bytes(text.begin(), text.end());
}

// Works on its own copy, so the shipped bytes stay intact for the next case. A size beyond the end
// would pad with zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// ---- Images --------------------------------------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* p, std::size_t size) {
    // The CRC-32 that PNG puts after each chunk: it starts from all ones, takes bits lowest first
    // and is inverted at the end.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is mixed in just for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The header of a PNG claiming another size, with its checksum made right again so that only
// the size itself is wrong.
Bytes PngClaimingSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // The 8-byte signature and the chunk's length and type fields put the width at 16 and the
    // height at 20. The checksum at 29 covers the type and 13 data bytes, which are the 17 bytes
    // from 12 on, so it must be computed after both sizes are written.
    PutBig32(&png[16], width);
    PutBig32(&png[20], height);
    PutBig32(&png[29], Crc32(&png[12], 17));
    return png;
}

// A text chunk right after the header whose length claims 800 MB, in a file of a few bytes more.
Bytes PngWithHugeChunk(const Bytes& png) {
    // 33 bytes are the signature (8) and the whole header chunk: length 4, type 4, data 13,
    // checksum 4.
    Bytes damaged(png.begin(), png.begin() + 33);
    // The length 0x31000010 is 822,083,600, high byte first. Three bytes of content follow the
    // type, and then the shipped file's next chunk begins.
    const std::uint8_t chunk[] = {0x31, 0x00, 0x00, 0x10, 'z', 'T', 'X', 't', 'x', 0x5e, 0x9c};
    damaged.insert(damaged.end(), std::begin(chunk), std::end(chunk));
    damaged.insert(damaged.end(), png.begin() + 33, png.end());
    return damaged;
}

Bytes PngWithBadHeaderChecksum(Bytes png) {
    // XOR with a nonzero value changes the byte whatever it was, so the first checksum byte is
    // sure to be wrong.
    png[29] ^= 0x5a;
    return png;
}

// The first image data chunk with one byte changed and its checksum left as it was.
Bytes PngWithDamagedData(Bytes png) {
    // The search finds the chunk's type field. When there is none it returns end(), the distance
    // is 0 and the check below throws; 16 bytes also guarantee that the byte changed at offset 14
    // exists.
    const std::string tag = "IDAT";
    const auto chunk = std::search(png.begin(), png.end(), tag.begin(), tag.end());
    if (png.end() - chunk < 16) {
        throw std::runtime_error("the shipped sheet has no image data chunk");
    }
    chunk[4 + 10] ^= 0xff;
    return png;
}

// Throws because a gtest ASSERT cannot be used in a function that returns a value. The sheet test
// also calls this on damaged sheets that load, to learn their real size.
kit::Sheet Decoded(const Bytes& png) {
    kit::Sheet sheet;
    if (!kit::DecodePng(png.data(), png.size(), &sheet)) {
        throw std::runtime_error("the shipped sheet does not decode");
    }
    return sheet;
}

Bytes Encoded(int width, int height, const std::vector<std::uint32_t>& pixels,
              fixtures::PngKind kind) {
    // The encoder writes to a path, so the bytes take a detour through a file in the current
    // folder, which is removed again before the game runs there.
    fixtures::WritePng("encoded.png", width, height, pixels, kind);
    Bytes bytes = fixtures::ReadBytes("encoded.png");
    std::remove("encoded.png");
    return bytes;
}

// The shipped picture in another PNG encoding.
Bytes Reencoded(const Bytes& png, fixtures::PngKind kind) {
    const kit::Sheet sheet = Decoded(png);
    return Encoded(sheet.width, sheet.height, sheet.pixels, kind);
}

// The shipped picture cut or padded with clear pixels to another size.
Bytes Resized(const Bytes& png, int width, int height) {
    const kit::Sheet sheet = Decoded(png);
    // Widening before the multiplication keeps the pixel count out of int arithmetic.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    // The smaller of the two sizes bounds each loop, so the same code cuts and pads: a 48x72 sheet
    // made 4096x1 keeps its top row of 48 pixels and gets 4048 clear ones after it.
    for (int y = 0; y < std::min(height, sheet.height); ++y) {
        for (int x = 0; x < std::min(width, sheet.width); ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] =
                sheet.pixels[static_cast<std::size_t>(y) * sheet.width + x];
        }
    }
    return Encoded(width, height, pixels, fixtures::PngKind::Rgba);
}

// ---- Sounds --------------------------------------------------------------------------------

Bytes Chunk(const char* id, const Bytes& body, std::uint32_t claimedSize) {
    // claimedSize goes into the header unchecked, so a chunk can lie about its length. Copying id
    // to id + 4 leaves out the string's terminator.
    Bytes b(id, id + 4);
    Put32(b, claimedSize);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size field: a body of
    // 3 bytes claims 3 and takes 4.
    if (body.size() % 2 != 0) {
        b.push_back(0);
    }
    return b;
}

Bytes Chunk(const char* id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
    // The size field counts the form name and the chunks but not the 8 bytes before them, so the
    // body is assembled first and measured after. It is true to the bytes present even when a
    // chunk inside claims more.
    Bytes body(form, form + 4);
    for (const Bytes& chunk : chunks) {
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    Bytes b = {'R', 'I', 'F', 'F'};
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The 16-byte body of a "fmt " chunk. Zero channels or a zero rate pass through, and the derived
// fields simply become 0 with them.
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per second, then bytes per frame: 16-bit mono at 22050 Hz gives 44100 and 2. For 4-bit
    // mono the integer division makes the frame size 0.
    Put32(b, rate * channels * bits / 8);
    Put16(b, static_cast<std::uint32_t>(channels * bits / 8));
    Put16(b, bits);
    return b;
}

// WAVE_FORMAT_EXTENSIBLE: the plain tag comes back as the first field of the sub-format GUID.
Bytes ExtensibleFormat(std::uint16_t subFormat, std::uint16_t bits) {
    // The plain 16 bytes, the 2-byte extension size and the extension make 40 bytes. The
    // extension's 22 are valid bits (2), channel mask (4) and GUID (16).
    Bytes b = Format(0xFFFE, 1, 22050, bits);
    Put16(b, 22);    // extension size
    Put16(b, bits);  // valid bits
    Put32(b, 0x4);   // channel mask: front centre
    Put16(b, subFormat);
    // The other 14 bytes of the GUID, the same for each sub-format used here; the two bytes of
    // subFormat just before them complete it.
    const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guidTail, guidTail + 14);
    return b;
}

// The shipped sounds are 16-bit mono at 22050 Hz with the samples from byte 44 on.
Bytes Samples(const Bytes& wave) {
    // Bytes 36 to 39 hold the chunk name and 40 to 43 its size, so the samples start at 44. Any
    // other layout throws, since a case built from the wrong bytes would test something else.
    if (wave.size() < 44 || std::string(wave.begin() + 36, wave.begin() + 40) != "data") {
        throw std::runtime_error("the shipped sound is not a plain 44-byte-header WAVE");
    }
    return Bytes(wave.begin() + 44, wave.end());
}

// The format of the shipped sounds, so that a case using it differs from a good file in one
// respect alone.
Bytes Pcm16() {
    return Format(1, 1, 22050, 16);
}

// ---- The cases -----------------------------------------------------------------------------

struct Damage {
    // Names the case in failure messages, after the file's name.
    std::string what;
    // Gets the shipped file's bytes and returns the damaged ones. The cases that decode or take
    // samples throw when the shipped file is not as they expect.
    std::function<Bytes(const Bytes& shipped)> make;
    // Chooses the check: ExpectPlayedOn when true, ExpectLoadError when false.
    bool loads;
};

// The layout size matters to one case, the sheet smaller than its layout. A 48x72 sprite sheet
// becomes 40x70 and loses the tile at x 40, while a 128x384 glyph sheet becomes 120x382 and keeps
// every corner inside.
std::vector<Damage> SheetDamages(int layoutWidth, int layoutHeight) {
    return {
        {"empty", [](const Bytes&) { return Bytes{}; }, false},
        {"cut inside the signature", [](const Bytes& b) { return Cut(b, 5); }, false},
        {"cut after the header", [](const Bytes& b) { return Cut(b, 33); }, false},
        {"cut in half", [](const Bytes& b) { return Cut(b, b.size() / 2); }, false},
        {"a text file named .png", [](const Bytes&) { return Text(); }, false},
        {"header checksum wrong", PngWithBadHeaderChecksum, false},
        {"image data damaged", PngWithDamagedData, false},
        {"header says 100000x100000",
         [](const Bytes& b) { return PngClaimingSize(b, 100000, 100000); }, false},
        {"a text chunk claiming 800 MB", PngWithHugeChunk, false},
        {"header says 0 high", [](const Bytes& b) { return PngClaimingSize(b, 48, 0); }, false},
        {"4097 wide, one more than the kit takes",
         [](const Bytes& b) { return Resized(b, 4097, 1); }, false},
        {"4096 wide and one high", [](const Bytes& b) { return Resized(b, 4096, 1); }, true},
        {"smaller than its layout",
         [=](const Bytes& b) { return Resized(b, layoutWidth - 8, layoutHeight - 2); }, true},
        {"a single pixel", [](const Bytes& b) { return Resized(b, 1, 1); }, true},
        {"as a palette with transparency",
         [](const Bytes& b) { return Reencoded(b, fixtures::PngKind::PaletteWithTrns); }, true},
        {"without alpha", [](const Bytes& b) { return Reencoded(b, fixtures::PngKind::Rgb); },
         true},
    };
}

// Most cases rebuild the file around the shipped samples, so that the header or the order of
// chunks is the thing under test and not the sound itself.
std::vector<Damage> SoundDamages() {
    return {
        {"empty", [](const Bytes&) { return Bytes{}; }, false},
        {"cut inside the header", [](const Bytes& b) { return Cut(b, 30); }, false},
        {"cut in half", [](const Bytes& b) { return Cut(b, b.size() / 2); }, false},
        {"a text file named .wav", [](const Bytes&) { return Text(); }, false},
        {"not a WAVE form",
         [](const Bytes& b) {
             // Both chunks are good; the form name is the single difference from a loadable file.
             return Riff({Chunk("fmt ", Pcm16()), Chunk("data", Samples(b))}, "WAVX");
         },
         false},
        {"float samples",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", Format(3, 1, 22050, 32)), Chunk("data", Samples(b))});
         },
         false},
        {"24-bit samples",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", Format(1, 1, 22050, 24)), Chunk("data", Samples(b))});
         },
         false},
        {"ADPCM",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", Format(2, 1, 22050, 4)), Chunk("data", Samples(b))});
         },
         false},
        {"extensible with float samples",
         [](const Bytes& b) {
             // The outer tag is the same as in the extensible PCM case that loads, so the loader
             // has to look into the sub-format to tell them apart.
             return Riff({Chunk("fmt ", ExtensibleFormat(3, 32)), Chunk("data", Samples(b))});
         },
         false},
        {"no channels",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", Format(1, 0, 22050, 16)), Chunk("data", Samples(b))});
         },
         false},
        {"rate 0",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", Format(1, 1, 0, 16)), Chunk("data", Samples(b))});
         },
         false},
        {"samples chunk claims 0xFFFFFFF0 bytes",
         [](const Bytes& b) {
             // The samples start at byte 44. In 32-bit arithmetic 44 + 0xFFFFFFF0 wraps to 28,
             // which looks like an end inside the file, so a bounds check must not add the two
             // that way.
             return Riff({Chunk("fmt ", Pcm16()), Chunk("data", Samples(b), 0xFFFFFFF0u)});
         },
         false},
        {"format chunk claims 0xFFFFFFF0 bytes",
         [](const Bytes& b) {
             // The format's body starts at byte 20, so here the same sum wraps to 4.
             return Riff({Chunk("fmt ", Pcm16(), 0xFFFFFFF0u), Chunk("data", Samples(b))});
         },
         false},
        {"samples before the format",
         [](const Bytes& b) {
             return Riff({Chunk("data", Samples(b)), Chunk("fmt ", Pcm16())});
         },
         false},
        {"no samples chunk", [](const Bytes&) { return Riff({Chunk("fmt ", Pcm16())}); }, false},
        {"an empty samples chunk",
         [](const Bytes&) {
             return Riff({Chunk("fmt ", Pcm16()), Chunk("data", {})});
         },
         false},
        {"an odd-sized chunk before the samples",
         [](const Bytes& b) {
             // The 3-byte chunk is followed by a pad byte. A reader that steps by the claimed size
             // alone lands one byte early and misses the "data" chunk.
             return Riff(
                 {Chunk("fmt ", Pcm16()), Chunk("LIST", {1, 2, 3}), Chunk("data", Samples(b))});
         },
         true},
        {"bytes after the samples",
         [](const Bytes& b) {
             Bytes longer = b;
             // The RIFF size is left as it was, so the added bytes lie outside the form. Read as a
             // chunk header they would claim 0xA5A5A5A5 bytes.
             longer.resize(b.size() + 1001, 0xA5);
             return longer;
         },
         true},
        {"RIFF size field 0",
         [](const Bytes& b) {
             Bytes wrong = b;
             // Bytes 4 to 7 are the RIFF size. The file must still load, so the loader cannot
             // depend on this field.
             std::fill(wrong.begin() + 4, wrong.begin() + 8, 0);
             return wrong;
         },
         true},
        {"extensible PCM",
         [](const Bytes& b) {
             return Riff({Chunk("fmt ", ExtensibleFormat(1, 16)), Chunk("data", Samples(b))});
         },
         true},
        {"8-bit stereo",
         [](const Bytes& b) {
             // The same bytes read another way: each 16-bit sample turns into one frame of two
             // 8-bit samples, so the frame size stays 2 and the length in time does not change.
             return Riff({Chunk("fmt ", Format(1, 2, 22050, 8)), Chunk("data", Samples(b))});
         },
         true},
    };
}

// What one run of the whole program showed.
struct Outcome {
    int result = 0;
    std::vector<std::string> messageBoxes;
    int presented = 0;
    // Sizes of the global tables after the run. They show how far loading got.
    std::size_t sprites = 0, glyphs = 0, sounds = 0, soundCalls = 0;
    int highScoreAtStart = 0;
    int roundEnds = 0;
    int roundsStartedAfterAnEnd = 0;
    // Copies of the tables, because the next run changes the globals. An entry of -1 is a tile
    // without a handle.
    std::vector<int> spriteTable, glyphTable;
};

// Plays the game once on whatever files are in the current folder. The callback counts changes of
// screen while the game runs, and the rest is gathered after RunGame returns.
Outcome RunOnce() {
    CGame game;
    harness::PlanScript script(kPlayFrames, harness::CrashRounds(kRoundFrames));
    Outcome outcome;
    std::int32_t state = TitleScreen;
    script.afterFrame = [&](int frame) {
        // Taken at the first frame, before any round can have changed the score that was loaded.
        if (frame == 0) {
            outcome.highScoreAtStart = game.Scores().highScore;
        }
        if (state == PlayScreen && game.screenState == GameOverScreen) {
            ++outcome.roundEnds;
        }
        if (state == GameOverScreen && game.screenState == PlayScreen) {
            ++outcome.roundsStartedAfterAnEnd;
        }
        // Must come after both comparisons: updated earlier, the old and new screens would be
        // equal and no change would be counted.
        state = game.screenState;
    };
    outcome.result = RunGame(game, script);
    outcome.messageBoxes = headless::MessageBoxes();
    outcome.presented = script.presented;
    outcome.sprites = SpriteTable.size();
    outcome.glyphs = GlyphTable.size();
    outcome.sounds = SoundTable.size();
    outcome.soundCalls = headless::SoundCalls().size();
    outcome.spriteTable = SpriteTable;
    outcome.glyphTable = GlyphTable;
    return outcome;
}

// A file that fails its load step ends the program with the load error before any frame: the
// tables of the steps before it are filled and nothing of the steps after it is loaded.
void ExpectLoadError(const Outcome& outcome, int code, const std::string& what) {
    // Load steps fail with -1, -2 and so on in their order, so a code of -4 means three steps were
    // done: both sheets and the first sound.
    const int stepsDone = -code - 1;
    // The result and the message are the same for each failing step; the table sizes below are
    // what tells the steps apart.
    EXPECT_EQ(outcome.result, -1) << what;
    EXPECT_EQ(outcome.messageBoxes, (std::vector<std::string>{"MESSAGE: LOAD FILE ERROR"})) << what;
    EXPECT_EQ(outcome.presented, 0) << what;
    EXPECT_EQ(outcome.soundCalls, 0u) << what;
    EXPECT_EQ(outcome.sprites, stepsDone >= 1 ? 8u : 0u) << what;
    EXPECT_EQ(outcome.glyphs, stepsDone >= 2 ? 96u : 0u) << what;
    // The two sheets come before the sounds. Code -1 gives 0 - 2, clamped to 0; code -7 gives 6 -
    // 2, all four sounds.
    EXPECT_EQ(outcome.sounds, static_cast<std::size_t>(std::clamp(stepsDone - 2, 0, 4))) << what;
}

// Two whole rounds ran: both ended on the ground and the second began from the game-over screen.
void ExpectPlayedOn(const Outcome& outcome, const std::string& what) {
    EXPECT_EQ(outcome.result, 0) << what;
    EXPECT_TRUE(outcome.messageBoxes.empty()) << what;
    EXPECT_EQ(outcome.presented, kPlayFrames) << what;
    EXPECT_EQ(outcome.roundEnds, 2) << what;
    EXPECT_EQ(outcome.roundsStartedAfterAnEnd, 1) << what;
    // The file has its full length after play, whatever length it had at the start.
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat").size(), 8u) << what;
}

// A tile of a sheet gets a handle exactly when its top-left corner lies inside the sheet.
void ExpectTilesInside(const std::vector<int>& table, int tileCount,
                       const std::function<std::pair<int, int>(int)>& corner, int width, int height,
                       const std::string& what) {
    // Also guards the indexing below. The ASSERT leaves this helper alone; the calling test goes
    // on with its next case.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(tileCount)) << what;
    for (int i = 0; i < tileCount; ++i) {
        const auto [x, y] = corner(i);
        // The corner decides, not the whole tile: one that is cut by the sheet's edge still has a
        // handle. On a one-pixel sheet tile 0 is the only one inside.
        const bool inside = x < width && y < height;
        EXPECT_EQ(table[static_cast<std::size_t>(i)] != -1, inside) << what << ", tile " << i;
    }
}

// Tiles 0 and 1 lie one above the other at y 0 and 32; tiles 2 to 7 form a row at y 64 with x from
// 0 to 40.
std::pair<int, int> SpriteCorner(int i) {
    return i < 2 ? std::pair<int, int>{0, 32 * i} : std::pair<int, int>{8 * (i - 2), 64};
}

// Eight tiles to a row, each 16 by 32: tile 95 is at 16 * 7 = 112 and 32 * 11 = 352.
std::pair<int, int> GlyphCorner(int i) {
    return {16 * (i % 8), 32 * (i / 8)};
}

class BadInputTest : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::CopyGameData(); }
    fixtures::ScratchDir dir;
};

TEST_F(BadInputTest, DamagedSheetFailsItsOwnStepOrIsCutAndDrawnAsFarAsItGoes) {
    struct Sheet {
        const char* file;
        int code, width, height, tiles;
        std::pair<int, int> (*corner)(int);
    } sheets[] = {{"vorn01.png", SpriteSheetMissing, 48, 72, 8, SpriteCorner},
                  {"vorn02.png", GlyphSheetMissing, 128, 384, 96, GlyphCorner}};
    for (const Sheet& sheet : sheets) {
        const Bytes shipped = fixtures::ReadBytes(fixtures::DataDir() + "/" + sheet.file);
        for (const Damage& damage : SheetDamages(sheet.width, sheet.height)) {
            // Restores all data files, so neither the previous case's damage nor its high-score
            // file carries over into this one.
            fixtures::CopyGameData();
            const Bytes damaged = damage.make(shipped);
            fixtures::WriteBytes(sheet.file, damaged);
            const std::string what = std::string(sheet.file) + " " + damage.what;
            const Outcome outcome = RunOnce();
            if (!damage.loads) {
                ExpectLoadError(outcome, sheet.code, what);
                continue;
            }
            ExpectPlayedOn(outcome, what);
            // The damaged bytes are decoded again for their real size, which decides the tiles
            // that should have handles.
            const kit::Sheet decoded = Decoded(damaged);
            ExpectTilesInside(
                sheet.code == SpriteSheetMissing ? outcome.spriteTable : outcome.glyphTable,
                sheet.tiles, sheet.corner, decoded.width, decoded.height, what);
        }
    }
}

TEST_F(BadInputTest, DamagedSoundFailsItsOwnStepOrPlays) {
    const struct {
        const char* file;
        int code;
    } sounds[] = {{"vorn11.wav", ThemeSoundMissing},
                  {"vorn12.wav", RoundSoundMissing},
                  {"vorn13.wav", HitSoundMissing},
                  {"vorn14.wav", CrashSoundMissing}};
    for (const auto& sound : sounds) {
        const Bytes shipped = fixtures::ReadBytes(fixtures::DataDir() + "/" + sound.file);
        for (const Damage& damage : SoundDamages()) {
            fixtures::CopyGameData();
            fixtures::WriteBytes(sound.file, damage.make(shipped));
            const std::string what = std::string(sound.file) + " " + damage.what;
            const Outcome outcome = RunOnce();
            if (damage.loads) {
                ExpectPlayedOn(outcome, what);
                // Shows that the run made sound calls at all; it does not tell which of the four
                // sounds they were for.
                EXPECT_GT(outcome.soundCalls, 0u) << what;
            } else {
                ExpectLoadError(outcome, sound.code, what);
            }
        }
    }
}

// The first four bytes are the high score, low byte first, and bytes that are absent count as
// zero: 0A 00 alone is 10, and 2C 01 00 00 is 300 whatever follows. The value is signed, so F6 FF
// FF FF is -10.
TEST_F(BadInputTest, HighScoreFileOfAnyLengthOrValueStartsTheGameAndIsEightBytesAfter) {
    struct Case {
        const char* what;
        Bytes bytes;
        int highScore;
    } cases[] = {
        {"0 bytes", {}, 0},
        {"2 bytes", {0x0A, 0x00}, 10},
        {"7 bytes", {0x2C, 0x01, 0, 0, 9, 9, 9}, 300},
        {"8 bytes", {0x39, 0x30, 0, 0, 0x05, 0, 0, 0}, 12345},
        {"4096 bytes", Bytes(4096, 0x11), 0x11111111},
        {"negative", {0xf6, 0xff, 0xff, 0xff, 0, 0, 0, 0}, -10},
        {"INT_MIN", {0, 0, 0, 0x80, 0, 0, 0, 0}, INT_MIN},
    };
    for (const Case& c : cases) {
        // The other data files stay as SetUp copied them, since this is the one file the cases
        // change.
        fixtures::WriteBytes("vorn.dat", c.bytes);
        const Outcome outcome = RunOnce();
        ExpectPlayedOn(outcome, c.what);
        EXPECT_EQ(outcome.highScoreAtStart, c.highScore) << c.what;
        const Bytes after = fixtures::ReadBytes("vorn.dat");
        ASSERT_EQ(after.size(), 8u) << c.what;
        std::int32_t written = 0;
        std::memcpy(&written, after.data(), 4);
        EXPECT_EQ(written, c.highScore) << c.what << ": no enemy was hit, the high score stays";
    }
}

TEST_F(BadInputTest, FolderByTheNameOfADataFileFailsThatFilesStep) {
    // Opening a folder for reading succeeds here, reading it does not: it is no file to load.
    const struct {
        const char* file;
        int code;
    } files[] = {{"vorn01.png", SpriteSheetMissing}, {"vorn02.png", GlyphSheetMissing},
                 {"vorn11.wav", ThemeSoundMissing},  {"vorn12.wav", RoundSoundMissing},
                 {"vorn13.wav", HitSoundMissing},    {"vorn14.wav", CrashSoundMissing},
                 {"vorn.dat", HighScoreMissing}};
    for (const auto& f : files) {
        fixtures::CopyGameData();
        // The file has to go first, as a folder cannot be created under a name that is taken.
        std::filesystem::remove(f.file);
        std::filesystem::create_directory(f.file);
        ExpectLoadError(RunOnce(), f.code, std::string(f.file) + " a folder");
        // The folder must be gone before the next CopyGameData puts a file of that name back.
        std::filesystem::remove(f.file);
    }
}

// The outcomes of a load run in a child process.
enum ChildLoad { Refused = 0, Accepted = 1, Threw = 2, CannotCap = 3, UsedMuchMemory = 4 };

// Runs a load in a child process and reports whether it was refused without the child's
// resident memory growing by 64 MB or more. The child's address space may grow by 2 GB at most,
// so a load that asks for tens of gigabytes fails there instead of taking the machine.
int LoadInAChild(const std::function<bool()>& load, bool quiet = false) {
    // The child starts as a copy of this process with the kit already set up. The memory cap and
    // whatever the load does to the kit end with it.
    const pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            std::freopen("/dev/null", "w", stderr);
        }
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long vmKb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                // Skips the 7 characters of "VmSize:"; stoull passes over the blanks and stops
                // before the unit.
                vmKb = std::stoull(line.substr(7));
            }
        }
        rlimit cap{};
        // The limit covers the whole address space in bytes, so what the process already uses is
        // added to the 2 GB; the figure read is in kB, hence the shift by 10.
        cap.rlim_cur = cap.rlim_max = (vmKb << 10) + (2048ull << 20);
        if (vmKb == 0 || setrlimit(RLIMIT_AS, &cap) != 0) {
            // _exit skips the exit handlers and the flushing of buffers copied from the parent, so
            // the child cannot print the test's pending output a second time.
            _exit(CannotCap);
        }
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        try {
            // load returns true for a refusal, not for a successful load.
            const bool refused = load();
            getrusage(RUSAGE_SELF, &after);
            // ru_maxrss is the peak in kB on Linux, so memory freed again before load returned
            // still counts. The check comes before the result is looked at: a refusal that used 64
            // MB or more is reported as UsedMuchMemory.
            if (after.ru_maxrss - before.ru_maxrss >= 64 * 1024) {
                _exit(UsedMuchMemory);
            }
            _exit(refused ? Refused : Accepted);
        } catch (...) {
            // An allocation that hits the cap throws std::bad_alloc and ends here, which the tests
            // tell apart from a clean refusal.
            _exit(Threw);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives 128 plus its number, for example 139 for signal 11, which
    // is none of the ChildLoad values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(BadInputTest, SheetClaimingHugeSizesIsRefusedBeforeAnyLargeAllocation) {
    const Bytes shipped = fixtures::ReadBytes("vorn01.png");
    // 40 GB of pixels from the header alone; 800 MB of text in a file of under 2 KB.
    fixtures::WriteBytes("huge-header.png", PngClaimingSize(shipped, 100000, 100000));
    fixtures::WriteBytes("huge-chunk.png", PngWithHugeChunk(shipped));
    headless::Configure(headless::Options{});
    ASSERT_EQ(InitKit(), 0);
    for (const char* name : {"huge-header.png", "huge-chunk.png"}) {
        EXPECT_EQ(LoadInAChild([=] { return LoadImageFile(name, 0) == -1; }), Refused) << name;
    }
    // The measure is real: 128 MB that are written to show.
    EXPECT_EQ(LoadInAChild(
                  [] {
                      // Filling with ones touches the pages, which makes them resident. 128 MB is
                      // above the 64 MB threshold and well below the 2 GB cap.
                      std::vector<std::uint8_t> block(128u << 20, 1);
                      // Reading a byte back gives the block a use. The result is true, a refusal,
                      // so the memory check alone can produce the expected outcome.
                      return block[12345] == 1;
                  },
                  true),
              UsedMuchMemory);
    EndKit();
}

}  // namespace
