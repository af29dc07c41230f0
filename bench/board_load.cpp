// The load of bench/board.sh on a board server on this machine's loopback, bounded in count and
// time, and a board filled through the store for it:
//   brakka_board_load send PORT CLIENTS FILE...        each record file sent once, by CLIENTS
//   brakka_board_load read PORT CLIENTS SECONDS PATH   GET PATH over and over for SECONDS
//   brakka_board_load fill DB RULES COUNT FILE         COUNT entries of FILE's bytes on a board
//   brakka_board_load start IN OUT DRAWS               IN's round begun DRAWS draws after its
//                                                      seed, a record the board must fast-forward
// send and read print key=value lines: the counts by HTTP status, the seconds, the rate and the
// time of an answer (median, 99th percentile, worst) in milliseconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"
#include "save/replay_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// No answer within this long counts as status 0, and the client goes on.
constexpr int kAnswerSeconds = 60;
// A read run stops at this many reads whatever the time.
constexpr long kMostReads = 2000000;

// A file that cannot be opened comes back as an empty vector, with no error of its own: Send then
// posts an empty body, and Start hands DecodeReplay zero bytes.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One request on a connection of its own to 127.0.0.1:port; the answer's status, 0 when none.
int Request(int port, const std::string& head, const std::vector<char>& body) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    // The limits hold for each send or recv call, not for the whole exchange. On Linux the send
    // limit bounds connect as well.
    timeval timeout{kAnswerSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = head;
        request.append(body.begin(), body.end());
        std::size_t sent = 0;
        while (sent < request.size()) {
            // send may take only part of the request, so the loop goes on from what was accepted.
            // MSG_NOSIGNAL turns a connection closed by the server into an error here; the SIGPIPE
            // raised otherwise would end the whole run.
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                // A failed send stops only the sending. The answer is still read below, since a
                // server may reply before it has taken the whole body.
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        std::string answer;
        char buffer[8192];
        ssize_t n = 0;
        // Reads until the server closes the connection, an error or the time limit. Both callers
        // therefore send "Connection: close"; a connection kept open would hold each request until
        // the limit.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        // The status starts after these nine characters and atoi stops at the first non-digit, so
        // "HTTP/1.1 201 Created" gives 201. An empty or shorter answer compares unequal and leaves
        // 0.
        if (answer.compare(0, 9, "HTTP/1.1 ") == 0 || answer.compare(0, 9, "HTTP/1.0 ") == 0) {
            status = std::atoi(answer.c_str() + 9);
        }
    }
    close(fd);
    return status;
}

// The results of one run, shared by its client threads. Add takes the mutex; Print does not, so it
// may run only once the threads are joined.
struct Tally {
    std::mutex mutex;
    std::map<int, long> statuses;
    std::vector<double> milliseconds;

    void Add(int status, Clock::time_point start) {
        // Taken before the lock, so that waiting for other clients does not lengthen the measured
        // time.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard<std::mutex> lock(mutex);
        ++statuses[status];
        milliseconds.push_back(ms);
    }

    void Print(double seconds, int rateStatus) {
        std::sort(milliseconds.begin(), milliseconds.end());
        // Nearest rank in the sorted times: adding 0.999999 before the cut rounds up. For five
        // times the median is 2.5 + 0.999999, cut to rank 3, index 2. The clamp to 1..size keeps
        // the index inside the vector.
        const auto at = [&](double share) {
            if (milliseconds.empty()) {
                return 0.0;
            }
            const auto rank = static_cast<std::size_t>(
                share * static_cast<double>(milliseconds.size()) + 0.999999);
            return milliseconds[std::min(milliseconds.size(), std::max<std::size_t>(rank, 1)) - 1];
        };
        for (const auto& [status, count] : statuses) {
            std::printf("status_%d=%ld\n", status, count);
        }
        std::printf("seconds=%.3f\n", seconds);
        // Only answers with rateStatus count towards the rate. The lookup adds a zero entry when
        // that status never came, so it has to follow the loop that prints the statuses.
        std::printf("rate=%.1f\n",
                    seconds > 0 ? static_cast<double>(statuses[rateStatus]) / seconds : 0.0);
        std::printf("ms_median=%.2f\nms_p99=%.2f\nms_worst=%.2f\n", at(0.5), at(0.99),
                    milliseconds.empty() ? 0.0 : milliseconds.back());
    }
};

