// A record played again: decoded with every field checked, held to the board's caps, then
// played with the same check as `brakka --verify`, in a process of its own.
#include "board/record_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

#include "app/replay_round.h"
#include "app/verify_command.h"
#include "board/digest.h"
#include "save/replay_file.h"

// A sanitizer's shadow memory is terabytes of address space: no address-space limit fits it.
#if defined(__SANITIZE_ADDRESS__)
#define BRAKKA_BOARD_ADDRESS_LIMIT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAKKA_BOARD_ADDRESS_LIMIT 0
#endif
#endif
#ifndef BRAKKA_BOARD_ADDRESS_LIMIT
#define BRAKKA_BOARD_ADDRESS_LIMIT 1
#endif

namespace board {

namespace {

constexpr int kFramesPerMinute = 60 * 60;

CheckedRecord Refused(const std::string& message) {
    CheckedRecord checked;
    checked.outcome = CheckedRecord::Outcome::Refused;
    checked.message = message;
    return checked;
}

CheckedRecord Failed(const std::string& message) {
    CheckedRecord checked;
    checked.outcome = CheckedRecord::Outcome::Failed;
    checked.message = message;
    return checked;
}

// The same round whatever build it names: the build's name is not part of the play.
std::string RoundDigest(RoundReplay replay) {
    replay.build.clear();
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    return Sha256Hex(bytes.data(), bytes.size());
}

nlohmann::json ToJson(const CheckedRecord& checked) {
    return {{"outcome", static_cast<int>(checked.outcome)},
            {"message", checked.message},
            {"rules", checked.rules},
            {"score", checked.score},
            {"frames", checked.frames},
            {"playedOn", checked.playedOn},
            {"roundDigest", checked.roundDigest}};
}

CheckedRecord FromJson(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Failed("the record's worker answered nothing readable");
    }
    CheckedRecord checked;
    const int outcome = json.value("outcome", static_cast<int>(CheckedRecord::Outcome::Failed));
    checked.outcome = outcome == 0   ? CheckedRecord::Outcome::Proved
                      : outcome == 1 ? CheckedRecord::Outcome::Refused
                                     : CheckedRecord::Outcome::Failed;
    checked.message = json.value("message", std::string());
    checked.rules = json.value("rules", 0u);
    checked.score = json.value("score", 0);
    checked.frames = json.value("frames", std::int64_t{0});
    checked.playedOn = json.value("playedOn", std::string());
    checked.roundDigest = json.value("roundDigest", std::string());
    return checked;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The address space this process holds now, from /proc.
std::size_t AddressSpace() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In the forked worker: the limits, the check, the verdict on fd, and out. Nothing here returns.
[[noreturn]] void RunWorker(const std::vector<std::uint8_t>& bytes, const WorkerLimits& limits,
                            int fd) {
    // The worker ends with the server, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit cpu = {static_cast<rlim_t>(limits.cpuSeconds),
                        static_cast<rlim_t>(limits.cpuSeconds + 1)};
    setrlimit(RLIMIT_CPU, &cpu);
    if (BRAKKA_BOARD_ADDRESS_LIMIT) {
        const auto most = static_cast<rlim_t>(AddressSpace() + limits.memoryBytes);
        const rlimit memory = {most, most};
        setrlimit(RLIMIT_AS, &memory);
    }
    CheckedRecord checked;
    try {
        checked = CheckRecord(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        checked = Refused("the record needs more memory to play than this board allows");
    }
    const bool sent = WriteAll(fd, ToJson(checked).dump());
    _exit(sent ? 0 : 1);
}

}  // namespace

CheckedRecord CheckRecord(const std::uint8_t* bytes, std::size_t size) {
    RoundReplay replay;
    std::string why;
    if (!DecodeReplay(bytes, size, &replay, &why)) {
        return Refused(RefusedLine(why));
    }
    if (replay.frames > kBoardMaxFrames) {
        return Refused("refused: the round is " + std::to_string(replay.frames) +
                       " frames long; this board takes rounds of up to " +
                       std::to_string(kBoardMaxFrames) + " frames (" +
                       std::to_string(kBoardMaxFrames / kFramesPerMinute) + " minutes)");
    }
    if (replay.start.randomDraws > kBoardMaxDraws) {
        return Refused("refused: the round starts after " +
                       std::to_string(replay.start.randomDraws) +
                       " random draws; this board takes rounds that start within " +
                       std::to_string(kBoardMaxDraws));
    }
    const ReplayVerdict verdict = VerifyReplay(replay);
    if (!verdict.proved) {
        return Refused(NotProvedLine(verdict));
    }
    CheckedRecord checked;
    checked.outcome = CheckedRecord::Outcome::Proved;
    checked.rules = replay.rules;
    checked.score = verdict.earned;
    checked.frames = verdict.frames;
    checked.playedOn = replay.build;
    checked.roundDigest = RoundDigest(replay);
    return checked;
}

CheckedRecord CheckRecordInWorker(const std::vector<std::uint8_t>& bytes,
                                  const WorkerLimits& limits) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return Failed("no pipe for the record's worker");
    }
    const pid_t worker = fork();
    if (worker < 0) {
        close(ends[0]);
        close(ends[1]);
        return Failed("the record's worker cannot be started");
    }
    if (worker == 0) {
        close(ends[0]);
        RunWorker(bytes, limits, ends[1]);
    }
    close(ends[1]);

    std::string answer;
    bool late = false;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd wait = {ends[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        char chunk[4096];
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (late) {
        kill(worker, SIGKILL);
    }
    int status = 0;
    while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) {
        return Failed("the record's worker did not finish in time");
    }
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
        return Refused("refused: the record takes more time to play than this board allows");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Failed("the record's worker failed");
    }
    return FromJson(answer);
}

}  // namespace board
