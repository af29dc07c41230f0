// brakka_bench: what one frame of each screen costs on the headless kit, beside the bare clear of
// the back screen, and how many heap allocations a frame makes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/game.h"
#include "bench/alloc_count.h"
#include "kit/core/random.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "play/field.h"
#include "play/round.h"
#include "tests/support/game_harness.h"

namespace {

using harness::kPadAndKeyboard;
using harness::Round;

// ---- The round, on the bench's own records ---------------------------------------------------

// The bench needs a field it can set up and put back, which the game object keeps to itself, so
// it plays on a harness Round; the frames are the game's own.

void PlayFrame(Round& round) {
    PlayRoundFrame(round, ReadPadInput(kPadAndKeyboard));
}

// CGame::GameOver: the frozen round, then the start check's read of the input.
void GameOverFrame(Round& round) {
    DrawFrozenRound(round);
    benchmark::DoNotOptimize(ReadPadInput(kPadAndKeyboard));
}

// ---- The busiest round ---------------------------------------------------------------------

constexpr int kFieldObjects = 200;
constexpr int kMissiles = 10;

// A field of 200 objects, 10 missiles in flight, the craft flying with its bomb falling and
// both scores five digits long. Nothing touches anything, so a frame removes nothing and the
// round plays the same frame again once put back. The objects sit where the terrain puts them:
// the ground strip, walls, enemies and wrecks on the ground, blocks floating high up.
void BuildBusiestRound(Round& round) {
    ObjectList extra;
    for (int wall = 0; wall < 8; ++wall) {
        const std::int32_t x = 16 + 80 * wall;
        for (std::int32_t y = 328; y >= 248; y -= 8) {
            extra.push_back({GroundBlock, x, y});
        }
    }
    for (int i = 0; i < 16; ++i) {
        extra.push_back({GroundEnemy, 40 + 32 * i + (i % 2) * 8, 328});
    }
    for (int i = 0; i < 5; ++i) {
        extra.push_back({WreckedEnemy, 64 + 112 * i, 328});
    }
    for (int i = 0; i < 10; ++i) {
        extra.push_back({FloatingBlock, 24 + 60 * i, 48 + 16 * (i % 3)});
    }
    ResetField(round.field);
    // The strip goes last: its last block, at the left edge, is the surface the next column
    // grows from.
    round.field.objects.splice(round.field.objects.begin(), extra);
    round.missiles.objects.clear();
    for (int i = 0; i < kMissiles; ++i) {
        round.missiles.objects.push_back({Missile, 40 + 28 * i, 120 + 6 * i});
    }
    round.craft = PlayerCraft{};
    round.craft.bombActive = 1;
    round.craft.bombX = 340;
    round.craft.bombY = 260;
    round.scores = ScorePair{43210, 12340};
}

// One prepared round state and the random generator's state to replay it with.
struct PreparedFrame {
    Round round;
    kit::Mt19937 generator;

    // Puts the round, the random generator and the terrain generator back as prepared, so that
    // a Play frame of `into` draws the same numbers and lays the same column every time.
    void Restore(Round& into) const {
        into.CopyFrom(round);
        kit::Generator() = generator;
        RestartTerrain();
    }
};

PreparedFrame steadyPlay;    // no column, no launch: the frame a round repeats most
PreparedFrame columnPlay;    // the eighth frame: a new wall, and an enemy launches
PreparedFrame gameOverShot;  // the same field frozen, the craft wrecked

// Finds a generator state with which a Play frame of `frame.round` launches a missile or not, as
// asked, and lays at least `blocks` new field objects. Each trial seeds the generator afresh and
// draws once, so that the 624-word refill of MT19937 falls before the frame, not inside it.
// False when none of the first thousand seeds does.
bool ChooseGenerator(PreparedFrame& frame, bool launch, std::size_t blocks) {
    Round trial;
    for (int seed = 1; seed <= 1000; ++seed) {
        SeedRandom(seed);
        RandomUpTo(1);
        frame.generator = kit::Generator();
        frame.Restore(trial);
        PlayFrame(trial);
        if (trial.craft.state != Flying || trial.missiles.objects.size() < kMissiles ||
            trial.field.objects.size() < kFieldObjects) {
            return false;  // something was hit: the round is not the one meant
        }
        const bool launched = trial.missiles.objects.size() > kMissiles;
        if (launched == launch && trial.field.objects.size() >= kFieldObjects + blocks) {
            return true;
        }
    }
    return false;
}

bool PrepareFrames() {
    BuildBusiestRound(steadyPlay.round);
    BuildBusiestRound(columnPlay.round);
    columnPlay.round.field.tick = 7;
    BuildBusiestRound(gameOverShot.round);
    gameOverShot.round.craft.state = Wrecked;
    if (steadyPlay.round.field.objects.size() != kFieldObjects) {
        std::fprintf(stderr, "brakka_bench: the busiest field has %zu objects\n",
                     steadyPlay.round.field.objects.size());
        return false;
    }
    // The column frame lays one of the tallest walls.
    if (!ChooseGenerator(steadyPlay, false, 0) || !ChooseGenerator(columnPlay, true, 12)) {
        std::fprintf(stderr, "brakka_bench: the busiest round does not play as laid out\n");
        return false;
    }
    return true;
}

// ---- Benchmarks ----------------------------------------------------------------------------

CGame* game = nullptr;

void ReportAllocations(benchmark::State& state, std::size_t counted, std::size_t listNodes) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(counted) / frames;
    state.counters["list_nodes_per_frame"] = static_cast<double>(listNodes) / frames;
    state.counters["other_allocs_per_frame"] = static_cast<double>(counted - listNodes) / frames;
}

