// The kept record through the real game: a high-score round leaves one that proves its score,
// watching one changes nothing of the live run, and a bad one leaves the title with a notice.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/verify_command.h"
#include "save/replay_file.h"
#include "tests/app/game_fixture.h"

namespace {

using harness::kBombKey;
using harness::kDownKey;
using harness::kEscapeKey;
using harness::kStartKey;
using harness::kUpKey;
using harness::PlanScript;

constexpr int kWatchKey = 0x13;  // R

// Flattens one frame's state into a string: craft position and state, score, then objects and
// missiles in list order. Two runs can then be compared frame by frame with plain string equality,
// and a failed check prints both states. Because order is kept, the same objects listed
// differently count as a difference.
std::string Snapshot(const CGame& game) {
    std::string text = std::to_string(game.Craft().x) + "," + std::to_string(game.Craft().y) + "," +
                       std::to_string(game.Craft().state) + " " +
                       std::to_string(game.Scores().score) + ":";
    for (const FieldObject& o : game.Field().objects) {
        text +=
            " " + std::to_string(o.type) + "@" + std::to_string(o.x) + "," + std::to_string(o.y);
    }
    text += " |";
    for (const FieldObject& o : game.Missiles().objects) {
        text += " " + std::to_string(o.x) + "," + std::to_string(o.y);
    }
    return text;
}

// The second round of the golden script: Down into the ground, then up with bombs for a kill.
std::vector<int> ScoringRun(int frame) {
    // The start frames are tested first because frame 0 would otherwise fall under the Down
    // branch. The plan reads: 0 start, 1 to 120 Down, 121 to 150 no keys, 151 start again, 152
    // onwards Up and bombs together.
    if (frame == 0 || frame == 151) {
        return {kStartKey};
    }
    if (frame < 121) {
        return {kDownKey};
    }
    if (frame > 151) {
        return {kUpKey, kBombKey};
    }
    return {};
}

// Runs the verify command with a null path, which the tests use for the kept record, and hands
// back its status with its printed text in report. The text goes through a temporary file because
// the command writes to a FILE.
int VerifyKept(std::string* report) {
    std::FILE* out = std::tmpfile();
    const int status = VerifyReplayCommand(nullptr, out);
    // The same stream was just written, so it must be repositioned before it may be read.
    std::rewind(out);
    char buffer[2048] = {};
    // At most 2047 bytes are taken, so a longer report would be cut there.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    *report = std::string(buffer, got);
    return status;
}

// One played round supplies the files for three verdicts in turn: the untouched record, the same
// record against a raised high score, and an altered copy. The order matters, since the second
// step overwrites vorn.dat.
TEST_F(GameRunTest, AHighScoreRoundIsKeptAndItsRecordProvesTheScore) {
    PlanScript script(700, ScoringRun);
    CGame game;
    ASSERT_EQ(harness::RunGame(game, script), 0);
    ASSERT_EQ(game.Scores().highScore, 10);
    ASSERT_TRUE(fixtures::Exists(kKeptReplayFile));
    std::string report;
    EXPECT_EQ(VerifyKept(&report), kVerifyProved) << report;
    EXPECT_NE(report.find("score earned: 10"), std::string::npos) << report;

    // vorn.dat claims more than the record proves: not proved.
    fixtures::WriteBytes("vorn.dat", {20, 0, 0, 0, 0, 0, 0, 0});
    // The first four bytes, low byte first, are the high score the report names. They now say 20
    // while the record still earns 10, so the verdict flips although the record itself is
    // unchanged.
    EXPECT_EQ(VerifyKept(&report), kVerifyNotProved) << report;
    EXPECT_NE(report.find("vorn.dat's high score is 20"), std::string::npos) << report;

    // One input bit changed: the round parts from the record and says by which frame.
    std::vector<std::uint8_t> bytes = fixtures::ReadBytes(kKeptReplayFile);
    RoundReplay replay;
    std::string why;
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), &replay, &why)) << why;
    // XOR toggles the bit whichever way it stood, so the input surely differs. Encoding the edited
    // replay again, rather than patching raw file bytes, makes the new file from the changed runs.
    replay.runs.back().bits ^= 0x2;
    fixtures::WriteBytes("changed.rep", EncodeReplay(replay));
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(VerifyReplayCommand("changed.rep", out), kVerifyNotProved);
    std::fclose(out);
}

