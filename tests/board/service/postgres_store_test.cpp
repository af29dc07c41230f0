// What only the shared database does: servers that start at once on an empty database, a
// database of a later schema, and a database that goes away under a running store and comes
// back, also while the store was idle.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"
#include "tests/board/service/postgres_server.h"

namespace {

using board::StoreStatus;

class PostgresStore : public testing::Test {
  protected:
    void SetUp() override {
        std::string notRun;
        url_ = boardtest::NewPostgresDatabase(&notRun);
        if (url_.empty()) {
            GTEST_SKIP() << "not run: " << notRun;
        }
    }

    board::NewRecord Record(const std::string& name, std::int32_t score) {
        board::NewRecord record;
        record.name = name;
        record.rules = 7;
        record.score = score;
        record.frames = 600;
        record.playedOn = "1.0.0 linux";
        record.roundDigest = "round of " + name;
        record.tokenHash = "token of " + name;
        record.bytes = {1, 2, 3};
        return record;
    }

    std::string url_;
};

TEST_F(PostgresStore, ServersStartingAtOnceOnAnEmptyDatabaseAllOpenIt) {
    constexpr int kServers = 6;
    std::vector<std::unique_ptr<board::Store>> stores(kServers);
    std::vector<std::string> why(kServers);
    std::vector<std::thread> starts;
    for (int i = 0; i < kServers; ++i) {
        starts.emplace_back([&, i] { stores[i] = board::OpenStore(url_, &why[i]); });
    }
    for (std::thread& start : starts) {
        start.join();
    }
    for (int i = 0; i < kServers; ++i) {
        ASSERT_NE(stores[i], nullptr) << why[i];
        EXPECT_EQ(stores[i]->SchemaVersion(), board::kSchemaVersion);
    }
    std::int64_t id = 0;
    std::int64_t rank = 0;
    ASSERT_TRUE(stores[0]->Insert(Record("ann", 5), &id, &rank).ok());
    std::vector<board::BoardEntry> entries;
    ASSERT_TRUE(stores[kServers - 1]->Board(7, 10, 0, &entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, id);
}

TEST_F(PostgresStore, RefusesADatabaseOfALaterSchemaNamingBoth) {
    std::string why;
    ASSERT_NE(board::OpenStore(url_, &why), nullptr) << why;
    PGconn* db = PQconnectdb(url_.c_str());
    PGresult* set = PQexec(db, "UPDATE board_schema SET version = 99");
    ASSERT_EQ(PQresultStatus(set), PGRES_COMMAND_OK) << PQerrorMessage(db);
    PQclear(set);
    PQfinish(db);
    EXPECT_EQ(board::OpenStore(url_, &why), nullptr);
    EXPECT_NE(why.find("version 99"), std::string::npos) << why;
    EXPECT_NE(why.find("up to " + std::to_string(board::kSchemaVersion)), std::string::npos) << why;
}

TEST_F(PostgresStore, ADatabaseThatWentAwayIsUnavailableThenServesAgainUnopened) {
    std::string why;
    auto store = board::OpenStore(url_, &why);
    ASSERT_NE(store, nullptr) << why;
    std::int64_t id = 0;
    std::int64_t rank = 0;
    ASSERT_TRUE(store->Insert(Record("ann", 5), &id, &rank).ok());

    ASSERT_TRUE(boardtest::StopPostgres());
    std::vector<board::BoardEntry> entries;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(store->Health().status, StoreStatus::Unavailable);
    const board::StoreResult refused = store->Insert(Record("bob", 9), &id, &rank);
    EXPECT_EQ(refused.status, StoreStatus::Unavailable);
    EXPECT_NE(refused.message, "");
    EXPECT_EQ(store->Board(7, 10, 0, &entries).status, StoreStatus::Unavailable);
    EXPECT_EQ(store->RecordBytes(id, &bytes).status, StoreStatus::Unavailable);
    EXPECT_EQ(store->SetHidden(id, true).status, StoreStatus::Unavailable);

    // Back: the same store, every connection it had lost, serves again at its next call.
    ASSERT_TRUE(boardtest::ResumePostgres());
    EXPECT_TRUE(store->Health().ok());
    ASSERT_TRUE(store->Insert(Record("bob", 9), &id, &rank).ok());
    EXPECT_EQ(rank, 1);
    ASSERT_TRUE(store->Board(7, 10, 0, &entries).ok());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "bob");
    EXPECT_EQ(entries[1].name, "ann");

    // Restarted while the store was idle: its connections are stale, and the first call after
    // finds out, connects again and is answered, with nothing sent twice.
    ASSERT_TRUE(boardtest::StopPostgres());
    ASSERT_TRUE(boardtest::ResumePostgres());
    const board::StoreResult afterRestart = store->Insert(Record("cy", 7), &id, &rank);
    ASSERT_TRUE(afterRestart.ok()) << afterRestart.message;
    EXPECT_EQ(rank, 2);
    ASSERT_TRUE(store->Board(7, 10, 0, &entries).ok());
    EXPECT_EQ(entries.size(), 3u);
}

}  // namespace
