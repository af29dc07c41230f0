// The store table: every engine keeps, ranks, hides and withdraws records the same way.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "board/store.h"
#include "tests/board/store_engines.h"
#include "tests/support/fixtures.h"

namespace {

using board::BoardEntry;
using board::NewRecord;
using board::StoreStatus;

// Runs the same checks of a board store against every engine in the table. Each test gets a fresh
// database URL from its engine, opens a store on it and works through small helpers that insert
// made-up records and read the board back as short text lines. Some tests open a second store on
// the same URL, to act as a restarted server or a separate command. An engine that cannot run here
// skips its tests.
constexpr std::uint32_t kRules = 0xbb40059au;
constexpr std::uint32_t kOldRules = 0x12345678u;

// The digest comes from name and rules but not from the score, so two records with the same name
// and rules count as the same round even when their scores differ. The token depends on the name
// alone, which lets tests write it out as "token of ann".
NewRecord Record(const std::string& name, std::int32_t score, std::uint32_t rules = kRules) {
    NewRecord record;
    record.name = name;
    record.rules = rules;
    record.score = score;
    record.frames = 600 + score;
    record.playedOn = "1.0.0 linux";
    record.roundDigest = "round of " + name + " " + std::to_string(rules);
    record.tokenHash = "token of " + name;
    record.submitted = 1800000000;
    // Only the low byte of the score fits: 50 is kept as 50, while 990 becomes 222.
    record.bytes = {'B', 'V', 'R', 'P', static_cast<std::uint8_t>(score)};
    return record;
}

class StoreTable : public testing::TestWithParam<boardtest::StoreEngine> {
  protected:
    void SetUp() override {
        std::string notRun;
        url_ = GetParam().database(scratch_.Path(), &notRun);
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so store_ may stay
        // null here.
        if (url_.empty()) {
            GTEST_SKIP() << "not run: " << notRun;
        }
        store_ = Open();
    }

    // Each call makes a separate store on the same database. In an assignment to store_ the new
    // one is opened before the old one is closed.
    std::unique_ptr<board::Store> Open() {
        std::string why;
        auto store = board::OpenStore(url_, &why);
        EXPECT_NE(store, nullptr) << why;
        return store;
    }

    // Inserts and expects it to be taken; its id.
    std::int64_t Add(const NewRecord& record, std::int64_t expectRank = 0) {
        std::int64_t id = 0;
        std::int64_t rank = 0;
        const board::StoreResult result = store_->Insert(record, &id, &rank);
        EXPECT_TRUE(result.ok()) << record.name << ": " << result.message;
        // Ranks count from 1, so 0 is free to mean that the caller does not check the rank.
        if (expectRank != 0) {
            EXPECT_EQ(rank, expectRank) << record.name;
        }
        return id;
    }

    // The board as "NAME SCORE" lines, best first, with their ranks checked to count from 1.
    std::vector<std::string> Names(std::uint32_t rules = kRules, std::int64_t limit = 100,
                                   std::int64_t offset = 0) {
        std::vector<BoardEntry> entries;
        const board::StoreResult result = store_->Board(rules, limit, offset, &entries);
        EXPECT_TRUE(result.ok()) << result.message;
        std::vector<std::string> names;
        for (const BoardEntry& entry : entries) {
            // The size of names before the push is the entry's place on this page: with offset 1
            // the first entry must have rank 2, the next rank 3.
            EXPECT_EQ(entry.rank, offset + static_cast<std::int64_t>(names.size()) + 1);
            names.push_back(entry.name + " " + std::to_string(entry.score));
        }
        return names;
    }

