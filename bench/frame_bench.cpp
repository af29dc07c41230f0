// brakka_bench: what one frame of each screen costs on the headless kit, beside the bare clear of
// the back screen, and how many heap allocations a frame makes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/game.h"
#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "assets/tile_text.h"
#include "bench/alloc_count.h"
#include "kit/core/random.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "play/collisions.h"
#include "play/field.h"
#include "play/missiles.h"
#include "save/high_score.h"

namespace {

constexpr int kPadAndKeyboard = 0x1001;
constexpr int kStartBit = 0x100;
constexpr int kLoopForever = 3;

// ---- The round, on the bench's own records ---------------------------------------------------

// The records of one round, linked as CGame::Start links its own.
struct Round {
    PlayerCraft craft;
    FieldList field;
    MissileList missiles;
    ScorePair scores;
    std::int32_t screenState = PlayScreen;

    Round() { LinkRound(craft, field, missiles, scores); }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    // Copies another round's values over this one's. The lists reuse their nodes, so putting
    // back a snapshot of the same size allocates nothing.
    void CopyFrom(const Round& other) {
        craft = other.craft;
        field.objects = other.field.objects;
        field.tick = other.field.tick;
        missiles.objects = other.missiles.objects;
        scores = other.scores;
        screenState = other.screenState;
    }

    // CGame::Reset on these records.
    void Reset() {
        craft = PlayerCraft{};
        ResetField(field);
        missiles.objects.clear();
        scores.score = 0;
        if (soundEnabled) {
            PlaySoundHandle(SoundTable.at(RoundSound), kLoopForever, 1);
        }
    }
};

// CGame::Play, step for step, on the bench's records: the bench needs a field it can set up and
// put back, which the game object keeps to itself. CheckReplicaMatchesGame compares the two.
void PlayFrame(Round& round) {
    DrawScorePanel(round.scores);
    DrawField(round.field);
    TickField(round.field);
    UpdateCraft(round.craft);
    StepBomb(round.craft);
    TickMissiles(round.missiles);
    if (round.craft.state == Flying) {
        CraftHitsField(round.field);
    }
    if (BombHitsField(round.field)) {
        round.craft.bombActive = 0;
    }
    if (round.craft.state == Wrecked) {
        StopSoundHandle(SoundTable.at(RoundSound));
        WriteHighScore(round.scores);
        round.screenState = GameOverScreen;
    }
}

// CGame::GameOver, step for step, on the bench's records.
void GameOverFrame(Round& round) {
    DrawScorePanel(round.scores);
    DrawField(round.field);
    UpdateCraft(round.craft);
    StepBomb(round.craft);
    TickMissiles(round.missiles);
    DrawStartPrompt(kGameOverPromptY);
    if ((ReadPadInput(kPadAndKeyboard) & kStartBit) != 0) {
        round.screenState = PlayScreen;
        round.Reset();
    }
}

// ---- Checking the replica against the game -------------------------------------------------

// The player of the replica check: keys by the frame of the check, and a hash of each picture.
class CheckInput : public headless::Script {
  public:
    int frame = -1;  // -1 holds no key
    std::uint64_t pictureHash = 0;

    bool KeyHeld(int /*pumped*/, int scanCode) override {
        if (frame < 0) {
            return false;
        }
        const int f = frame;
        switch (scanCode) {
            case 0x2C:  // Z, the bomb: held all the time
                return true;
            case 0xC8:  // up
                return f % 120 < 40;
            case 0xD0:  // down
                return f % 120 >= 60 && f % 120 < 100;
            case 0xCD:  // right
                return f % 200 < 50;
            case 0xCB:  // left
                return f % 200 >= 100 && f % 200 < 160;
            case 0x1F:  // S, to leave the game-over screen now and then
                return f % 300 >= 280;
            default:
                return false;
        }
    }
    // Four running sums over pairs of pixels: quick enough for thousands of whole pictures.
    void Presented(int /*pumped*/, const std::uint32_t* pixels, int width, int height) override {
        const std::size_t words = static_cast<std::size_t>(width) * height / 2;
        std::uint64_t lanes[4] = {1, 2, 3, 4};
        std::size_t i = 0;
        for (; i + 4 <= words; i += 4) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                std::uint64_t pair;
                std::memcpy(&pair, pixels + 2 * (i + lane), sizeof pair);
                lanes[lane] = lanes[lane] * 1099511628211ull + pair;
            }
        }
        pictureHash = lanes[0] ^ lanes[1] * 3 ^ lanes[2] * 5 ^ lanes[3] * 7 ^ i;
    }
};

