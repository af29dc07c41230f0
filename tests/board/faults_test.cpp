// The board's faults: killed in the middle of a stream of records, a disk that fills up, its
// record workers gone. An answered record is never lost, nothing is half there, and the server
// goes on or says what it needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/board/board_process.h"
#include "tests/board/records.h"
#include "tests/support/fixtures.h"

namespace {

using boardtest::BoardProcess;
using boardtest::Bytes;
using boardtest::HttpReply;
using Json = nlohmann::json;

// Every entry of the board, by id, reading page after page.
std::map<std::int64_t, Json> WholeBoard(int port) {
    std::map<std::int64_t, Json> entries;
    for (int offset = 0;; offset += 200) {
        const HttpReply reply =
            boardtest::Http(port, "GET", "/api/board?limit=200&offset=" + std::to_string(offset));
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json page = Json::parse(reply.body, nullptr, false);
        if (reply.status != 200 || page["entries"].empty()) {
            return entries;
        }
        for (const Json& entry : page["entries"]) {
            entries[entry["id"].get<std::int64_t>()] = entry;
        }
    }
}

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(BoardFaults, KilledAmidAStreamOfRecordsKeepsEveryAnsweredOneAndNoHalfOne) {
    fixtures::ScratchDir scratch;
    const std::string database = "sqlite:" + scratch.Path() + "/board.db";
    constexpr int kSenders = 4;
    constexpr int kEach = 60;
    // Rounds of their own: the golden round with another high score shown at its start.
    std::vector<std::vector<Bytes>> records(kSenders);
    std::set<std::string> sent;
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kEach; ++i) {
            records[s].push_back(boardtest::Variant("kill_then_crash", 10 * (s * kEach + i) + 20));
            sent.insert(Text(records[s].back()));
        }
    }

    auto server = std::make_unique<BoardProcess>(
        std::vector<std::string>{"--db", database, "--per-minute", "0", "--workers", "3"});
    ASSERT_NE(server->Port(), 0) << server->Output();
    const int port = server->Port();
    std::mutex mutex;
    std::map<std::int64_t, std::string> answered;  // id: the bytes that got a 201
    std::atomic<int> accepted{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (const Bytes& record : records[s]) {
                const HttpReply reply =
                    boardtest::Post(port, "/api/records?name=s" + std::to_string(s), record);
                if (reply.status == 0) {
                    return;  // the server is gone
                }
                if (reply.status == 201) {
                    const Json answer = Json::parse(reply.body);
                    std::lock_guard<std::mutex> lock(mutex);
                    answered[answer["id"].get<std::int64_t>()] = Text(record);
                    ++accepted;
                }
            }
        });
    }
    // Killed once a good part of the stream has been answered, while the rest is in flight.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(60000));
    while (accepted < kSenders * kEach / 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a poll, not a guess
    }
    server->Kill();
    for (std::thread& sender : senders) {
        sender.join();
    }
    ASSERT_GE(accepted, kSenders * kEach / 3) << "too few records were answered before the kill";
    ASSERT_LT(accepted, kSenders * kEach) << "the kill came after the whole stream";

    server = std::make_unique<BoardProcess>(std::vector<std::string>{"--db", database});
    ASSERT_NE(server->Port(), 0) << server->Output();
    const std::map<std::int64_t, Json> board = WholeBoard(server->Port());
    std::printf("%d of %d records answered 201 before the kill; %zu on the board after it\n",
                accepted.load(), kSenders * kEach, board.size());
    for (const auto& [id, bytes] : answered) {
        EXPECT_EQ(board.count(id), 1u) << "record " << id << " got 201 and is not on the board";
    }
    // Anything else there is a whole record that was sent: one whose answer the kill cut off.
    for (const auto& [id, entry] : board) {
        const HttpReply file =
            boardtest::Http(server->Port(), "GET", "/api/records/" + std::to_string(id));
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(sent.count(file.body), 1u) << "record " << id << " is not one that was sent";
        if (answered.count(id) != 0) {
            EXPECT_EQ(file.body, answered[id]) << "record " << id;
        }
        EXPECT_EQ(entry["score"], 10);
    }
    EXPECT_LE(board.size(), answered.size() + kSenders) << "more on the board than was in flight";
    // It goes on taking records.
    EXPECT_EQ(boardtest::Post(server->Port(), "/api/records?name=after",
                              boardtest::GoldenRecord("missile_crash"))
                  .status,
              201);
}