    // Members are destroyed in reverse order, so the store closes before the folder that may hold
    // its database file goes.
    fixtures::ScratchDir scratch_;
    std::string url_;
    std::unique_ptr<board::Store> store_;
};

TEST_P(StoreTable, RanksBestFirstAndTheEarlierOfEqualScoresFirst) {
    ASSERT_EQ(store_->SchemaVersion(), board::kSchemaVersion);
    Add(Record("ann", 50), 1);
    Add(Record("bob", 120), 1);
    Add(Record("cy", 50), 3);  // after ann, who had 50 first
    Add(Record("dee", 0), 4);
    Add(Record("eve", 120), 2);
    Add(Record("old", 990, kOldRules), 1);  // a board of its own
    const std::vector<std::string> all = {"bob 120", "eve 120", "ann 50", "cy 50", "dee 0"};
    EXPECT_EQ(Names(), all);
    EXPECT_EQ(Names(kRules, 2, 1), (std::vector<std::string>{"eve 120", "ann 50"}));
    // An offset equal to the number of entries, here 5, is no error but an empty page.
    EXPECT_EQ(Names(kRules, 10, 5), std::vector<std::string>{});
    EXPECT_EQ(Names(kOldRules), std::vector<std::string>{"old 990"});

    std::vector<BoardEntry> entries;
    ASSERT_TRUE(store_->Board(kRules, 1, 0, &entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    // The top entry is bob with 120, and Record sets frames to 600 + 120.
    EXPECT_EQ(entries[0].frames, 720);
    EXPECT_EQ(entries[0].playedOn, "1.0.0 linux");
    EXPECT_EQ(entries[0].submitted, 1800000000);

    // Opened again, as a restarted server would: the same board.
    store_ = Open();
    ASSERT_NE(store_, nullptr);
    EXPECT_EQ(store_->SchemaVersion(), board::kSchemaVersion);
    EXPECT_EQ(Names(), all);
}

TEST_P(StoreTable, KeepsEachRoundOnceAndGivesItsBytesBack) {
    const std::int64_t id = Add(Record("ann", 50));
    std::int64_t other = 0;
    std::int64_t rank = 0;
    NewRecord again = Record("bob", 50);
    // Name and token differ from ann's record; the digest alone must make it a duplicate.
    again.roundDigest = Record("ann", 50).roundDigest;
    EXPECT_EQ(store_->Insert(again, &other, &rank).status, StoreStatus::Duplicate);
    EXPECT_EQ(Names(), std::vector<std::string>{"ann 50"});

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(store_->RecordBytes(id, &bytes).ok());
    EXPECT_EQ(bytes, Record("ann", 50).bytes);
    EXPECT_EQ(store_->RecordBytes(id + 1000, &bytes).status, StoreStatus::NotFound);
}

TEST_P(StoreTable, WithdrawsOnlyWithItsOwnToken) {
    const std::int64_t ann = Add(Record("ann", 50));
    Add(Record("bob", 40));
    // A wrong token on an existing entry is told apart from an id that was never given out, and
    // neither may change the board.
    EXPECT_EQ(store_->Withdraw(ann, "token of bob").status, StoreStatus::Denied);
    EXPECT_EQ(store_->Withdraw(ann + 1000, "token of ann").status, StoreStatus::NotFound);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ann 50", "bob 40"}));
    ASSERT_TRUE(store_->Withdraw(ann, "token of ann").ok());
    EXPECT_EQ(Names(), std::vector<std::string>{"bob 40"});
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(store_->RecordBytes(ann, &bytes).status, StoreStatus::NotFound);
    EXPECT_EQ(store_->Withdraw(ann, "token of ann").status, StoreStatus::NotFound);
    // Gone for good: the same round may be sent again.
    Add(Record("ann", 50), 1);
}

TEST_P(StoreTable, HidesFromAnotherConnectionWhileTheFirstServes) {
    Add(Record("ann", 50));
    const std::int64_t bob = Add(Record("bob", 90));
    Add(Record("cy", 10));
    // The hide command opens the database on its own beside the running server.
    std::string why;
    // This second store stays open next to store_, so what it commits must show in the first one's
    // next reads without reopening.
    auto command = board::OpenStore(url_, &why);
    ASSERT_NE(command, nullptr) << why;
    ASSERT_TRUE(command->SetHidden(bob, true).ok());
    EXPECT_EQ(Names(), (std::vector<std::string>{"ann 50", "cy 10"}));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(store_->RecordBytes(bob, &bytes).status, StoreStatus::NotFound);
    // Hidden is not gone: the round cannot come back as a new entry.
    std::int64_t id = 0;
    std::int64_t rank = 0;
    // The refused insert must not use up an id: cy took bob + 1, so dee below is expected at bob +
    // 2. Dee's 60 ranks first because bob's 90 is hidden.
    EXPECT_EQ(store_->Insert(Record("bob", 90), &id, &rank).status, StoreStatus::Duplicate);
    // A new record's rank counts only what shows.
    EXPECT_EQ(Add(Record("dee", 60), 1), bob + 2);

    ASSERT_TRUE(command->SetHidden(bob, false).ok());
    // Shown again, bob returns to the place his score earns, above dee, who was added meanwhile.
    EXPECT_EQ(Names(), (std::vector<std::string>{"bob 90", "dee 60", "ann 50", "cy 10"}));
    EXPECT_EQ(command->SetHidden(bob + 1000, true).status, StoreStatus::NotFound);
    EXPECT_TRUE(store_->Health().ok());
}

TEST_P(StoreTable, SeveralWritersAtOnceLoseNothing) {
    constexpr int kWriters = 6;
    constexpr int kEach = 15;
    std::vector<std::thread> writers;
    // Each thread appends only to its own string, so no lock is needed, and the main thread reads
    // them after the joins.
    std::vector<std::string> failures(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                std::int64_t id = 0;
                std::int64_t rank = 0;
                // All threads share one store, so Insert itself must cope with concurrent calls.
                // Names such as "w2.7" keep every digest distinct, while the scores repeat 0, 10,
                // 20 and 30 to force many ties.
                const auto result = store_->Insert(
                    Record("w" + std::to_string(w) + "." + std::to_string(i), 10 * (i % 4)), &id,
                    &rank);
                if (!result.ok()) {
                    failures[w] += result.message + "; ";
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    std::vector<BoardEntry> entries;
    // The limit lies well above the 6 * 15 = 90 records expected, so a lost or doubled one shows
    // in the count.
    ASSERT_TRUE(store_->Board(kRules, 1000, 0, &entries).ok());
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kWriters * kEach));
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const BoardEntry& a = entries[i - 1];
        const BoardEntry& b = entries[i];
        // Neighbours must fall in score or, on a tie, rise in id; checking each pair proves the
        // order of the whole list without knowing which thread came first.
        EXPECT_TRUE(a.score > b.score || (a.score == b.score && a.id < b.id))
            << a.name << " before " << b.name;
    }
}

// The engine's name becomes the test's suffix, and GoogleTest accepts only letters, digits and
// underscores there, without duplicates.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTable, testing::ValuesIn(boardtest::StoreEngines()),
                         [](const testing::TestParamInfo<boardtest::StoreEngine>& engine) {
                             return engine.param.name;
                         });

}  // namespace
