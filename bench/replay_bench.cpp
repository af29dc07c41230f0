// Prints, for each kept replay given, its size, the length of its link and how many frames a
// second --verify plays it at.
//   brakka_replay_bench FILE.rep...
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/replay_round.h"
#include "save/replay_file.h"

namespace {

// The page's address as the share button gives it, before the fragment.
constexpr const char* kPageAddress = "https://brakka-vornathrix.example.org/#";

}  // namespace

int main(int argc, char** argv) {
    std::printf("%-28s %8s %8s %6s %12s %7s\n", "replay", "frames", "bytes", "link", "verify f/s",
                "proved");
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        RoundReplay replay;
        if (!ReadReplayFile(argv[i], &bytes, &why) ||
            !DecodeReplay(bytes.data(), bytes.size(), &replay, &why)) {
            std::printf("%-28s %s\n", argv[i], why.c_str());
            ++failures;
            continue;
        }
        const std::size_t link = std::string(kPageAddress).size() + ReplayFragment(bytes).size();
        // Played again and again for a second at least, so that a short round times well.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        long long frames = 0;
        ReplayVerdict verdict;
        double seconds = 0;
        do {
            verdict = VerifyReplay(replay);
            frames += verdict.frames;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < 1.0);
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-28s %8lld %8zu %6zu %12.0f %7s\n", name.c_str(),
                    static_cast<long long>(replay.frames), bytes.size(), link,
                    static_cast<double>(frames) / seconds, verdict.proved ? "yes" : "no");
        failures += verdict.proved ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
