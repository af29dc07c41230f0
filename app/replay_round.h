// A round as a replay: recorded as the player plays it, and played back on records of its own,
// frame by frame as the round showed it, checked all the way.
#pragma once

#include <cstdint>
#include <string>

#include "play/round_records.h"
#include "save/replay_file.h"

// The check a replay carries of the play records after a frame: the craft, the scores, the
// field and the missiles, folded to 16 bits.
std::uint16_t RoundCheck(const RoundRecords& round);

// Keeps the input and the checks of the round being played.
class RoundRecorder {
  public:
    // Called as the round begins, with where the generators and the high score stand.
    void Begin(const RoundStart& start);
    // Called in each frame of the round, with the input the craft reads, before it moves.
    void Input(std::uint32_t bits);
    // Called after each frame of the round, with its records.
    void Played(const RoundRecords& round);
    // The round so far, claiming `score`.
    RoundReplay Replay(std::int32_t score) const;
    const RoundStart& Start() const { return replay_.start; }

  private:
    RoundReplay replay_;
};

// Plays one replay's round. The caller puts the generators back afterwards when the live run
// goes on.
class ReplayRound {
  public:
    enum class State { Playing, Ended, Refused };

    explicit ReplayRound(RoundReplay replay);
    ReplayRound(const ReplayRound&) = delete;
    ReplayRound& operator=(const ReplayRound&) = delete;

    // Puts the random and terrain generators where the round began and begins it, with the
    // round sound when sounds are on.
    void Begin();
    // One frame of the round with the replay's input: the round's own picture and sounds. Ended
    // after the frame the craft is wrecked in, when that is the replay's last; Refused, with
    // Problem() saying at which frame, as soon as the play and the replay part.
    State Step();

    State Now() const { return state_; }
    std::int64_t Frame() const { return frame_; }  // frames played
    const RoundReplay& Replay() const { return replay_; }
    const std::string& Problem() const { return problem_; }
    const PlayerCraft& Craft() const { return round_.craft; }
    const FieldList& Field() const { return round_.field; }
    const MissileList& Missiles() const { return round_.missiles; }
    const ScorePair& Scores() const { return round_.scores; }
    const RoundRecords& Records() const { return round_; }
    // The frozen scene after the round's end, as the game-over screen shows it.
    void DrawEnd();

  private:
    RoundReplay replay_;
    LinkedRound round_;
    State state_ = State::Playing;
    std::int64_t frame_ = 0;
    std::size_t run_ = 0;
    std::int64_t runLeft_ = 0;
    std::string problem_;
};

// What checking a replay found.
struct ReplayVerdict {
    bool proved = false;  // played to its end and earned the score it claims
    std::int32_t earned = 0;
    std::int64_t frames = 0;
    std::string message;  // why not, when it did not
};

// Plays the replay to its end with no picture and no sound. The generators are put back as they
// were.
ReplayVerdict VerifyReplay(const RoundReplay& replay);