// Plays the same scoring round under each fault, starting each time from a zero score and the
// golden record. Results are gathered while the fault is in force and judged only after it is
// lifted.
TEST_F(GameRunTest, ARecordThatCannotBeWrittenLosesNeitherTheHighScoreNorTheOldRecord) {
    const std::vector<std::uint8_t> old =
        fixtures::ReadBytes(fixtures::DataDir() + "/../tests/replays/kill_then_crash.rep");
#if defined(__linux__)
    // The limit belongs to the whole process, so the current one is kept both as the base for the
    // tight limit and for restoring it afterwards.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
#endif
    // apply brings the failure about just before the run and lift undoes it. The folder case has
    // an empty lift because the next pass clears the path itself.
    struct Fault {
        const char* what;
        std::function<void()> apply;
        std::function<void()> lift;
    } faults[] = {
        {"a folder where the record goes",
         [] {
             // The old record was just written at this path, and a directory cannot be created
             // over a file, so the file goes first.
             std::filesystem::remove(kKeptReplayFile);
             std::filesystem::create_directory(kKeptReplayFile);
         },
         [] {}},
#if defined(__linux__)
        // Room for the 8 bytes of vorn.dat, not for the record: a disk that fills between them.
        {"the disk full as the record is written",
         [&] {
             // Writing past the size limit raises SIGXFSZ, which ends the process by default.
             // Ignored, it turns into an ordinary failed write that the game can answer.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit tight = saved;
             // Only the soft limit drops. The hard limit stays as it was, which lets lift raise
             // the soft one again without special rights.
             tight.rlim_cur = 16;
             setrlimit(RLIMIT_FSIZE, &tight);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved); }},
#endif
    };
    for (const Fault& fault : faults) {
        // A high score of zero makes the round's 10 a new one in every pass; the previous pass
        // left 10 here.
        fixtures::WriteBytes("vorn.dat", {0, 0, 0, 0, 0, 0, 0, 0});
        // The previous fault may have left a folder at this path, so remove_all is used, which
        // takes a file or a folder.
        std::filesystem::remove_all(kKeptReplayFile);
        fixtures::WriteBytes(kKeptReplayFile, old);
        fault.apply();
        // Listed after the fault is applied, so the fault's own changes count as the starting
        // state and only what the run adds or removes shows up.
        const std::set<std::string> entries = fixtures::FolderEntries();
        PlanScript script(700, ScoringRun);
        CGame game;
        const int result = harness::RunGame(game, script);
        const std::set<std::string> after = fixtures::FolderEntries();
        const std::vector<std::uint8_t> score = fixtures::ReadBytes("vorn.dat");
        const bool folder = std::filesystem::is_directory(kKeptReplayFile);
        const std::vector<std::uint8_t> record =
            folder ? std::vector<std::uint8_t>{} : fixtures::ReadBytes(kKeptReplayFile);
        // Lifted before the first check, because a failing ASSERT leaves the test at once and
        // would keep the tight limit in force for whatever runs next.
        fault.lift();
        ASSERT_EQ(result, 0) << fault.what;
        EXPECT_EQ(score, (std::vector<std::uint8_t>{10, 0, 0, 0, 10, 0, 0, 0})) << fault.what;
        EXPECT_EQ(game.screenState, GameOverScreen) << fault.what << ": the round ended as usual";
        EXPECT_EQ(after, entries) << fault.what << ": nothing left beside the files";
        if (!folder) {
            EXPECT_EQ(record, old) << fault.what << ": the old record stays whole";
        }
    }
}

// Round 1 crashes; then, in the first run only, the kept record is watched and cut short with
// Escape; then round 2. Round 2 must be the same frame for frame in both runs.
std::vector<std::string> SecondRound(bool watch) {
    std::vector<std::string> frames;
    PlanScript* running = nullptr;
    CGame game;
    PlanScript script(760, [watch](int frame) -> std::vector<int> {
        // Frame 500 must be caught here, before the later branches, so that round 2 starts on the
        // same frame in both runs. The two plans differ only at frame 200 and at 420 to 423, where
        // the plain run goes on holding Down.
        if (frame == 0 || frame == 500) {
            return {kStartKey};
        }
        if (watch && frame == 200) {
            return {kWatchKey};
        }
        if (watch && frame >= 420 && frame < 424) {
            return {kEscapeKey};
        }
        if (frame > 500) {
            return {kUpKey, kBombKey};
        }
        return {kDownKey};
    });
    running = &script;
    script.afterFrame = [&](int frame) {
        // Frame 300 lies between the watch key at 200 and Escape at 420. Without this check a
        // watch that never began would make the two runs alike and prove nothing.
        if (frame == 300) {
            EXPECT_EQ(game.Watched() != nullptr, watch) << "watching at frame 300";
        }
        // Only frames still in play are recorded, so the list's length also tells how long round 2
        // lasted.
        if (frame > 500 && game.screenState == PlayScreen) {
            frames.push_back(Snapshot(game));
        }
    };
    EXPECT_EQ(harness::RunGame(game, *running), 0);
    EXPECT_EQ(game.Watched(), nullptr);
    return frames;
}

TEST_F(GameRunTest, AfterAWatchTheNextRoundIsTheOneARunWithoutItPlays) {
    const std::string golden = fixtures::DataDir() + "/../tests/replays/kill_then_crash.rep";
    fixtures::WriteBytes(kKeptReplayFile, fixtures::ReadBytes(golden));
    const std::vector<std::string> watched = SecondRound(true);
    // The first run's second round can save a score and a record, so both files are put back
    // before the plain run.
    fixtures::WriteBytes("vorn.dat", {0, 0, 0, 0, 0, 0, 0, 0});
    fixtures::WriteBytes(kKeptReplayFile, fixtures::ReadBytes(golden));
    const std::vector<std::string> plain = SecondRound(false);
    // Two empty or very short lists would match too easily. The size check that follows keeps the
    // indexing below in range.
    ASSERT_GT(plain.size(), 100u);
    ASSERT_EQ(watched.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(watched[i], plain[i]) << "round 2, frame " << i;
    }
}

