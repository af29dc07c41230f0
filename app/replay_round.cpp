// Recording a round and playing one back from its replay.
#include "app/replay_round.h"

#include <utility>

#include "assets/sound_table.h"
#include "kit/kit.h"
#include "play/field.h"
#include "play/round.h"

namespace {

// Stores a round as runs of held input plus a 16-bit check every kFramesPerCheck frames, and
// proves it by playing it again. RoundRecorder is driven by Begin, then Input and Played in each
// frame; ReplayRound sets the generators from the stored start, feeds the same bits to
// PlayRoundFrame and compares its own checks. The records are separate from the live round's, but
// the generators and sound settings are shared, so VerifyReplay saves and restores them around its
// run.
constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// Takes the bytes lowest first by shifting, so the result does not depend on the machine's byte
// order: 0x01020304 goes in as 04, 03, 02, 01.
void Fold(std::uint32_t* hash, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        *hash ^= (bits >> (8 * i)) & 0xffu;
        *hash *= kFnvPrime;
    }
}

void FoldObjects(std::uint32_t* hash, const ObjectList& objects) {
    // The count marks where a list ends. Without it, one object in the field and no missiles would
    // fold like the same object as a missile with an empty field.
    Fold(hash, static_cast<std::int32_t>(objects.size()));
    for (const FieldObject& object : objects) {
        Fold(hash, object.type);
        Fold(hash, object.x);
        Fold(hash, object.y);
    }
}

std::string FrameText(std::int64_t frame) {
    return "frame " + std::to_string(frame);
}

}  // namespace

// The choice and order of the values are part of what a replay stores; changing either makes the
// checks of existing replays differ.
std::uint16_t RoundCheck(const RoundRecords& round) {
    const PlayerCraft& craft = round.craft;
    std::uint32_t hash = kFnvOffset;
    for (std::int32_t value :
         {craft.frame, craft.x, craft.y, craft.state, craft.bombTile, craft.bombX, craft.bombY,
          craft.bombActive, round.field.tick, round.scores.highScore, round.scores.score}) {
        Fold(&hash, value);
    }
    FoldObjects(&hash, round.field.objects);
    FoldObjects(&hash, round.missiles.objects);
    // The shift binds tighter than the xor, so the upper half is mixed into the lower: 0x12345678
    // gives 0x5678 ^ 0x1234 = 0x444c.
    return static_cast<std::uint16_t>(hash ^ hash >> 16);
}

void RoundRecorder::Begin(const RoundStart& start) {
    // Starts from an empty replay so that no runs, checks or frame count of the previous round
    // remain.
    replay_ = RoundReplay{};
    replay_.rules = RulesIdentity();
    replay_.build = BuildName();
    replay_.start = start;
}

void RoundRecorder::Input(std::uint32_t bits) {
    // Masked before the comparison, so a change in a bit the round does not record cannot split a
    // run. Inputs A, A, A, B become the runs {3, A} and {1, B}, with 4 frames in all.
    bits &= kRoundInputBits;
    if (!replay_.runs.empty() && replay_.runs.back().bits == bits) {
        replay_.runs.back().frames += 1;
    } else {
        replay_.runs.push_back(HeldInput{1, bits});
    }
    replay_.frames += 1;
}

void RoundRecorder::Played(const RoundRecords& round) {
    if (replay_.frames % kFramesPerCheck == 0) {
        replay_.checks.push_back(RoundCheck(round));
    }
}

RoundReplay RoundRecorder::Replay(std::int32_t score) const {
    RoundReplay replay = replay_;
    replay.claimedScore = score;
    return replay;
}

ReplayRound::ReplayRound(RoundReplay replay) : replay_(std::move(replay)) {}

