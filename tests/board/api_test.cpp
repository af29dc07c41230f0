// The board's API as a sender and a reader see it, through a real brakka-board on loopback:
// golden records ranked with the scores they earn, forged and damaged ones refused with the
// words --verify says, names, duplicates, limits, hiding, and the site beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "board/record_check.h"
#include "tests/board/board_process.h"
#include "tests/board/records.h"
#include "tests/support/fixtures.h"

namespace {

using boardtest::BoardProcess;
using boardtest::Bytes;
using boardtest::HttpReply;
using Json = nlohmann::json;

// Eight hex digits with leading zeros, and one more place for the closing null. The board writes
// the rules in this form in its answers.
std::string RulesText() {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", RulesIdentity());
    return text;
}

// The false turns off exceptions while parsing: a body that is not JSON becomes a discarded value
// here, and the checks on its fields are what fail.
Json Parsed(const HttpReply& reply) {
    return Json::parse(reply.body, nullptr, false);
}

// Each test gets a folder, a database and a server process of its own. Start comes first in a
// test, since Port and all that sends through it need the server.
class BoardApi : public testing::Test {
  protected:
    void Start(std::vector<std::string> args = {}) {
        // The database goes in front, so a test's own options follow it on the command line.
        args.insert(args.begin(), {"--db", Database()});
        server_ = std::make_unique<BoardProcess>(args);
        // Port 0 means the server did not come up; its output is then the message. The assertion
        // leaves Start only, not the test that called it.
        ASSERT_NE(server_->Port(), 0) << server_->Output();
    }
    std::string Database() const { return "sqlite:" + scratch_.Path() + "/board.db"; }
    int Port() const { return server_->Port(); }

    // The name is put into the address as it stands, so callers write it already encoded, with %20
    // for a space.
    HttpReply Send(const Bytes& bytes, const std::string& name = "ann") {
        return boardtest::Post(Port(), "/api/records?name=" + name, bytes);
    }
    // Sends and expects 201; the answer.
    Json Accepted(const Bytes& bytes, const std::string& name = "ann") {
        const HttpReply reply = Send(bytes, name);
        // A refusal is reported with the board's own words, and the test then goes on with
        // whatever came back.
        EXPECT_EQ(reply.status, 201) << reply.body;
        return Parsed(reply);
    }
    // Gives the answer unparsed, so that two readings can be compared to the last byte: order, ids
    // and times included.
    std::string BoardText(const std::string& query = "") {
        const HttpReply reply = boardtest::Http(Port(), "GET", "/api/board" + query);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.body;
    }
    // The board as "NAME SCORE" lines, best first.
    std::vector<std::string> Board(const std::string& query = "") {
        const Json board = Json::parse(BoardText(query));
        std::vector<std::string> lines;
        for (const Json& entry : board["entries"]) {
            lines.push_back(entry["name"].get<std::string>() + " " +
                            std::to_string(entry["score"].get<int>()));
        }
        return lines;
    }

