// Test fixtures: scratch folders and files made on the spot.
#include "tests/support/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "tools/png/png_encode.h"

namespace fixtures {

// Gives a test its surroundings: a scratch folder as the current directory, with small image,
// sound and save files written into it. WriteStandInGameData and CopyGameData use bare file names,
// so a ScratchDir must exist first or the files land wherever the process happens to be. The
// current directory belongs to the whole process, so code on other threads sees the change too.
// The raw writers throw on a failure they notice, while the readers and size checks answer with
// something empty or zero.
ScratchDir::ScratchDir() {
    // A new folder of a random name in the system's temporary folder, on every platform.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            base / ("brakka-test-" + std::to_string(random()) + std::to_string(random()));
        std::error_code error;
        // create_directory returns false without an error when the folder already exists, so a
        // name in use is never shared; the next attempt draws another.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot make a scratch folder in " + base.string());
    }
    // Noted before the move, since the destructor needs it to find the way back.
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    // A destructor must not throw, so errors while cleaning up are dropped.
    std::error_code ignored;
    // Leave the folder before removing it: Windows will not delete a process's current directory,
    // and elsewhere the process would be left in a deleted one.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels, PngKind kind) {
    pngencode::Image image;
    image.width = width;
    image.height = height;
    // The cast keeps the low byte of the shifted pixel: 0xff102030 shifted by 16 is 0xff10, which
    // gives red 0x10.
    const auto channel = [](std::uint32_t pixel, int shift) {
        return static_cast<std::uint8_t>(pixel >> shift);
    };
    if (kind == PngKind::PaletteWithTrns) {
        // One palette entry for each colour with its alpha; the tRNS chunk runs to the last entry
        // that is not opaque, and is left out when every entry is.
        image.colourType = pngencode::ColourType::Palette;
        std::vector<std::uint32_t> entries;
        // Indexes follow the order in which colours first appear. Each is stored in one byte, so
        // an image for this kind must have at most 256 different pixel values.
        for (std::uint32_t pixel : pixels) {
            auto entry = std::find(entries.begin(), entries.end(), pixel);
            if (entry == entries.end()) {
                entries.push_back(pixel);
                // push_back may move the storage and always invalidates the end iterator, so the
                // position is taken again.
                entry = entries.end() - 1;
            }
            image.pixels.push_back(static_cast<std::uint8_t>(entry - entries.begin()));
        }
        std::size_t alphaEntries = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            image.palette.insert(
                image.palette.end(),
                {channel(entries[i], 16), channel(entries[i], 8), channel(entries[i], 0)});
            image.paletteAlpha.push_back(channel(entries[i], 24));
            if (channel(entries[i], 24) != 255) {
                alphaEntries = i + 1;
            }
        }
        // Alphas of 255, 128, 255 leave alphaEntries at 2, and the third value is cut off.
        image.paletteAlpha.resize(alphaEntries);
    } else {
        const bool alpha = kind == PngKind::Rgba;
        image.colourType = alpha ? pngencode::ColourType::Rgba : pngencode::ColourType::Rgb;
        for (std::uint32_t pixel : pixels) {
            image.pixels.insert(image.pixels.end(),
                                {channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
            if (alpha) {
                image.pixels.push_back(channel(pixel, 24));
            }
        }
    }
    if (!pngencode::WriteFile(path, image)) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    std::vector<std::uint8_t> bytes;
    // Shifting writes the low byte first, as WAVE wants, whatever the byte order of the machine.
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36. With 441 samples that is 36 + 882 = 918.
    put32(36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A 16-byte fmt body follows: PCM, one channel, the sample rate, bytes per second, 2 bytes a
    // frame and 16 bits a sample.
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * 2));
    put16(2);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (std::int16_t s : samples) {
        put16(static_cast<std::uint16_t>(s));
    }
    WriteBytes(path, bytes);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that could not be opened fails this test too, so opening needs no check of its own.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string CommandOutput(const std::string& command) {
    std::string out;
#ifdef _WIN32
    FILE* pipe = _popen(command.c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    // A pipe that could not be opened looks like a command that printed nothing, and the exit
    // status is not passed on either.
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
#ifdef _WIN32
    _pclose(pipe);
#else
    pclose(pipe);
#endif
    return out;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::uint32_t SpriteColour(int index) {
    // Each step adds one to red, green and blue: index 0 is 0xff102030 and index 7 is 0xff172737.
    return 0xff000000u | static_cast<std::uint32_t>(0x102030 + 0x010101 * index);
}

std::uint32_t GlyphColour(int index) {
    // Green rises by 1 and blue by 2, so index 95 is 0xff405fbe. Red stays at 0x40, which keeps
    // glyphs apart from the sprite colours used here.
    return 0xff000000u | static_cast<std::uint32_t>(0x400000 + 0x000102 * index);
}

void WriteStandInGameData(int highScore) {
    std::vector<std::uint32_t> sprites(48 * 72, 0);
    const auto fill = [&](int x0, int y0, int w, int h, std::uint32_t colour) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                sprites[static_cast<std::size_t>(y * 48 + x)] = colour;
            }
        }
    };
    // Two 48x32 tiles and a row of six 8x8 tiles cover the whole 48x72 sheet, leaving no
    // transparent pixel.
    fill(0, 0, 48, 32, SpriteColour(0));
    fill(0, 32, 48, 32, SpriteColour(1));
    for (int i = 0; i < 6; ++i) {
        fill(8 * i, 64, 8, 8, SpriteColour(2 + i));
    }
    WritePng("vorn01.png", 48, 72, sprites, PngKind::Rgba);
    std::vector<std::uint32_t> glyphs(128 * 384);
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 128; ++x) {
            // The whole divisions pick the tile, eight to a row: x 20, y 40 gives 1 * 8 + 1 = 9.
            // Twelve rows make indexes 0 to 95.
            glyphs[static_cast<std::size_t>(y * 128 + x)] = GlyphColour(y / 32 * 8 + x / 16);
        }
    }
    WritePng("vorn02.png", 128, 384, glyphs, PngKind::Rgb);
    for (const char* name : {"vorn11.wav", "vorn12.wav", "vorn13.wav", "vorn14.wav"}) {
        WriteWave(name, std::vector<std::int16_t>(441, 500));
    }
    // The score fills the first four bytes, low byte first, so 450 is c2 01 00 00; the other four
    // stay zero.
    std::vector<std::uint8_t> pair(8, 0);
    for (int i = 0; i < 4; ++i) {
        pair[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(highScore) >> (8 * i));
    }
    WriteBytes("vorn.dat", pair);
}

