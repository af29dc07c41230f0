// A record played again: decoded with every field checked, held to the board's caps, then
// played with the same check as `brakka --verify`, in a process of its own.
#include "board/record_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// What a worker says when its soft CPU-time limit or its alarm ends it, made before it starts
// so that the signal handler only writes it.
int answerFd = -1;
std::string overTime;
std::string overWall;

extern "C" void OnCpuLimit(int) {
    if (write(answerFd, overTime.data(), overTime.size()) < 0) {
    }
    _exit(0);
}

extern "C" void OnAlarm(int) {
    if (write(answerFd, overWall.data(), overWall.size()) < 0) {
    }
    _exit(0);
}

// In a worker: the limits, the record read from fd to its end, the check, the verdict back on
// fd. Nothing here returns.
[[noreturn]] void RunWorker(int fd, const WorkerLimits& limits) {
    // The worker ends with the process that forked it, whatever ends that.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    answerFd = fd;
    overTime = ToJson(Refused("refused: the record takes more time to play than this board "
                              "allows"))
                   .dump();
    overWall = ToJson(Failed("the record's worker did not finish in time")).dump();
    signal(SIGXCPU, OnCpuLimit);
    signal(SIGALRM, OnAlarm);
    const rlimit cpu = {static_cast<rlim_t>(limits.cpuSeconds),
                        static_cast<rlim_t>(limits.cpuSeconds + 1)};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(static_cast<unsigned>((limits.wallMilliseconds + 999) / 1000));
    if (BRAKKA_BOARD_ADDRESS_LIMIT) {
        const auto most = static_cast<rlim_t>(AddressSpace() + limits.memoryBytes);
        const rlimit memory = {most, most};
        setrlimit(RLIMIT_AS, &memory);
    }
    CheckedRecord checked;
    try {
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
            if (bytes.size() > kBoardMaxBodyBytes) {
                _exit(1);  // the server never sends more
            }
        }
        checked = CheckRecord(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        checked = Refused("refused: the record needs more memory to play than this board allows");
    }
    const bool sent = WriteAll(fd, ToJson(checked).dump());
    _exit(sent ? 0 : 1);
}

// The process that forks the workers: one thread, nothing open but its control socket. Each
// packet on it brings the socket of one record; a worker is forked for it. It ends when the
// server closes the control socket or ends.
[[noreturn]] void RunSpawner(int control, pid_t server, const WorkerLimits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) {
        _exit(0);  // the server ended before the line above
    }
    // The workers are reaped by the kernel: nobody waits for them.
    struct sigaction reap = {};
    reap.sa_handler = SIG_IGN;
    reap.sa_flags = SA_NOCLDWAIT;
    sigaction(SIGCHLD, &reap, nullptr);
    // A Ctrl+C or a service's stop is the server's to act on: it finishes the records it has
    // taken, then closes the control socket, and this process and its workers end.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (control != 3) {
        dup2(control, 3);
        close(control);
        control = 3;
    }
    close_range(4, ~0u, 0);
    for (;;) {
        char byte = 0;
        iovec part = {&byte, 1};
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))];
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        const ssize_t got = recvmsg(control, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _exit(0);
        }
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        int record = -1;
        std::memcpy(&record, CMSG_DATA(header), sizeof record);
        if (fork() == 0) {
            close(control);
            RunWorker(record, limits);
        }
        close(record);
    }
}

bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t sent = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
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

RecordWorkers::~RecordWorkers() {
    if (control_ >= 0) {
        close(control_);  // the spawner's cue to end
        waitpid(pid_, nullptr, 0);
    }
}

bool RecordWorkers::Start(const WorkerLimits& limits, std::string* why) {
    limits_ = limits;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        *why = std::string("no socket for the record workers: ") + std::strerror(errno);
        return false;
    }
    const pid_t server = getpid();
    const pid_t spawner = fork();
    if (spawner < 0) {
        *why = std::string("the record workers cannot be started: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (spawner == 0) {
        close(ends[0]);
        RunSpawner(ends[1], server, limits);
    }
    close(ends[1]);
    control_ = ends[0];
    pid_ = spawner;
    return true;
}

bool RecordWorkers::Running() const {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

CheckedRecord RecordWorkers::Check(const std::vector<std::uint8_t>& bytes) const {
    int ends[2];
    if (control_ < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return Failed("no socket for the record's worker");
    }
    // The worker's end goes to the spawner, which forks the worker for it.
    char byte = 'r';
    iovec part = {&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &ends[1], sizeof(int));
    const bool handed = sendmsg(control_, &message, MSG_NOSIGNAL) == 1;
    close(ends[1]);
    const int fd = ends[0];
    if (!handed) {
        close(fd);
        return Failed("the record workers are gone");
    }
    // The worker reads the record to its end, then answers.
    if (!SendAll(fd, bytes.data(), bytes.size()) || shutdown(fd, SHUT_WR) != 0) {
        close(fd);
        return Failed("the record's worker did not take the record");
    }
    std::string answer;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(limits_.wallMilliseconds + 1000);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        pollfd wait = {fd, POLLIN, 0};
        const int ready = left <= 0 ? 0 : poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            close(fd);
            return Failed("the record's worker did not finish in time");
        }
        char chunk[4096];
        const ssize_t got = ready < 0 ? -1 : read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    if (answer.empty()) {
        return Failed("the record's worker ended without an answer");
    }
    return FromJson(answer);
}

}  // namespace board
