// brakka-replay: runs the real game on the headless kit from a script of input bits and prints
// one trace line per frame.
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/verify_command.h"
#include "kit/core/input.h"
#include "kit/headless/headless.h"
#include "tools/png/png_encode.h"
#include "tools/replay/script.h"
#include "tools/replay/send_command.h"
#include "tools/replay/trace.h"

namespace {

// 2 is for a wrong command line or a script that cannot be read or parsed; 1 is for a run that
// failed, and main also returns 1 when an output file cannot be written.
constexpr int kExitMalformed = 2;
constexpr int kExitLoadError = 1;
// Bits 0..13 have keys in the default map; the rest come from pad buttons 11 to 24.
constexpr int kKeyedBits = 14;

// Each pixel holds red, green and blue in its low 24 bits, and the top byte is dropped: 0x00FF8040
// is written as FF, 80, 40. The image keeps its default Rgb type, hence three bytes a pixel.
bool WriteShot(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    pngencode::Image shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        shot.pixels[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
        shot.pixels[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        shot.pixels[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    return pngencode::WriteFile(path, shot);
}

// Frame number to the file that gets something of that frame.
using FrameFiles = std::map<long long, std::string>;

// The go-between for the headless kit and the game: it answers the kit's questions about a frame's
// input from the script's bits, and in Presented writes out what the frame produced. The script
// and the game are not owned and must stay alive while frames run.
class ReplayInput : public headless::Script {
  public:
    ReplayInput(const ReplayScript& script, FrameFiles shots, FrameFiles objectLists)
        : script_(script),
          cursor_(script),
          shots_(std::move(shots)),
          objectLists_(std::move(objectLists)) {}

    const std::string& SoundLog() const { return soundLog_; }

    // Must be called before the game runs, since Presented and, for a replay file, WindowOpen go
    // through game_.
    void Watch(const CGame* game) { game_ = game; }
    bool ShotsWritten() const { return shotsOk_; }

    // A replay file plays until its watch has ended; a script for as long as it runs.
    bool WindowOpen(int frame) override {
        // Frame 0 is let through without asking, so the run does not end before the watch has had
        // a frame to begin in.
        if (watching_) {
            return frame == 0 || game_->Watched() != nullptr;
        }
        return frame < script_.totalFrames;
    }
    // Switches WindowOpen from the script's frame count to the game's watch; main calls it for
    // replay files, whose script stays empty.
    void WatchReplayFile() { watching_ = true; }

    // Works backwards from key to bit: the key is held if it is the first key mapped to a bit that
    // is set in this frame. Bits 14 and up are left to PadButtons.
    bool KeyHeld(int frame, int scanCode) override {
        const std::uint32_t bits = cursor_.BitsAt(frame);
        for (int bit = 0; bit < kKeyedBits; ++bit) {
            if ((bits >> bit & 1u) != 0 && kit::FirstKeyForBit(bit) == scanCode) {
                return true;
            }
        }
        return false;
    }

    // The pad counts as connected just in the frames that need it, so a script of keyed bits runs
    // as if there were none.
    bool PadConnected(int frame) override { return PadButtons(frame) != 0; }

    // Button n is returned in bit n - 1. Input bit 14 is button 11: shifted down by 14 and up by
    // 10, it comes out as bit 10. The shift down also clears the bits that KeyHeld serves, so no
    // input is given twice.
    std::uint32_t PadButtons(int frame) override {
        // Bit n + 3 is button n; only the bits the keyboard cannot give come from the pad.
        return (cursor_.BitsAt(frame) >> kKeyedBits) << (kKeyedBits - 4);
    }

    // The same cost for each frame, whatever the speed of the machine, so that timing does not
    // vary between runs.
    int FrameCostMs(int /*frame*/) override { return 16; }

    // Writes the frame's files, if asked for, then its sound log and trace line. A file that
    // cannot be written does not stop the run: the trace goes on and main reports it in the exit
    // code.
    void Presented(int frame, const std::uint32_t* pixels, int width, int height) override {
        const auto shot = shots_.find(frame);
        if (shot != shots_.end() && !WriteShot(shot->second, pixels, width, height)) {
            std::fprintf(stderr, "brakka-replay: cannot write %s\n", shot->second.c_str());
            shotsOk_ = false;
        }
        const auto objects = objectLists_.find(frame);
        if (objects != objectLists_.end() && !WriteObjects(objects->second, frame)) {
            std::fprintf(stderr, "brakka-replay: cannot write %s\n", objects->second.c_str());
            shotsOk_ = false;
        }
        soundLog_ += SoundLogLines(frame, &soundLogCursor_);
        // While a replay is being watched, the trace describes the watched round instead of the
        // game around it.
        const std::string line = game_->Watched() != nullptr
                                     ? TraceLine(frame, *game_->Watched(), &soundCursor_)
                                     : TraceLine(frame, *game_, &soundCursor_);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }

  private:
    bool WriteObjects(const std::string& path, long long frame) const {
        std::ofstream out(path, std::ios::binary);
        out << DescribeObjects(frame, *game_);
        return static_cast<bool>(out);
    }

    // A reference, so the script in main must outlive this object.
    const ReplayScript& script_;
    InputCursor cursor_;
    FrameFiles shots_;
    FrameFiles objectLists_;
    const CGame* game_ = nullptr;
    // The trace and the sound log each keep their own place in the sounds, so that reading for one
    // does not move the other.
    std::size_t soundCursor_ = 0;
    std::size_t soundLogCursor_ = 0;
    std::string soundLog_;
    // Covers the object lists as well as the screenshots.
    bool shotsOk_ = true;
    bool watching_ = false;
};

// To stderr after a wrong command line, to stdout when asked with --help.
int Usage(std::FILE* to = stderr) {
    std::fprintf(to,
                 "usage: brakka-replay SCRIPT|REPLAY [--shot N=FILE.png]... [--objects N=FILE]... "
                 "[--sounds FILE]\n"
                 "       brakka-replay --verify [REPLAY]\n"
                 "       brakka-replay --send URL [REPLAY] --name NAME\n"
                 "--send puts a record (vorn.rep here when none is named) on the world board at\n"
                 "URL (http:// only: for https, a reverse proxy in front of the board) under\n"
                 "NAME, 1 to 12 letters, digits, spaces, - _ or .; it prints the rank, or the\n"
                 "board's refusal and exits 1; the board's answer is read for at most 30 s and\n"
                 "64 KiB.\n");
    // Lets main return Usage() directly: asked-for help is a success, a wrong command line is not.
    return to == stdout ? 0 : kExitMalformed;
}

bool IsReplayFile(const std::string& bytes) {
    // Text shorter than four bytes compares unequal, so an empty file is treated as a script.
    return bytes.compare(0, 4, "BVRP") == 0;
}

// "N=FILE" into files[N]; false when it is not that.
bool TakeFrameFile(const std::string& value, FrameFiles* files) {
    const std::size_t equals = value.find('=');
    // The first character that is not a digit must be the "=" itself, so "120=a.png" passes and
    // "-1=a.png" does not. At most 12 digits keeps stoll from throwing on overflow. When N is
    // given twice for one option, the later file replaces the earlier.
    if (equals == std::string::npos || equals == 0 || equals > 12 ||
        value.find_first_not_of("0123456789") != equals) {
        return false;
    }
    (*files)[std::stoll(value.substr(0, equals))] = value.substr(equals + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The trace is compared byte for byte with the Linux one: no carriage returns.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) {
        return Usage();
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        return Usage(stdout);
    }
    if (std::strcmp(argv[1], "--verify") == 0) {
        if (argc > 3) {
            return Usage();
        }
        // Without a REPLAY the path is passed as null, and VerifyReplayCommand picks what to
        // check.
        return VerifyReplayCommand(argc == 3 ? argv[2] : nullptr, stdout);
    }
    if (std::strcmp(argv[1], "--send") == 0) {
        // --send URL [REPLAY] --name NAME, the name anywhere after URL.
        std::string url;
        std::string path;
        std::string name;
        bool named = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc && !named) {
                name = argv[++i];
                // Kept apart from `name`, so an empty NAME still counts as given here.
                named = true;
            } else if (url.empty()) {
                // The first argument that is not part of --name is the URL, the second the replay;
                // a third is an error.
                url = argv[i];
            } else if (path.empty()) {
                path = argv[i];
            } else {
                return Usage();
            }
        }
        if (url.empty() || !named) {
            return Usage();
        }
        // `path` is empty when no replay was named.
        return SendRecordCommand(url, path, name, stdout);
    }
    FrameFiles shots;
    FrameFiles objectLists;
    std::string soundLogPath;
    // Each option is a flag and its N=FILE, or --sounds and its FILE.
    for (int i = 2; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--sounds" && i + 1 < argc) {
            soundLogPath = argv[i + 1];
            continue;
        }
        // An unknown flag leaves `files` null and ends in the usage text. The test below checks
        // that a value follows before argv[i + 1] is read.
        FrameFiles* files = arg == "--shot" ? &shots : arg == "--objects" ? &objectLists : nullptr;
        if (files == nullptr || i + 1 >= argc || !TakeFrameFile(argv[i + 1], files)) {
            return Usage();
        }
    }
    // Binary, as a replay file may hold any byte and Windows text mode would alter some of them.
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "brakka-replay: %s: cannot read the script\n", argv[1]);
        return kExitMalformed;
    }
    std::stringstream text;
    text << file.rdbuf();
    ReplayScript script;
    std::string error;
    const bool replayFile = IsReplayFile(text.str());
    // A replay file is not parsed here: `script` stays as constructed and the game opens the file
    // itself, by its name.
    if (!replayFile && !ParseReplayScript(text.str(), &script, &error)) {
        std::fprintf(stderr, "brakka-replay: %s: %s\n", argv[1], error.c_str());
        return kExitMalformed;
    }

    // The kit gets a pointer to `input`, and `input` refers to `script`, so both are declared
    // before the game and outlive it.
    ReplayInput input(script, std::move(shots), std::move(objectLists));
    headless::Options options;
    options.script = &input;
    headless::Configure(options);
    auto game = std::make_unique<CGame>();
    input.Watch(game.get());
    if (replayFile) {
        game->OpenReplayAtStart(argv[1]);
        input.WatchReplayFile();
    }
    const int result = game->Run();
    // The headless kit collects message boxes instead of showing them; even one counts as a failed
    // load, whatever Run returned.
    const bool loadFailed = !headless::MessageBoxes().empty();
    // After this, game_ inside `input` points to nothing. SoundLog and ShotsWritten, the calls
    // still made below, do not use it.
    game.reset();
    std::fflush(stdout);
    // Written even after a failed load, so the sounds up to that point are kept.
    if (!soundLogPath.empty()) {
        std::ofstream log(soundLogPath, std::ios::binary);
        log << input.SoundLog();
        if (!log) {
            std::fprintf(stderr, "brakka-replay: cannot write %s\n", soundLogPath.c_str());
            return 1;
        }
    }
    if (loadFailed || result != 0) {
        return kExitLoadError;
    }
    return input.ShotsWritten() ? 0 : 1;
}
