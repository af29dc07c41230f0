// The board's small parts on their own: the address limit on a made-up clock, the command line,
// and the digest that keeps a token's hash.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "board/address_rate.h"
#include "board/command_line.h"
#include "board/digest.h"
#include "board/store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Published digests, and lengths on each side of the one-block and two-block tails.
TEST(Digest, Sha256MatchesKnownDigestsAtEveryTailLength) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::Sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
    }
}

TEST(Digest, TokensAreFreshEachTime) {
    const std::string first = board::NewToken();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, board::NewToken());
}

// The server prints its database at start: a password in the URL never reaches the log.
TEST(DatabaseUrl, ShowsNoPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"sqlite:board.db", "sqlite:board.db"},
        {"postgresql://board@db/board", "postgresql://board@db/board"},
        {"postgresql://board:s3cr:et@db.example:5432/board",
         "postgresql://board:***@db.example:5432/board"},
        {"postgresql:///board?host=/run/pg&password=s3cret&sslmode=require",
         "postgresql:///board?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://db/board?password=s3cret", "postgresql://db/board?password=***"},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(board::UrlWithoutPassword(url), shown);
    }
}

TEST(AddressRate, ABurstThenOneEachShareOfTheMinuteForEachAddressApart) {
    board::AddressRate rate(3);
    const Clock::time_point start{};
    int wait = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rate.Take("10.0.0.1", start, &wait)) << i;
    }
    EXPECT_FALSE(rate.Take("10.0.0.1", start, &wait));
    EXPECT_EQ(wait, 20);                               // one comes back every 20 s
    EXPECT_TRUE(rate.Take("10.0.0.2", start, &wait));  // another address has its own
    EXPECT_FALSE(rate.Take("10.0.0.1", start + std::chrono::seconds(19), &wait));
    EXPECT_EQ(wait, 1);
    EXPECT_TRUE(rate.Take("10.0.0.1", start + std::chrono::seconds(20), &wait));
    EXPECT_FALSE(rate.Take("10.0.0.1", start + std::chrono::seconds(20), &wait));
    // A long quiet spell fills the bucket, never past its burst.
    const Clock::time_point later = start + std::chrono::hours(5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rate.Take("10.0.0.1", later, &wait)) << i;
    }
    EXPECT_FALSE(rate.Take("10.0.0.1", later, &wait));

    board::AddressRate none(0);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(none.Take("10.0.0.1", start, &wait));
    }
}

TEST(BoardCommandLine, TakesItsOptionsAndRefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<const char*> args;
        std::string why;  // empty: taken
    };
    const Case cases[] = {
        {{"serve"}, ""},
        {{"serve", "--listen", "[::1]:9000", "--db", "sqlite:x.db", "--site", "s", "--workers", "2",
          "--queue", "0", "--per-minute", "0"},
         ""},
        {{"hide", "12", "--db", "sqlite:x.db"}, ""},
        {{"unhide", "12"}, ""},
        {{}, "no command given"},
        {{"play"}, "no command play (serve, hide, unhide or --help)"},
        {{"hide"}, "hide needs the record's ID, a whole number"},
        {{"hide", "-3"}, "hide needs the record's ID, a whole number"},
        {{"hide", "3", "--site", "s"}, "no option --site for hide"},
        {{"serve", "--db"}, "--db needs a value"},
        {{"serve", "--workers", "0"}, "--workers takes a number from 1 to 256"},
        {{"serve", "--queue", "x"}, "--queue takes a number from 0 to 100000"},
        {{"serve", "--port", "1"}, "no option --port for serve"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"brakka-board"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        board::BoardCommand command;
        std::string why;
        const bool taken =
            board::ParseBoardCommand(static_cast<int>(argv.size()), argv.data(), &command, &why);
        EXPECT_EQ(taken, c.why.empty()) << (c.args.empty() ? "" : c.args[0]) << ": " << why;
        EXPECT_EQ(why, c.why);
    }
    board::BoardCommand command;
    std::string why;
    const char* serve[] = {"brakka-board", "serve", "--db", "sqlite:x.db", "--workers", "2"};
    ASSERT_TRUE(board::ParseBoardCommand(6, serve, &command, &why));
    EXPECT_EQ(command.listen, "127.0.0.1:8787");
    EXPECT_EQ(command.database, "sqlite:x.db");
    EXPECT_EQ(command.workers, 2);
    const char* hide[] = {"brakka-board", "hide", "12"};
    ASSERT_TRUE(board::ParseBoardCommand(3, hide, &command, &why));
    EXPECT_EQ(command.action, board::BoardCommand::Action::Hide);
    EXPECT_EQ(command.recordId, 12);
    EXPECT_EQ(command.database, "sqlite:board.db");
}

}  // namespace