// A small file system of its own, as root can mount; unmounted when the test ends.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        mkdir(path.c_str(), 0700);
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") != 0) {
            why_ = std::string("cannot mount a small tmpfs to fill (mounting needs root): ") +
                   std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (why_.empty()) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    const std::string& NotMounted() const { return why_; }

    // Writes a file until the disk has no room left.
    void Fill() {
        std::FILE* file = std::fopen((path_ + "/filler").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::setvbuf(file, nullptr, _IONBF, 0);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
        }
        std::fclose(file);
    }
    void Free() { std::remove((path_ + "/filler").c_str()); }

  private:
    std::string path_;
    std::string why_;
};

TEST(BoardFaults, AFullDiskAnswersBusyAndTheBoardGoesOnWhenThereIsRoom) {
    fixtures::ScratchDir scratch;
    SmallDisk disk(scratch.Path() + "/disk");
    if (!disk.NotMounted().empty()) {
        GTEST_SKIP() << "not run: " << disk.NotMounted();
    }
    const std::string database = "sqlite:" + scratch.Path() + "/disk/board.db";
    auto server = std::make_unique<BoardProcess>(
        std::vector<std::string>{"--db", database, "--per-minute", "0"});
    ASSERT_NE(server->Port(), 0) << server->Output();
    const int port = server->Port();
    ASSERT_EQ(
        boardtest::Post(port, "/api/records?name=ann", boardtest::GoldenRecord("kill_then_crash"))
            .status,
        201);

    disk.Fill();
    const Bytes second = boardtest::GoldenRecord("past_three_minutes");
    const HttpReply full = boardtest::Post(port, "/api/records?name=bob", second);
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_EQ(Json::parse(full.body, nullptr, false)["error"],
              "the board cannot keep records now: try again later");
    EXPECT_GE(std::atoi(full.Header("retry-after").c_str()), 1);
    EXPECT_EQ(WholeBoard(port).size(), 1u);  // read as before, nothing half

    disk.Free();
    const HttpReply again = boardtest::Post(port, "/api/records?name=bob", second);
    EXPECT_EQ(again.status, 201) << again.body;
    EXPECT_EQ(WholeBoard(port).size(), 2u);

    // And both are there after a restart.
    server = std::make_unique<BoardProcess>(std::vector<std::string>{"--db", database});
    ASSERT_NE(server->Port(), 0) << server->Output();
    EXPECT_EQ(WholeBoard(server->Port()).size(), 2u);
}

TEST(BoardFaults, RecordWorkersGoneAnswerBusyAndHealthSaysSo) {
    fixtures::ScratchDir scratch;
    BoardProcess server({"--db", "sqlite:" + scratch.Path() + "/board.db"});
    ASSERT_NE(server.Port(), 0) << server.Output();
    const std::vector<pid_t> helpers = boardtest::ChildrenOf(server.Pid());
    ASSERT_EQ(helpers.size(), 1u);
    kill(helpers[0], SIGKILL);
    // Health notices once the helper is gone for good.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(10000));
    HttpReply health;
    for (;;) {
        health = boardtest::Http(server.Port(), "GET", "/health");
        if (health.status != 200 || std::chrono::steady_clock::now() > until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a poll, not a guess
    }
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(Json::parse(health.body, nullptr, false)["error"],
              "the board's record workers are gone: it needs a restart");
    const HttpReply sent = boardtest::Post(server.Port(), "/api/records?name=ann",
                                           boardtest::GoldenRecord("kill_then_crash"));
    EXPECT_EQ(sent.status, 503) << sent.body;
    EXPECT_EQ(boardtest::Http(server.Port(), "GET", "/api/board").status, 200);
}

}  // namespace
