// Test fixtures: a scratch folder to run in, and small image, sound and data files made on the
// spot.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fixtures {

// Creates a fresh folder and makes it the current directory; restores and removes it at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

enum class PngKind { Rgb, Rgba, PaletteWithTrns };
// Writes a PNG of 0xAARRGGBB pixels (alpha ignored for Rgb).
void WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels, PngKind kind);
// A mono 16-bit WAVE file of the given samples.
void WriteWave(const std::string& path, const std::vector<std::int16_t>& samples, int rate = 22050);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// The names in the current folder, so that a test sees any file a save left beside vorn.dat.
std::set<std::string> FolderEntries();
// Small stand-ins for the game's data files: every sprite and glyph tile a solid colour of its
// own (SpriteColour, GlyphColour), four short sounds and a high-score file holding highScore.
void WriteStandInGameData(int highScore = 0);
std::uint32_t SpriteColour(int index);
std::uint32_t GlyphColour(int index);
// Runs a shell command and returns what it wrote on stdout.
std::string CommandOutput(const std::string& command);
// Copies every shipped data file of the game into the current directory.
void CopyGameData();
// The shipped data folder.
std::string DataDir();
// A wait's bound for a slow machine: ms times BRAKKA_TIME_SCALE (a whole number, 1 unless set),
// the scale the shell tests, the page programs and ctest's time limits read as well.
int ScaledMilliseconds(int ms);
// The size of a file in bytes, 0 while it is not there.
long long FileSize(const std::string& path);
// Waits until the file holds at least `bytes` bytes, up to ScaledMilliseconds(ms); true when it
// does. A file written at its own pace (a sound capture) is the clock of what was written.
bool WaitForFileSize(const std::string& path, long long bytes, int ms);

}  // namespace fixtures
