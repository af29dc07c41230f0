// The board's small parts on their own: the address limit on a made-up clock, and the command
// line.
#include <gtest/gtest.h>

#include <chrono>

#include "board/address_rate.h"
#include "board/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time is handed to Take, so hours pass here without sleeping. Three a minute means one share
// every 60 / 3 = 20 seconds, on top of a burst of three.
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
    // At 19 seconds one is still missing. The refusals cost nothing: the share that comes back at
    // 20 seconds is granted in full, and just one is there.
    EXPECT_FALSE(rate.Take("10.0.0.1", start + std::chrono::seconds(19), &wait));
    EXPECT_EQ(wait, 1);
    EXPECT_TRUE(rate.Take("10.0.0.1", start + std::chrono::seconds(20), &wait));
    EXPECT_FALSE(rate.Take("10.0.0.1", start + std::chrono::seconds(20), &wait));
    // A long quiet spell fills the bucket, never past its burst.
    const Clock::time_point later = start + std::chrono::hours(5);
    // Five hours would be 900 shares at one every 20 seconds, yet only three are granted before
    // the next refusal.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rate.Take("10.0.0.1", later, &wait)) << i;
    }
    EXPECT_FALSE(rate.Take("10.0.0.1", later, &wait));

    // A limit of 0 means no limit: a thousand takes at the same instant all pass.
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
    // The texts are compared whole, so rewording a message in the parser means changing it here.
    // Zero is taken for --queue and --per-minute but refused for --workers, whose range starts at
    // 1.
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
        // The program's name goes first, as main would get it, so the case without arguments still
        // has a count of 1. No null pointer ends the list; the parser has to go by the count.
        std::vector<const char*> argv = {"brakka-board"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        board::BoardCommand command;
        std::string why;
        const bool taken =
            board::ParseBoardCommand(static_cast<int>(argv.size()), argv.data(), &command, &why);
        // A case without arguments has no args[0] to name in the message, hence the check.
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
    // The same command object is used again on purpose or not, the result is what counts: the
    // database given before, sqlite:x.db, must give way to the default checked below.
    ASSERT_TRUE(board::ParseBoardCommand(3, hide, &command, &why));
    EXPECT_EQ(command.action, board::BoardCommand::Action::Hide);
    EXPECT_EQ(command.recordId, 12);
    EXPECT_EQ(command.database, "sqlite:board.db");
}

}  // namespace