std::string DataDir() {
    return BRAKKA_DATA_DIR;
}

void CopyGameData() {
    for (const char* name : {"vorn01.png", "vorn02.png", "vorn11.wav", "vorn12.wav", "vorn13.wav",
                             "vorn14.wav", "vorn.dat"}) {
        std::filesystem::copy_file(DataDir() + "/" + name, name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

int ScaledMilliseconds(int ms) {
    const char* text = std::getenv("BRAKKA_TIME_SCALE");
    if (text == nullptr || *text == '\0') {
        return ms;
    }
    char* end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    // The end pointer must reach the end of the text, so "3x" is refused, as are values outside 1
    // to 1000. A bad setting ends the test program with status 2.
    if (*end != '\0' || scale < 1 || scale > 1000) {
        std::fprintf(stderr, "BRAKKA_TIME_SCALE is a whole number of 1 or more, not \"%s\"\n",
                     text);
        std::exit(2);
    }
    return ms * static_cast<int>(scale);
}

long long FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Any error counts as size 0, so a caller can poll a file that does not exist yet.
    return error ? 0 : static_cast<long long>(size);
}

bool WaitForFileSize(const std::string& path, long long bytes, int ms) {
    // The steady clock keeps the deadline in place when the system time is changed.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMilliseconds(ms));
    // Size is checked before time, so a file already large enough passes even with a bound of 0
    // ms.
    while (FileSize(path) < bytes) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace fixtures
