// Playing a sent record again before it is ranked: the game's own check, within the board's
// caps, in a worker process that a record cannot make cost more than its limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

// A board's caps, below the format's own (six hours, 2^28 draws, 4 MiB): ten times the longest
// round the tests hold (3:03), and a run of about 29 hours of play before the round (a long
// round draws about 10.6 numbers a frame). At the caps a round costs about 0.25 s of one core.
constexpr std::int64_t kBoardMaxFrames = 60LL * 60 * 30;  // 30 minutes
constexpr std::uint64_t kBoardMaxDraws = 1ULL << 26;
// A record of kBoardMaxFrames with a change of input every frame is about 220 KB.
constexpr std::size_t kBoardMaxBodyBytes = 256u << 10;

// What a worker may spend on one record: a round at the caps takes a fraction of this.
struct WorkerLimits {
    int cpuSeconds = 2;                   // then SIGXCPU, a second later SIGKILL
    std::size_t memoryBytes = 64u << 20;  // address space beyond what the server holds
    int wallMilliseconds = 30000;         // a worker that is stopped or starved
};

struct CheckedRecord {
    // Proved: on to the board. Refused: 422 with message. Failed: no verdict (the worker could
    // not start or did not finish): 503, and the sender may try again.
    enum class Outcome { Proved, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    std::string message;
    std::uint32_t rules = 0;
    std::int32_t score = 0;
    std::int64_t frames = 0;
    std::string playedOn;     // the build the record names
    std::string roundDigest;  // SHA-256 of the round without the build's name
};

// Decodes the record, applies the board's caps and plays it with the game's check, here.
CheckedRecord CheckRecord(const std::uint8_t* bytes, std::size_t size);

// The record workers: a process started while the server has one thread, which forks a worker
// with CPU-time, memory and time limits for each record, so that no record touches the
// server's own state and no worker starts from a copy of a busy process.
class RecordWorkers {
  public:
    RecordWorkers() = default;
    ~RecordWorkers();
    RecordWorkers(const RecordWorkers&) = delete;
    RecordWorkers& operator=(const RecordWorkers&) = delete;

    // Starts the process that forks the workers; false with *why when it cannot. Called before
    // the server starts any thread.
    bool Start(const WorkerLimits& limits, std::string* why);
    // Plays the record in a worker of its own; may be called from several threads at once.
    CheckedRecord Check(const std::vector<std::uint8_t>& bytes) const;
    // True while the process that forks them is there.
    bool Running() const;

  private:
    int control_ = -1;  // a packet socket to the process that forks the workers
    int pid_ = -1;
    WorkerLimits limits_;
};

}  // namespace board