// Keeps a sum of each presented picture, to tell a held picture from a moving one.
class PictureScript : public PlanScript {
  public:
    using PlanScript::PlanScript;
    // XOR followed by a multiply makes the sum depend on the order of the pixels as well as their
    // values; the unsigned product simply wraps. The call is then passed on so that PlanScript's
    // own handling still takes place.
    void Presented(int frame, const std::uint32_t* pixels, int width, int height) override {
        std::uint64_t sum = 1469598103934665603ull;
        for (int i = 0; i < width * height; ++i) {
            sum = (sum ^ pixels[i]) * 1099511628211ull;
        }
        pictures.push_back(sum);
        PlanScript::Presented(frame, pixels, width, height);
    }
    // One entry for each Presented call, in order, which the pause test indexes by frame number.
    std::vector<std::uint64_t> pictures;
};

TEST_F(GameRunTest, AWatchPausesHoldingItsPictureAndRunsFourTimesAsFast) {
    const std::string golden = fixtures::DataDir() + "/../tests/replays/kill_then_crash.rep";
    fixtures::WriteBytes(kKeptReplayFile, fixtures::ReadBytes(golden));
    constexpr int kFourKey = 0x05;
    constexpr int kPauseKey = 0x19;
    CGame game;
    PictureScript script(400, [](int frame) -> std::vector<int> {
        if (frame == 2) {
            return {kWatchKey};
        }
        if (frame == 10) {
            return {kFourKey};
        }
        if (frame == 40 || frame == 80) {
            return {kPauseKey};
        }
        return {};
    });
    // One slot for each of the script's 400 frames, holding how far the watched round has come; -1
    // stands where nothing is being watched.
    std::vector<std::int64_t> played(400, -1);
    int ended = -1;
    script.afterFrame = [&](int frame) {
        if (game.Watched() != nullptr) {
            played[frame] = game.Watched()->Frame();
        } else if (frame > 2 && ended < 0) {
            // Keeps the first frame after the watch. The frame > 2 test skips the opening frames,
            // when no watch has begun yet.
            ended = frame;
        }
    };
    ASSERT_EQ(harness::RunGame(game, script), 0);
    // Before 4: one frame of the round a frame; after it, four.
    EXPECT_EQ(played[9] - played[8], 1);
    EXPECT_EQ(played[20] - played[19], 4);
    // Paused from frame 40 to 80: the round stands, and so does its picture.
    for (int frame = 41; frame < 80; ++frame) {
        EXPECT_EQ(played[frame], played[40]) << frame;
        EXPECT_EQ(script.pictures[static_cast<std::size_t>(frame)], script.pictures[40]) << frame;
    }
    EXPECT_GT(played[81], played[80]) << "P again plays on";
    // 482 frames of the round, mostly at 4x, 40 frames of pause, then its end for 120 frames.
    EXPECT_GT(ended, 200);
    // By the figures above: about 8 frames at 1x, some 474 / 4 = 119 at 4x, 40 paused and 120 at
    // the end put the finish near frame 290, well inside the two bounds.
    EXPECT_LT(ended, 360) << "at 1x the watch alone would take 602 frames";
    EXPECT_EQ(game.screenState, TitleScreen);
}

TEST_F(GameRunTest, ABadRecordLeavesTheTitleWithANoticeAndTheGameGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* notice;
    } cases[] = {
        {"damaged", {'B', 'V', 'R', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "REPLAY REFUSED"},
        {"foreign", {'G', 'I', 'F', '8', '9', 'a'}, "REPLAY REFUSED"},
        {"empty", {}, "NO RECORD KEPT YET"},
    };
    // Every case gets its own game and script, so a notice from one cannot pass for the next
    // one's.
    for (const Case& c : cases) {
        fixtures::WriteBytes(kKeptReplayFile, c.bytes);
        std::string notice;
        CGame game;
        PlanScript script(40, [](int frame) -> std::vector<int> {
            if (frame == 5) {
                return {kWatchKey};
            }
            return frame == 30 ? std::vector<int>{kStartKey} : std::vector<int>{};
        });
        script.afterFrame = [&](int frame) {
            // The notice is copied at frame 10, five frames after the watch key and well before
            // the start key at 30 takes the game off the title.
            if (frame == 10) {
                notice = game.ReplayNotice();
                EXPECT_EQ(game.screenState, TitleScreen) << c.what;
            }
        };
        ASSERT_EQ(harness::RunGame(game, script), 0) << c.what;
        EXPECT_EQ(notice, c.notice) << c.what;
        EXPECT_EQ(game.screenState, PlayScreen) << c.what << ": S still starts a round";
        EXPECT_EQ(fixtures::ReadBytes(kKeptReplayFile), c.bytes) << c.what << ": left as it was";
    }
}

}  // namespace