    // Declared before the server, so it is destroyed after it: the process is gone before the
    // folder with its database is removed.
    fixtures::ScratchDir scratch_;
    std::unique_ptr<BoardProcess> server_;
};

TEST_F(BoardApi, GoldenRecordsGoOnTheBoardWithTheScoresTheyEarn) {
    Start();
    const HttpReply health = boardtest::Http(Port(), "GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(Parsed(health)["status"], "up");

    struct Golden {
        const char* name;
        int score;
        int frames;
        int rank;  // when sent in this order
    };
    // Sent from the lowest score to the highest, so each record takes rank 1 at the moment it
    // arrives.
    const Golden golden[] = {
        {"kill_then_crash", 10, 482, 1},
        {"missile_crash", 40, 1364, 1},
        {"past_three_minutes", 450, 11005, 1},
    };
    std::map<std::string, Json> answers;
    for (const Golden& record : golden) {
        // All three go under one name and all three stay: a name may hold several places on the
        // board.
        const Json answer = Accepted(boardtest::GoldenRecord(record.name), "ace");
        EXPECT_EQ(answer["score"], record.score) << record.name;
        EXPECT_EQ(answer["frames"], record.frames) << record.name;
        EXPECT_EQ(answer["rank"], record.rank) << record.name;
        EXPECT_EQ(answer["rules"], RulesText());
        EXPECT_EQ(answer["token"].get<std::string>().size(), 64u);
        answers[record.name] = answer;
    }
    EXPECT_NE(answers["kill_then_crash"]["token"], answers["missile_crash"]["token"]);

    // The scores are 450, 40 and 10. Skipping one and taking two leaves 40 and 10, and the first
    // of these keeps rank 2, because ranks count from the top of the board and not of the page.
    const Json board = Json::parse(BoardText("?limit=2&offset=1"));
    EXPECT_EQ(board["rules"], RulesText());
    ASSERT_EQ(board["entries"].size(), 2u);
    const Json& second = board["entries"][0];
    EXPECT_EQ(second["rank"], 2);
    EXPECT_EQ(second["id"], answers["missile_crash"]["id"]);
    EXPECT_EQ(second["name"], "ace");
    EXPECT_EQ(second["score"], 40);
    EXPECT_EQ(second["frames"], 1364);
    EXPECT_EQ(second["playedOn"], "1.0.0 linux");
    EXPECT_TRUE(std::regex_match(second["submitted"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << second["submitted"];
    EXPECT_EQ(board["entries"][1]["score"], 10);
    // Another rules' board is there to read, and empty.
    EXPECT_EQ(BoardText("?rules=12345678"), R"({"rules":"12345678","entries":[]})");

    // The record's own bytes, as its own file type.
    const std::string id = std::to_string(answers["past_three_minutes"]["id"].get<int>());
    const HttpReply file = boardtest::Http(Port(), "GET", "/api/records/" + id);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.Header("content-type"), "application/x-brakka-vornathrix-replay");
    const Bytes golden3 = boardtest::GoldenRecord("past_three_minutes");
    // Built from both ends of the bytes, so zero bytes inside the record are compared too.
    EXPECT_EQ(file.body, std::string(golden3.begin(), golden3.end()));

    // Withdrawn with its token only.
    const std::string token = answers["past_three_minutes"]["token"];
    const std::string other = answers["kill_then_crash"]["token"];
    // The attempts that must fail come before the one that succeeds, while the record is still
    // there: no token gives 401, another record's valid token 403.
    EXPECT_EQ(boardtest::Http(Port(), "DELETE", "/api/records/" + id).status, 401);
    EXPECT_EQ(boardtest::Http(Port(), "DELETE", "/api/records/" + id, "",
                              {"Authorization: Bearer " + other})
                  .status,
              403);
    const HttpReply withdrawn = boardtest::Http(Port(), "DELETE", "/api/records/" + id, "",
                                                {"Authorization: Bearer " + token});
    EXPECT_EQ(withdrawn.status, 200) << withdrawn.body;
    EXPECT_EQ(Board(), (std::vector<std::string>{"ace 40", "ace 10"}));
    // After the withdrawal the file is gone as well, and the right token finds nothing more to
    // remove.
    EXPECT_EQ(boardtest::Http(Port(), "GET", "/api/records/" + id).status, 404);
    EXPECT_EQ(boardtest::Http(Port(), "DELETE", "/api/records/" + id, "",
                              {"Authorization: Bearer " + token})
                  .status,
              404);
}

// A record of the golden round with one field changed and its check sum mended.
Bytes Forged(const std::function<void(RoundReplay*)>& change) {
    // Starts from a record the board accepts, so the one change made is the only reason for a
    // refusal.
    RoundReplay replay = boardtest::Decoded(boardtest::GoldenRecord("missile_crash"));
    change(&replay);
    // Because the sum fits the changed fields, the record is judged by its contents and not turned
    // away as damaged.
    return EncodeReplay(replay);
}

// The size must be below the golden record's own, since resize would fill a longer one with zeros.
Bytes Cut(std::size_t size) {
    Bytes bytes = boardtest::GoldenRecord("missile_crash");
    bytes.resize(size);
    return bytes;
}

TEST_F(BoardApi, ForgedAndDamagedRecordsAreRefusedWithTheWordsVerifySays) {
    // With 0 there is no limit by the minute; otherwise the 23 records sent here from one address
    // could be answered with 429 in place of the reason looked for.
    Start({"--per-minute", "0"});
    // One good entry goes on first, so the comparisons below would show an entry lost or changed,
    // and not only one added.
    Accepted(boardtest::GoldenRecord("kill_then_crash"));
    const std::string before = BoardText();

    const Bytes golden = boardtest::GoldenRecord("missile_crash");
    struct Case {
        std::string what;
        Bytes bytes;
        int status;
        std::string error;  // empty: what --verify says of the same bytes
    };
    Bytes damaged = golden;
    // One bit is turned and the sum is left alone, so this case is about the sum; the foreign
    // record below gets a fitting sum and is about its rules.
    damaged[golden.size() / 2] ^= 0x10;
    Bytes foreign = golden;
    foreign[5] ^= 0x01;  // the rules' identity
    // Three cases carry their own words because they meet limits of the board itself. The two
    // built around the frame limit also rebuild the input and the checks to fit the new length, so
    // that the length is what counts: 108000 + 60 gives the 108060 in the message. The draws go to
    // 2^28 against a limit of 2^26.
    std::vector<Case> cases = {
        {"the claimed score raised", Forged([](RoundReplay* r) { r->claimedScore += 10; }), 422,
         ""},
        {"the input changed",
         Forged([](RoundReplay* r) { r->runs[r->runs.size() / 2].bits ^= 0x10; }), 422, ""},
        {"a check of the play changed", Forged([](RoundReplay* r) { r->checks[5] ^= 1; }), 422, ""},
        {"another rules' record", boardtest::Resealed(foreign), 422, ""},
        {"a byte damaged, its sum left", damaged, 422, ""},
        {"empty", {}, 422, ""},
        {"ten million frames", Forged([](RoundReplay* r) { r->frames = 10000000; }), 422, ""},
        {"past the board's frames, within the format's", Forged([](RoundReplay* r) {
             r->frames = board::kBoardMaxFrames + 60;
             r->runs = {HeldInput{r->frames, 0}};
             r->checks.assign(static_cast<std::size_t>(r->frames / kFramesPerCheck), 0);
         }),
         422,
         "refused: the round is 108060 frames long; this board takes rounds of up to 108000 "
         "frames (30 minutes)"},
        {"2^28 random draws", Forged([](RoundReplay* r) { r->start.randomDraws = 1u << 28; }), 422,
         "refused: the round starts after 268435456 random draws; this board takes rounds that "
         "start within 67108864"},
        // The largest a record at the caps can be: played, and refused by its play alone.
        {"at the caps, a change of input every frame", Forged([](RoundReplay* r) {
             r->frames = board::kBoardMaxFrames;
             r->runs.clear();
             for (std::int64_t frame = 0; frame < r->frames; ++frame) {
                 r->runs.push_back(HeldInput{1, frame % 2 == 0 ? 0x4u : 0x0u});
             }
             r->checks.assign(static_cast<std::size_t>(r->frames / kFramesPerCheck), 0);
             r->start.randomDraws = board::kBoardMaxDraws;
         }),
         422, ""},
        {"10 MB", Bytes(10u << 20, 'B'), 413,
         "the record is larger than this board takes: at most 262144 bytes"},
    };
    // Cut within each part: the file's mark, its heading, its fields, its input, its checks.
    for (std::size_t size : {1u, 3u, 4u, 8u, 9u, 12u, 13u, 20u, 40u, 100u, 146u}) {
        cases.push_back({"cut to " + std::to_string(size) + " bytes", Cut(size), 422, ""});
    }
    for (const Case& c : cases) {
        // The expected words are taken from --verify on the same bytes, so the board and the
        // command line cannot come to differ without this test failing.
        const std::string expected = c.error.empty() ? boardtest::VerifyLine(c.bytes) : c.error;
        if (c.error.empty()) {
            // rfind from position 0 asks whether the line begins with the words. It keeps the test
            // honest: if --verify accepted the bytes, its line would be no reason for a refusal.
            EXPECT_TRUE(expected.rfind("refused: ", 0) == 0 ||
                        expected.rfind("not proved: ", 0) == 0)
                << c.what << ": --verify says " << expected;
        }
        const HttpReply reply = Send(c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_EQ(Parsed(reply)["error"], expected) << c.what;
        // Checked after each case, so a refused record that still left a trace is found with the
        // case that did it.
        EXPECT_EQ(BoardText(), before) << c.what;
    }
}

TEST_F(BoardApi, NamesAreWhatACabinetTakes) {
    Start({"--per-minute", "0"});
    const std::string characters = "a name has only letters, digits, spaces, '-', '_' and '.'";
    const struct {
        const char* what;
        // Each text follows directly on "name" in the address. "-missing=ace" therefore makes a
        // parameter called name-missing, and the request has no name at all.
        std::string query;  // after "name", as sent
        std::string error;
    } refused[] = {
        {"markup", "=%3Cb%3Eace%3C%2Fb%3E", characters},
        {"a script", "=%3Cscript%3E", characters},
        {"a control character", "=ac%01e", characters},
        {"a line break", "=ac%0Ae", characters},
        {"a letter outside ASCII", "=%C3%A9ric", characters},
        {"13 characters", "=abcdefghijklm",
         "the name is 13 characters long; a name has at most 12"},
        {"empty", "=", "a name is needed: 1 to 12 letters, digits, spaces, '-', '_' or '.'"},
        {"none", "-missing=ace",
         "a name is needed: 1 to 12 letters, digits, spaces, '-', '_' or '.'"},
    };
    // One good record serves all the cases, so only the name can be the reason for a refusal. It
    // is accepted at the end, which also shows that the refused attempts did not leave it behind
    // as a duplicate.
    const Bytes record = boardtest::GoldenRecord("kill_then_crash");
    for (const auto& name : refused) {
        const HttpReply reply = boardtest::Post(Port(), "/api/records?name" + name.query, record);
        EXPECT_EQ(reply.status, 422) << name.what;
        EXPECT_EQ(Parsed(reply)["error"], name.error) << name.what;
        EXPECT_EQ(Board(), std::vector<std::string>{}) << name.what;
    }
    Accepted(record, "A-z_0.9%20Bee");  // 12, every kind of character a name may have
    EXPECT_EQ(Board(), std::vector<std::string>{"A-z_0.9 Bee 10"});
}

TEST_F(BoardApi, TheSameRoundGoesOnOnceWhateverBuildItNames) {
    Start();
    Accepted(boardtest::GoldenRecord("missile_crash"));
    RoundReplay again = boardtest::Decoded(boardtest::GoldenRecord("missile_crash"));
    // The build is the only field changed, and the sender's name differs too. The 409 shows that
    // neither makes it another round.
    again.build = "1.0.0 web";
    const HttpReply reply = Send(EncodeReplay(again), "bob");
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(Parsed(reply)["error"], "the same round is on the board already");
    // The entry keeps the name it was first sent under.
    EXPECT_EQ(Board(), std::vector<std::string>{"ann 40"});
    // Another round is another entry, ranked after the earlier of the equal scores.
    EXPECT_EQ(Accepted(boardtest::Variant("missile_crash", 990), "bob")["rank"], 2);
    EXPECT_EQ(Board(), (std::vector<std::string>{"ann 40", "bob 40"}));
}

TEST_F(BoardApi, OneAddressSendsSoManyAMinute) {
    Start({"--per-minute", "3"});
    EXPECT_EQ(Send({}).status, 422);  // a refused record counts: it cost a check
    Accepted(boardtest::GoldenRecord("kill_then_crash"));
    Accepted(boardtest::GoldenRecord("missile_crash"));
    // The fourth record within the minute. It would be accepted otherwise, so the count alone is
    // what turns it away.
    const HttpReply reply = Send(boardtest::GoldenRecord("past_three_minutes"));
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(Parsed(reply)["error"], "too many records from one address: at most 3 a minute");
    // atoi gives 0 for a header that is missing or no number, so this asks for a real waiting time
    // of a second or more.
    EXPECT_GE(std::atoi(reply.Header("retry-after").c_str()), 1);
    EXPECT_EQ(Board().size(), 2u);
    // Reading is never limited.
    EXPECT_EQ(boardtest::Http(Port(), "GET", "/health").status, 200);
}

// True once the process is stopped; false when it ended first (a worker that had answered).
bool Stopped(pid_t pid) {
    // kill returns before the process has really stopped, so its state is read again and again
    // until it shows, or until the time, scaled for slow machines, is up.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(5000));
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The line reads "123 (name) T ...". The name may itself contain spaces and brackets, so
        // the state is looked for two places after the last closing bracket.
        const std::size_t name = text.rfind(')');
        // A process that is gone has no file to read, and the text is empty.
        if (name == std::string::npos || name + 2 >= text.size()) {
            return false;
        }
        const char state = text[name + 2];
        // T is stopped by a signal, t is stopped by a tracer.
        if (state == 'T' || state == 't') {
            return true;
        }
        // Z has ended but not been waited for, X is dead: neither can be holding a record any
        // more.
        if (state == 'Z' || state == 'X') {
            return false;
        }
    }
    return false;
}

TEST_F(BoardApi, AFullQueueAnswersBusyWithWhenToTryAgain) {
    // With one worker and no room to wait, a second record that arrives while the first is being
    // checked has to be turned away.
    Start({"--workers", "1", "--queue", "0", "--per-minute", "0"});
    // A record that keeps the one worker busy a while: a round that starts at the last random
    // draw the board takes, played until it parts from its input.
    const Bytes slow = Forged([](RoundReplay* r) { r->start.randomDraws = board::kBoardMaxDraws; });
    // The process id of the stopped worker; 0 as long as none has been caught.
    pid_t held = 0;
    std::thread first;
    HttpReply firstReply;
    // Atomic because the sending thread sets it while this one reads it. The reply itself is plain
    // and is read only after join.
    std::atomic<bool> firstAnswered{false};
    // Its worker is caught and stopped while it plays; one that finished first is sent again.
    for (int attempt = 0; attempt < 50 && held == 0; ++attempt) {
        firstAnswered = false;
        // Sent from a second thread, because the answer comes only when the worker is done and the
        // worker has to be caught before that.
        first = std::thread([&] {
            firstReply = Send(slow);
            firstAnswered = true;
        });
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(fixtures::ScaledMilliseconds(10000));
        while (held == 0 && std::chrono::steady_clock::now() < until) {
            for (pid_t child : server_->RecordWorkers()) {
                // A worker can end between being listed and being signalled. Only one that took
                // the signal and is then seen stopped counts as held.
                if (kill(child, SIGSTOP) == 0 && Stopped(child)) {
                    held = child;
                }
            }
            // The answer came before a worker was caught, so there is nothing left to wait for in
            // this attempt.
            if (firstAnswered) {
                break;
            }
        }
        if (held == 0) {
            // The thread must be joined before the next attempt assigns a new one to it: assigning
            // over a running std::thread ends the program.
            first.join();
            firstReply = HttpReply();
        }
    }
    // Leaving here is possible without a thread still running, since each attempt that caught
    // nothing has joined its own.
    ASSERT_NE(held, 0) << "no record worker was caught while it played";
    // The worker stands still and cannot finish, so the busy answer does not depend on how fast
    // the machine is.
    const HttpReply busy = Send(boardtest::GoldenRecord("kill_then_crash"), "bob");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(Parsed(busy)["error"], "the board is busy: try again in a moment");
    EXPECT_GE(std::atoi(busy.Header("retry-after").c_str()), 1);
    EXPECT_EQ(boardtest::Http(Port(), "GET", "/api/board").status, 200);  // reads go on
    // The worker has to go on before the join, which would otherwise wait for an answer that
    // cannot come.
    kill(held, SIGCONT);
    first.join();
    // Being stopped for a while did not change the outcome: the altered start makes the play part
    // from the record, and it is refused for that.
    EXPECT_EQ(firstReply.status, 422) << firstReply.body;
    // The worker is free again.
    Accepted(boardtest::GoldenRecord("kill_then_crash"), "bob");
}

TEST_F(BoardApi, HideTakesAnEntryOffWhileTheServerRuns) {
    Start();
    const int first = Accepted(boardtest::GoldenRecord("missile_crash"))["id"];
    Accepted(boardtest::GoldenRecord("kill_then_crash"), "bob");
    // One pattern serves both commands, with %s standing for hide and then unhide. The error
    // stream is joined to the output, so a complaint would show up in the comparison.
    const std::string command = boardtest::BoardProgram() + " %s " + std::to_string(first) +
                                " --db " + Database() + " 2>&1";
    char hide[512];
    std::snprintf(hide, sizeof hide, command.c_str(), "hide");
    EXPECT_EQ(fixtures::CommandOutput(hide),
              "record " + std::to_string(first) + " hidden: off the board\n");
    // The command is a process of its own and works on the database; the running server shows the
    // change without a restart.
    EXPECT_EQ(Board(), std::vector<std::string>{"bob 10"});
    // The record's file is withheld too, not only its line on the board.
    EXPECT_EQ(boardtest::Http(Port(), "GET", "/api/records/" + std::to_string(first)).status, 404);
    char unhide[512];
    std::snprintf(unhide, sizeof unhide, command.c_str(), "unhide");
    EXPECT_EQ(fixtures::CommandOutput(unhide),
              "record " + std::to_string(first) + " back on the board\n");
    // The entry comes back in its old place with its name and score, so hiding removes nothing for
    // good.
    EXPECT_EQ(Board(), (std::vector<std::string>{"ann 40", "bob 10"}));
}

TEST_F(BoardApi, TheSiteIsServedFromItsFolderOnly) {
    // The working directory is the scratch folder, so these short paths and scratch_.Path() lead
    // to the same place.
    mkdir("site", 0755);
    mkdir("site/app", 0755);
    fixtures::WriteBytes("site/index.html", {'<', 'p', '>'});
    fixtures::WriteBytes("site/app/game.js", {'1', ';'});
    fixtures::WriteBytes("site/.hidden", {'h'});
    // Lies beside the site's folder, where only a path that climbs out or a link could reach it.
    fixtures::WriteBytes("secret.txt", {'s'});
    // The link is inside the site but its target is outside, so looking at the path's text alone
    // would not be enough to refuse it.
    ASSERT_EQ(symlink((scratch_.Path() + "/secret.txt").c_str(), "site/out.txt"), 0);
    Start({"--site", scratch_.Path() + "/site"});
    const HttpReply index = boardtest::Http(Port(), "GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<p>");
    EXPECT_EQ(index.Header("content-type"), "text/html; charset=utf-8");
    const HttpReply script = boardtest::Http(Port(), "GET", "/app/game.js");
    EXPECT_EQ(script.body, "1;");
    EXPECT_EQ(script.Header("content-type"), "text/javascript; charset=utf-8");
    // Climbing out plainly, from a subfolder and with encoded dots (%2e), a dot file, the link
    // out, a doubled slash and a file that does not exist. All get the same 404, so the answer
    // does not tell which of them exist.
    for (const char* path : {"/../secret.txt", "/app/../../secret.txt", "/%2e%2e/secret.txt",
                             "/.hidden", "/out.txt", "/app//game.js", "/nothing.html"}) {
        const HttpReply reply = boardtest::Http(Port(), "GET", path);
        EXPECT_EQ(reply.status, 404) << path;
        // The refusal comes in the API's form, JSON, even for a path that looks like a page of the
        // site.
        EXPECT_EQ(reply.Header("content-type"), "application/json; charset=utf-8") << path;
    }
    // The file exists, so this is about the method: the site can be read but not posted to.
    EXPECT_EQ(boardtest::Http(Port(), "POST", "/index.html", "x").status, 405);
    // The API beside it is the same.
    EXPECT_EQ(boardtest::Http(Port(), "GET", "/api/board").status, 200);
}

}  // namespace
