// brakka-datagen: makes the game's shipped data files from the text sources kept beside it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pixel_art.h"
#include "png_file.h"
#include "synth.h"
#include "text_source.h"
#include "wave_file.h"

namespace {

using datagen::Image;
using datagen::Sound;

// The source name is relative to the first command-line folder, the file name to the second. For a
// sheet, the file name is also the key under which main keeps the painted image, so renaming one
// there means renaming it wherever it is looked up.
struct Output {
    const char* source;
    const char* file;
};

// In painting order: the icon stamps the aircraft from the sprite sheet. Below 64 pixels the
// icon is drawn again for each size, as whole pixels cannot shrink.
constexpr Output kSheets[] = {{"sprites.txt", "vorn01.png"},
                              {"glyphs.txt", "vorn02.png"},
                              {"icon.txt", "brakka.png"},
                              {"icon16.txt", "icons/brakka-16.png"},
                              {"icon22.txt", "icons/brakka-22.png"},
                              {"icon24.txt", "icons/brakka-24.png"},
                              {"icon32.txt", "icons/brakka-32.png"},
                              {"icon48.txt", "icons/brakka-48.png"}};

// The desktop's and the web page's larger icons: brakka.png with each pixel a square block.
struct EnlargedIcon {
    // The numbers in the names hold for a brakka.png 64 pixels wide: factor 3 gives 3 x 64 = 192.
    // A change to that size or to a factor needs new names.
    int factor;
    const char* file;
};

constexpr EnlargedIcon kEnlargedIcons[] = {{2, "icons/brakka-128.png"},
                                           {3, "icons/brakka-192.png"},
                                           {4, "icons/brakka-256.png"},
                                           {8, "icons/brakka-512.png"}};

constexpr Output kSounds[] = {{"theme.txt", "vorn11.wav"},
                              {"round.txt", "vorn12.wav"},
                              {"hit.txt", "vorn13.wav"},
                              {"crash.txt", "vorn14.wav"}};

// Prints one line of figures for judging a rendered sound without playing it: the peak shows how
// near it comes to full scale, and a mean far from zero shows a constant offset.
void ReportSound(const char* name, const Sound& sound) {
    int peak = 0;
    double sum = 0.0;
    for (std::int16_t sample : sound.samples) {
        // Widened to int before the sign is dropped, as -32768 has no positive counterpart in 16
        // bits; its peak of 32768 then prints as 100.0%.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
        sum += sample;
    }
    const double seconds = static_cast<double>(sound.samples.size()) / sound.rate;
    const double mean =
        sound.samples.empty() ? 0.0 : sum / static_cast<double>(sound.samples.size());
    std::printf("%s: %.3f s, peak %d (%.1f%%), mean %.1f", name, seconds, peak,
                100.0 * peak / 32767.0, mean);
    if (sound.loops && !sound.samples.empty()) {
        // When a loop repeats, the last sample is followed at once by the first, so a wide gap
        // between the two would be heard as a click.
        std::printf(", loop seam first %d last %d", sound.samples.front(), sound.samples.back());
    }
    std::printf("\n");
}

// The Windows program's icon: the icon PNG as the one image of an icon file, which Windows
// reads as it is.
void WriteIconFile(const std::string& pngPath, const Image& image, const std::string& path) {
    // The PNG is read back from disk, so it must have been written in full before this call.
    std::ifstream png(pngPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(png)),
                            std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its state alone; a file that did
    // not open has its fail bit set without end-of-file, and ends here.
    if (!png.good() && !png.eof()) {
        throw datagen::CDataError(pngPath + ": reading failed");
    }
    // Each side has a single byte in the header, where 0 stands for 256: 256 & 0xff is 0, but 300
    // would be stored as 44. The test comes before the output is opened, so a refused image leaves
    // no icon file behind.
    if (image.width > 256 || image.height > 256) {
        throw datagen::CDataError(path + ": an icon is at most 256x256");
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // Six bytes of file header and sixteen for the one image's entry. The sum, 22, is also the
    // offset at which the PNG bytes begin, written near the end of the array; being a constant, it
    // fits an unsigned char there without a cast.
    constexpr std::uint32_t kHeaderBytes = 6 + 16;
    const unsigned char header[kHeaderBytes] = {0,
                                                0,
                                                1,
                                                0,
                                                1,
                                                0,  // an icon file of one image
                                                static_cast<unsigned char>(image.width & 0xff),
                                                static_cast<unsigned char>(image.height & 0xff),
                                                0,
                                                0,
                                                1,
                                                0,
                                                32,
                                                0,  // no palette, one plane, 32 bits a pixel
                                                static_cast<unsigned char>(size),
                                                static_cast<unsigned char>(size >> 8),
                                                static_cast<unsigned char>(size >> 16),
                                                static_cast<unsigned char>(size >> 24),
                                                kHeaderBytes,
                                                0,
                                                0,
                                                0};
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw datagen::CDataError(path + ": writing failed");
    }
}

// The shipped high-score file: a high score and a last score of zero.
void WriteEmptyHighScore(const std::string& path) {
    const char zeros[8] = {};
    // Opening truncates, so a high-score file already in the output folder is reset.
    std::ofstream file(path, std::ios::binary);
    file.write(zeros, sizeof zeros);
    if (!file) {
        throw datagen::CDataError(path + ": writing failed");
    }
}

}  // namespace

// Returns 2 for wrong arguments and 1 at the first data error, with the files written up to then
// left in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brakka-datagen SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const std::string sources = std::string(argv[1]) + "/";
    const std::string out = std::string(argv[2]) + "/";
    try {
        const datagen::Palette palette = datagen::ReadPalette(sources + "palette.txt");
        // With an error code the call does not throw a filesystem error, so a failure can be
        // reported as a data error like the rest. A folder that already exists is no error, and a
        // missing output folder is made along with icons.
        std::error_code madeFolder;
        std::filesystem::create_directories(out + "icons", madeFolder);
        if (madeFolder) {
            throw datagen::CDataError(out + "icons: " + madeFolder.message());
        }
        std::map<std::string, Image> sheets;
        for (const Output& sheet : kSheets) {
            const Image image = datagen::PaintSheet(sources + sheet.source, palette, sheets);
            datagen::WritePng(out + sheet.file, image);
            std::printf("%s: %dx%d %s\n", sheet.file, image.width, image.height,
                        image.hasAlpha ? "RGBA" : "RGB");
            // Kept only after painting, so a sheet can draw on those above it in kSheets and not
            // on later ones.
            sheets[sheet.file] = image;
        }
        // The lookup by [] would quietly add an empty image for an unknown name, so this key must
        // match the entry in kSheets exactly.
        WriteIconFile(out + "brakka.png", sheets["brakka.png"], out + "brakka.ico");
        for (const EnlargedIcon& icon : kEnlargedIcons) {
            const Image image = datagen::Enlarge(sheets["brakka.png"], icon.factor);
            datagen::WritePng(out + icon.file, image);
            std::printf("%s: %dx%d RGBA\n", icon.file, image.width, image.height);
        }
        for (const Output& sound : kSounds) {
            const Sound rendered = datagen::RenderScore(sources + sound.source);
            datagen::WriteWave(out + sound.file, rendered);
            ReportSound(sound.file, rendered);
        }
        WriteEmptyHighScore(out + "vorn.dat");
    } catch (const datagen::CDataError& error) {
        std::fprintf(stderr, "brakka-datagen: %s\n", error.what());
        return 1;
    }
    return 0;
}