CheckInput checkInput;

struct Fingerprint {
    std::uint64_t hash = 1469598103934665603ull;
    void Add(std::int64_t value) {
        hash = (hash ^ static_cast<std::uint64_t>(value)) * 1099511628211ull;
    }
    void Add(const ObjectList& objects) {
        Add(static_cast<std::int64_t>(objects.size()));
        for (const FieldObject& o : objects) {
            Add(o.type);
            Add(o.x);
            Add(o.y);
        }
    }
};

std::uint64_t FrameFingerprint(const PlayerCraft& craft, const FieldList& field,
                               const MissileList& missiles, const ScorePair& scores,
                               std::int32_t state) {
    Fingerprint f;
    for (std::int32_t v :
         {craft.frame, craft.x, craft.y, craft.state, craft.bombTile, craft.bombX, craft.bombY,
          craft.bombActive, field.tick, scores.highScore, scores.score, state}) {
        f.Add(v);
    }
    f.Add(field.objects);
    f.Add(missiles.objects);
    f.Add(static_cast<std::int64_t>(checkInput.pictureHash));
    return f.hash;
}

struct CheckRun {
    std::vector<std::uint64_t> fingerprints;
    int wrecks = 0;
    int gameOverFrames = 0;
};

constexpr int kCheckFrames = 3000;

// Plays the same frames through CGame and through the replica, with the same input and the same
// random draws, and compares every picture and every record.
bool CheckReplicaMatchesGame(CGame& game) {
    const std::int32_t highScore = game.Scores().highScore;
    CheckRun real;
    RestartTerrain();
    SeedRandom(10);
    game.screenState = PlayScreen;
    game.Reset();
    for (int f = 0; f < kCheckFrames; ++f) {
        checkInput.frame = f;
        PumpMessages();
        ClearDrawTarget();
        const std::int32_t before = game.screenState;
        if (before == PlayScreen) {
            game.Play();
        } else {
            game.GameOver();
            ++real.gameOverFrames;
        }
        real.wrecks += before == PlayScreen && game.screenState == GameOverScreen ? 1 : 0;
        PresentFrame();
        real.fingerprints.push_back(FrameFingerprint(game.Craft(), game.Field(), game.Missiles(),
                                                     game.Scores(), game.screenState));
    }

    Round round;
    round.scores.highScore = highScore;
    RestartTerrain();
    SeedRandom(10);
    round.Reset();
    bool same = true;
    for (int f = 0; f < kCheckFrames && same; ++f) {
        checkInput.frame = f;
        PumpMessages();
        ClearDrawTarget();
        if (round.screenState == PlayScreen) {
            PlayFrame(round);
        } else {
            GameOverFrame(round);
        }
        PresentFrame();
        const std::uint64_t mine = FrameFingerprint(round.craft, round.field, round.missiles,
                                                    round.scores, round.screenState);
        if (mine != real.fingerprints[static_cast<std::size_t>(f)]) {
            std::fprintf(stderr,
                         "brakka_bench: the bench's frame differs from CGame's at frame %d\n", f);
            same = false;
        }
    }
    checkInput.frame = -1;
    PumpMessages();
    if (same && (real.wrecks < 2 || real.gameOverFrames == 0)) {
        std::fprintf(stderr, "brakka_bench: the replica check saw %d round ends; it needs two\n",
                     real.wrecks);
        same = false;
    }
    return same;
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
    round.screenState = PlayScreen;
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
    gameOverShot.round.screenState = GameOverScreen;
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
    headless::Options options;
    options.script = &checkInput;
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
            if (CheckReplicaMatchesGame(theGame) && PrepareFrames()) {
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