int Send(int port, int clients, const std::vector<std::string>& files) {
    // All files are read before the clock starts, which keeps disk time out of the figures.
    std::vector<std::vector<char>> records;
    for (const std::string& file : files) {
        records.push_back(ReadFile(file));
    }
    Tally tally;
    std::atomic<std::size_t> next{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            // The shared counter gives each index to exactly one thread. A client that finds no
            // index left ends, so clients beyond the number of files send nothing.
            for (std::size_t i = next++; i < records.size(); i = next++) {
                const std::string head = "POST /api/records?name=B" + std::to_string(i) +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Content-Type: application/octet-stream\r\n"
                                         "Content-Length: " +
                                         std::to_string(records[i].size()) +
                                         "\r\nConnection: close\r\n\r\n";
                const Clock::time_point sent = Clock::now();
                tally.Add(Request(port, head, records[i]), sent);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The rate counts 201 answers alone. The return value is 0 whatever the statuses were, so a
    // caller must read the printed lines to see refusals.
    tally.Print(std::chrono::duration<double>(Clock::now() - start).count(), 201);
    return 0;
}

// Each client sends its next GET only after the last one has ended, so CLIENTS is also the most
// requests in flight at once.
int Read(int port, int clients, double seconds, const std::string& path) {
    Tally tally;
    std::atomic<long> reads{0};
    const Clock::time_point start = Clock::now();
    // A count of seconds in double does not convert implicitly to the clock's own ticks, hence the
    // cast.
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const std::string head =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            // The time is tested only between requests. One begun just before the end is still
            // finished and counted, so the printed seconds can exceed those asked for, and the
            // rate divides by the real time.
            while (Clock::now() < end && reads++ < kMostReads) {
                const Clock::time_point sent = Clock::now();
                tally.Add(Request(port, head, {}), sent);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    tally.Print(std::chrono::duration<double>(Clock::now() - start).count(), 200);
    return 0;
}

// Inserts straight into the store, with no server involved. The first failure ends the fill, and
// nothing here takes back the entries already inserted.
int Fill(const std::string& url, std::uint32_t rules, long count, const std::string& file) {
    std::string why;
    auto store = board::OpenStore(url, &why);
    if (store == nullptr) {
        std::fprintf(stderr, "brakka_board_load: %s\n", why.c_str());
        return 1;
    }
    const std::vector<char> bytes = ReadFile(file);
    for (long i = 0; i < count; ++i) {
        board::NewRecord record;
        record.name = "F" + std::to_string(i);
        record.rules = rules;
        // Scores run 0, 10, up to 4990 and then repeat: entries 0 and 500 both get 0. A count
        // above 500 therefore puts ties on the board.
        record.score = static_cast<std::int32_t>(10 * (i % 500));
        record.frames = 10800;
        record.playedOn = "bench";
        // Differs for every entry of one fill; a second fill produces the same texts again.
        record.roundDigest = "bench fill " + std::to_string(i);
        record.tokenHash = "bench";
        record.submitted = 1800000000 + i;
        record.bytes.assign(bytes.begin(), bytes.end());
        std::int64_t id = 0;
        std::int64_t rank = 0;
        const board::StoreResult result = store->Insert(record, &id, &rank);
        if (!result.ok()) {
            std::fprintf(stderr, "brakka_board_load: entry %ld: %s\n", i, result.message.c_str());
            return 1;
        }
    }
    return 0;
}

int Start(const std::string& in, const std::string& out, std::uint64_t draws) {
    const std::vector<char> bytes = ReadFile(in);
    RoundReplay replay;
    std::string why;
    // A record that does not decode returns before OUT is opened, so an existing file there is not
    // truncated.
    if (!DecodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &replay,
                      &why)) {
        std::fprintf(stderr, "brakka_board_load: %s: %s\n", in.c_str(), why.c_str());
        return 1;
    }
    // Only the draw count changes; the rest of the decoded replay is encoded again as it was read.
    replay.start.randomDraws = draws;
    const std::vector<std::uint8_t> encoded = EncodeReplay(replay);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
    return file ? 0 : 1;
}

// Returns 2, which tells a wrong command line from the 1 of a run that failed.
int Usage() {
    std::fprintf(stderr,
                 "usage: brakka_board_load send PORT CLIENTS FILE...\n"
                 "       brakka_board_load read PORT CLIENTS SECONDS PATH\n"
                 "       brakka_board_load fill DB RULES COUNT FILE\n"
                 "       brakka_board_load start IN OUT DRAWS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Four arguments mean at least one file. atoi gives 0 for text that is no number, and max then
    // still runs one client.
    if (args.size() >= 4 && args[0] == "send") {
        return Send(std::atoi(args[1].c_str()), std::max(1, std::atoi(args[2].c_str())),
                    std::vector<std::string>(args.begin() + 3, args.end()));
    }
    if (args.size() == 5 && args[0] == "read") {
        // Seconds are capped at 600, so 900 runs for 600; zero or text that is no number makes no
        // request.
        return Read(std::atoi(args[1].c_str()), std::max(1, std::atoi(args[2].c_str())),
                    std::min(600.0, std::atof(args[3].c_str())), args[4]);
    }
    if (args.size() == 5 && args[0] == "fill") {
        // Base 0 reads the prefix: "0x10" is 16 and "010" is 8. DRAWS below is read the same way.
        return Fill(args[1], static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), nullptr, 0)),
                    std::atol(args[3].c_str()), args[4]);
    }
    if (args.size() == 4 && args[0] == "start") {
        return Start(args[1], args[2], std::strtoull(args[3].c_str(), nullptr, 0));
    }
    return Usage();
}