void ReplayRound::Begin() {
    SeekRandom(replay_.start.seed, replay_.start.randomDraws);
    SeekTerrain(replay_.start.terrain);
    // RoundCheck folds the high score in, so playback needs the one the round was recorded with.
    round_.scores.highScore = replay_.start.highScore;
    BeginRound(round_);
    state_ = State::Playing;
    frame_ = 0;
    run_ = 0;
    runLeft_ = replay_.runs.empty() ? 0 : replay_.runs.front().frames;
}

ReplayRound::State ReplayRound::Step() {
    if (state_ != State::Playing) {
        return state_;
    }
    // Moves on when a run is used up and passes over runs of zero frames. It stops at the last
    // run, which keeps run_ a valid index even if the runs add up to less than the replay's frame
    // count.
    while (runLeft_ == 0 && run_ + 1 < replay_.runs.size()) {
        runLeft_ = replay_.runs[++run_].frames;
    }
    const std::uint32_t bits = replay_.runs.empty() ? 0 : replay_.runs[run_].bits;
    runLeft_ -= 1;
    const bool wrecked = PlayRoundFrame(round_, static_cast<int>(bits));
    frame_ += 1;
    if (frame_ % kFramesPerCheck == 0) {
        // The first check, taken after kFramesPerCheck frames, has index 0. It is compared before
        // the wreck is looked at, so a round that differs is refused even in its last frame.
        const auto index = static_cast<std::size_t>(frame_ / kFramesPerCheck - 1);
        if (index < replay_.checks.size() && RoundCheck(round_) != replay_.checks[index]) {
            problem_ = "the play parts from the replay between " +
                       FrameText(frame_ - kFramesPerCheck) + " and " + FrameText(frame_ - 1) +
                       ": the replay's check after it differs";
            state_ = State::Refused;
            return state_;
        }
    }
    if (wrecked) {
        // The wreck must fall in exactly the last frame. With 300 frames, a wreck in the 300th
        // ends the round; one in the 250th is refused, naming frames 249 and 299, since messages
        // count from 0.
        if (frame_ != replay_.frames) {
            problem_ = "the craft is wrecked in " + FrameText(frame_ - 1) +
                       ", but the replay goes on to " + FrameText(replay_.frames - 1);
            state_ = State::Refused;
        } else {
            state_ = State::Ended;
        }
    } else if (frame_ >= replay_.frames) {
        problem_ = "the replay ends in " + FrameText(frame_ - 1) + " with the craft still flying";
        state_ = State::Refused;
    }
    return state_;
}

void ReplayRound::DrawEnd() {
    DrawFrozenRound(round_);
}

ReplayVerdict VerifyReplay(const RoundReplay& replay) {
    unsigned seed = 0;
    unsigned long long draws = 0;
    TellRandom(&seed, &draws);
    const TerrainState terrain = TellTerrain();
    // Checked with nothing to hear: the sounds stay off, and a game that has not loaded its
    // table gets one that names no sound.
    const bool soundWas = soundEnabled;
    const std::vector<int> tableWas = SoundTable;
    soundEnabled = false;
    if (SoundTable.size() <= CrashSound) {
        SoundTable.assign(CrashSound + 1, -1);
    }
    ReplayRound round(replay);
    round.Begin();
    // Step leaves Playing at the latest when the replay's frame count is reached, so the loop
    // ends.
    while (round.Step() == ReplayRound::State::Playing) {
    }
    SoundTable = tableWas;
    soundEnabled = soundWas;
    SeekRandom(seed, draws);
    SeekTerrain(terrain);

    ReplayVerdict verdict;
    // Filled for a refused replay too, where they tell how far the play got.
    verdict.frames = round.Frame();
    verdict.earned = round.Scores().score;
    if (round.Now() == ReplayRound::State::Refused) {
        verdict.message = round.Problem();
    } else if (verdict.earned != replay.claimedScore) {
        verdict.message = "the round earns " + std::to_string(verdict.earned) +
                          " but the replay claims " + std::to_string(replay.claimedScore);
    } else {
        verdict.proved = true;
    }
    return verdict;
}