void ClearBackScreen(benchmark::State& state) {
    std::size_t counted = 0;
    for (auto _ : state) {
        const std::size_t before = benchalloc::Count();
        ClearDrawTarget();
        counted += benchalloc::Count() - before;
    }
    ReportAllocations(state, counted, 0);
}

void TitleFrame(benchmark::State& state) {
    std::size_t counted = 0;
    for (auto _ : state) {
        const std::size_t before = benchalloc::Count();
        game->Title();
        counted += benchalloc::Count() - before;
    }
    ReportAllocations(state, counted, 0);
}

// A Play frame from the prepared state, put back before every frame. Only the frame is timed,
// by the steady clock (a few tens of nanoseconds): the benchmark's own pause reads the CPU clock
// through a system call, which would add more than a microsecond to every frame.
void PlayFrom(benchmark::State& state, const PreparedFrame& prepared) {
    Round round;
    std::size_t counted = 0;
    std::size_t listNodes = 0;
    for (auto _ : state) {
        prepared.Restore(round);
        const std::size_t nodesBefore = round.field.objects.size() + round.missiles.objects.size();
        const std::size_t before = benchalloc::Count();
        const auto start = std::chrono::steady_clock::now();
        PlayFrame(round);
        const auto end = std::chrono::steady_clock::now();
        counted += benchalloc::Count() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The prepared rounds remove nothing, so every node more is one the frame made.
        listNodes += round.field.objects.size() + round.missiles.objects.size() - nodesBefore;
    }
    ReportAllocations(state, counted, listNodes);
}

void PlaySteady(benchmark::State& state) {
    PlayFrom(state, steadyPlay);
}
void PlayColumnAndLaunch(benchmark::State& state) {
    PlayFrom(state, columnPlay);
}

void GameOverFrameBench(benchmark::State& state) {
    Round& round = gameOverShot.round;
    std::size_t counted = 0;
    for (auto _ : state) {
        const std::size_t before = benchalloc::Count();
        GameOverFrame(round);
        counted += benchalloc::Count() - before;
    }
    ReportAllocations(state, counted, 0);
}

// ---- Set-up --------------------------------------------------------------------------------

constexpr const char* kDataFiles[] = {"vorn01.png", "vorn02.png", "vorn11.wav", "vorn12.wav",
                                      "vorn13.wav", "vorn14.wav", "vorn.dat"};

// The game's data files in a scratch folder of their own, which becomes the current directory:
// the round ends of the replica check rewrite the high-score file there.
bool EnterScratchFolder(const std::filesystem::path& data, std::filesystem::path* scratch) {
    std::error_code error;
    *scratch =
        std::filesystem::temp_directory_path() / ("brakka_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(*scratch, error);
    for (const char* name : kDataFiles) {
        if (!error) {
            std::filesystem::copy_file(data / name, *scratch / name,
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
    }
    if (!error) {
        std::filesystem::current_path(*scratch, error);
    }
    if (error) {
        std::fprintf(stderr, "brakka_bench: cannot set up the data files from %s: %s\n",
                     data.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

BENCHMARK(ClearBackScreen);
BENCHMARK(TitleFrame);
BENCHMARK(PlaySteady)->UseManualTime();
BENCHMARK(PlayColumnAndLaunch)->UseManualTime();
BENCHMARK(GameOverFrameBench)->Name("GameOverFrame");

// brakka_bench [--data DIR] [benchmark flags]: DIR holds the game's data files, by default the
// shipped data folder.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::path data = BRAKKA_DATA_DIR;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else {
            std::fprintf(stderr, "usage: brakka_bench [--data DIR] [--benchmark_...]\n");
            return 2;
        }
    }
    std::filesystem::path scratch;
    if (!EnterScratchFolder(data, &scratch)) {
        return 1;
    }
    // No script: no key is ever held, and the window stays open.
    headless::Options options;
    headless::Configure(options);
    int status = 1;
    if (InitKit() == 0 && SetDrawTarget(kBackScreen) == 0) {
        CGame theGame;
        game = &theGame;
        bool loaded = true;
        try {
            theGame.LoadData();
        } catch (int code) {
            std::fprintf(stderr, "brakka_bench: load step %d failed\n", code);
            loaded = false;
        }
        if (loaded) {
            theGame.Start();
            if (PrepareFrames()) {
                benchmark::RunSpecifiedBenchmarks();
                status = 0;
            }
        }
        EndKit();
        game = nullptr;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
