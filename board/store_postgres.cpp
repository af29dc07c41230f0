// The board's records in PostgreSQL. Every board server that names the same database sees the
// same boards: ids come from the database, and records of one rules go on their board one at a
// time (a lock held to the commit), so each is ranked against every record committed before it
// and ids follow the order of the commits. A commit is synced before it is answered (the
// server's own synchronous_commit).
#include "board/store_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace board {

namespace {

// The first half of every advisory lock the board takes ("BRKV"); the second says which.
constexpr const char* kLockClass = "1112689494";
constexpr const char* kSchemaLock = "0";
// How long a connection attempt may take before the call answers that the database is away.
constexpr const char* kConnectSeconds = "5";

// Each step brings the schema from the version before it; a new schema adds a step here and
// never edits one that has shipped.
const char* const kSchemaSteps[] = {
    // 1: the records, each on the board of its rules; the same round is stored once.
    "CREATE TABLE records ("
    "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  rules bigint NOT NULL,"
    "  name text NOT NULL,"
    "  score integer NOT NULL,"
    "  frames bigint NOT NULL,"
    "  played_on text NOT NULL,"
    "  round_digest text NOT NULL UNIQUE,"
    "  token_hash text NOT NULL,"
    "  submitted bigint NOT NULL,"
    "  hidden boolean NOT NULL DEFAULT false,"
    "  bytes bytea NOT NULL);"
    "CREATE INDEX records_board ON records (rules, hidden, score DESC, id);",
};
static_assert(sizeof kSchemaSteps / sizeof kSchemaSteps[0] == kSchemaVersion,
              "one schema step for each version");

// One statement's result, cleared when it goes.
class Result {
  public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool Is(ExecStatusType status) const { return PQresultStatus(result_) == status; }
    bool Rows() const { return Is(PGRES_TUPLES_OK); }
    bool Done() const { return Is(PGRES_COMMAND_OK); }
    int Count() const { return PQntuples(result_); }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t Int(int row, int column) const {
        return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
    }
    std::vector<std::uint8_t> Bytes(int row, int column) const {
        const auto* data = reinterpret_cast<const std::uint8_t*>(PQgetvalue(result_, row, column));
        return std::vector<std::uint8_t>(
            data, data + static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    // The rows an UPDATE or DELETE changed.
    std::int64_t Changed() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }

  private:
    PGresult* result_;
};

// A statement's parameters: text, or the record's bytes as binary.
struct Params {
    std::vector<std::string> text;
    const std::vector<std::uint8_t>* bytes = nullptr;  // the last parameter when set
};

Result Exec(PGconn* db, const char* sql, const Params& params = {}, bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const std::string& value : params.text) {
        values.push_back(value.c_str());
        lengths.push_back(static_cast<int>(value.size()));
        formats.push_back(0);
    }
    if (params.bytes != nullptr) {
        values.push_back(reinterpret_cast<const char*>(params.bytes->data()));
        lengths.push_back(static_cast<int>(params.bytes->size()));
        formats.push_back(1);
    }
    return Result(PQexecParams(db, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), binaryResult ? 1 : 0));
}

std::string Why(PGconn* db) {
    std::string message = PQerrorMessage(db);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "the database did not answer" : message;
}

StoreResult Unavailable(PGconn* db) {
    return {StoreStatus::Unavailable, "the database: " + Why(db)};
}

PGconn* Connect(const std::string& url) {
    // The URL's own connect_timeout, when it has one, comes later and wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {kConnectSeconds, url.c_str(), nullptr};
    PGconn* db = PQconnectdbParams(keywords, values, 1);
    if (db != nullptr) {
        // The server's notices (a table that is there already) are not the board's to print;
        // kept by the connection through every reset.
        PQsetNoticeProcessor(
            db, [](void*, const char*) {}, nullptr);
    }
    return db;
}

// A transaction rolled back unless Commit was called and went through.
class Transaction {
  public:
    explicit Transaction(PGconn* db) : db_(db), begun_(Exec(db, "BEGIN").Done()) {}
    ~Transaction() {
        if (begun_ && !committed_ && PQstatus(db_) == CONNECTION_OK) {
            Exec(db_, "ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begun() const { return begun_; }
    bool Commit() {
        committed_ = Exec(db_, "COMMIT").Done();
        return committed_;
    }

  private:
    PGconn* db_;
    bool begun_;
    bool committed_ = false;
};

bool Lock(PGconn* db, const std::string& which) {
    return Exec(db, "SELECT pg_advisory_xact_lock($1::int4, $2::int4)", {{kLockClass, which}})
        .Rows();
}

class PostgresStore : public Store {
  public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {}
    ~PostgresStore() override {
        for (PGconn* db : idle_) {
            PQfinish(db);
        }
    }

    // Brings the schema up to date in one transaction; a server starting beside this one waits
    // for the lock and then finds the schema done.
    bool Migrate(std::string* why) {
        Lease lease(this);
        PGconn* db = lease.db;
        if (db == nullptr) {
            *why = lease.why;
            return false;
        }
        Transaction transaction(db);
        if (!transaction.Begun() || !Lock(db, kSchemaLock) ||
            !Exec(db, "CREATE TABLE IF NOT EXISTS board_schema (version integer NOT NULL)")
                 .Done()) {
            *why = Why(db);
            return false;
        }
        const int version = Version(db);
        if (version < 0) {
            *why = Why(db);
            return false;
        }
        if (version > kSchemaVersion) {
            *why = "the board's schema is version " + std::to_string(version) +
                   "; this brakka-board knows up to " + std::to_string(kSchemaVersion);
            return false;
        }
        for (int step = version; step < kSchemaVersion; ++step) {
            if (!Result(PQexec(db, kSchemaSteps[step])).Done()) {
                *why = "schema step " + std::to_string(step + 1) + ": " + Why(db);
                return false;
            }
        }
        const Params set{{std::to_string(kSchemaVersion)}};
        if (!Exec(db, "DELETE FROM board_schema").Done() ||
            !Exec(db, "INSERT INTO board_schema (version) VALUES ($1::int4)", set).Done() ||
            !transaction.Commit()) {
            *why = Why(db);
            return false;
        }
        return true;
    }

    int SchemaVersion() override {
        Lease lease(this);
        return lease.db == nullptr ? 0 : std::max(Version(lease.db), 0);
    }

    StoreResult Insert(const NewRecord& record, std::int64_t* id, std::int64_t* rank) override {
        return Call([&](PGconn* db, bool* mayRetry) -> StoreResult {
            Transaction transaction(db);
            const std::string board = std::to_string(static_cast<std::int32_t>(record.rules));
            if (!transaction.Begun() || !Lock(db, board)) {
                return Unavailable(db);
            }
            Params params{{std::to_string(record.rules), record.name, std::to_string(record.score),
                           std::to_string(record.frames), record.playedOn, record.roundDigest,
                           record.tokenHash, std::to_string(record.submitted)},
                          &record.bytes};
            const Result added =
                Exec(db,
                     "WITH added AS (INSERT INTO records (rules, name, score, "
                     "frames, played_on, round_digest, token_hash, submitted, "
                     "bytes) SELECT $1::bigint, $2, $3::integer, $4::bigint, $5, $6, $7, "
                     "$8::bigint, $9::bytea WHERE NOT "
                     "EXISTS (SELECT 1 FROM records WHERE round_digest = $6) "
                     "ON CONFLICT (round_digest) DO NOTHING RETURNING id) "
                     "SELECT id FROM added",
                     params);
            if (!added.Rows()) {
                return Unavailable(db);
            }
            if (added.Count() == 0) {
                return {StoreStatus::Duplicate, "the same round is on the board already"};
            }
            const std::int64_t newId = added.Int(0, 0);
            const Result above = Exec(db,
                                      "SELECT count(*) FROM records WHERE rules = $1 AND NOT "
                                      "hidden AND (score > $2 OR (score = $2 AND id < $3))",
                                      {{params.text[0], params.text[2], std::to_string(newId)}});
            if (!above.Rows() || above.Count() != 1) {
                return Unavailable(db);
            }
            // Past this point the commit may have happened even when its answer is lost: the
            // record is not sent again (a second try would find it there and call it a
            // duplicate).
            *mayRetry = false;
            if (!transaction.Commit()) {
                return Unavailable(db);
            }
            *id = newId;
            *rank = above.Int(0, 0) + 1;
            return {};
        });
    }

    StoreResult Board(std::uint32_t rules, std::int64_t limit, std::int64_t offset,
                      std::vector<BoardEntry>* entries) override {
        return Call([&](PGconn* db, bool*) -> StoreResult {
            const Result query =
                Exec(db,
                     "SELECT id, name, score, frames, played_on, submitted "
                     "FROM records WHERE rules = $1 AND NOT hidden "
                     "ORDER BY score DESC, id ASC LIMIT $2 OFFSET $3",
                     {{std::to_string(rules), std::to_string(limit), std::to_string(offset)}});
            if (!query.Rows()) {
                return Unavailable(db);
            }
            std::vector<BoardEntry> got;
            for (int row = 0; row < query.Count(); ++row) {
                BoardEntry entry;
                entry.rank = offset + row + 1;
                entry.id = query.Int(row, 0);
                entry.name = query.Text(row, 1);
                entry.score = static_cast<std::int32_t>(query.Int(row, 2));
                entry.frames = query.Int(row, 3);
                entry.playedOn = query.Text(row, 4);
                entry.submitted = query.Int(row, 5);
                got.push_back(std::move(entry));
            }
            *entries = std::move(got);
            return {};
        });
    }

    StoreResult RecordBytes(std::int64_t id, std::vector<std::uint8_t>* bytes) override {
        return Call([&](PGconn* db, bool*) -> StoreResult {
            const Result query = Exec(db, "SELECT bytes FROM records WHERE id = $1 AND NOT hidden",
                                      {{std::to_string(id)}}, true);
            if (!query.Rows()) {
                return Unavailable(db);
            }
            if (query.Count() == 0) {
                return {StoreStatus::NotFound, "no record " + std::to_string(id) + " on the board"};
            }
            *bytes = query.Bytes(0, 0);
            return {};
        });
    }

    StoreResult Withdraw(std::int64_t id, const std::string& tokenHash) override {
        return Call([&](PGconn* db, bool*) -> StoreResult {
            const Result removed =
                Exec(db, "DELETE FROM records WHERE id = $1 AND token_hash = $2 RETURNING id",
                     {{std::to_string(id), tokenHash}});
            if (!removed.Rows()) {
                return Unavailable(db);
            }
            if (removed.Count() == 1) {
                return {};
            }
            const Result there =
                Exec(db, "SELECT 1 FROM records WHERE id = $1", {{std::to_string(id)}});
            if (!there.Rows()) {
                return Unavailable(db);
            }
            if (there.Count() == 0) {
                return {StoreStatus::NotFound, "no record " + std::to_string(id)};
            }
            return {StoreStatus::Denied,
                    "the token is not the one record " + std::to_string(id) + " was sent with"};
        });
    }

    StoreResult SetHidden(std::int64_t id, bool hidden) override {
        return Call([&](PGconn* db, bool*) -> StoreResult {
            const Result update = Exec(db, "UPDATE records SET hidden = $1 WHERE id = $2",
                                       {{hidden ? "true" : "false", std::to_string(id)}});
            if (!update.Done()) {
                return Unavailable(db);
            }
            if (update.Changed() == 0) {
                return {StoreStatus::NotFound, "no record " + std::to_string(id)};
            }
            return {};
        });
    }

    StoreResult Health() override {
        return Call([&](PGconn* db, bool*) -> StoreResult {
            return Exec(db, "SELECT 1").Rows() ? StoreResult{} : Unavailable(db);
        });
    }

  private:
    // A connection for one call: an idle one, or a new one when all are in use, given back when
    // the call ends, also when it has gone bad: the next call resets it. A connection is never
    // used by two threads at once.
    struct Lease {
        explicit Lease(PostgresStore* store) : owner(store) {
            {
                std::lock_guard<std::mutex> lock(owner->mutex_);
                if (!owner->idle_.empty()) {
                    db = owner->idle_.back();
                    owner->idle_.pop_back();
                }
            }
            if (db == nullptr) {
                db = Connect(owner->url_);
            } else if (PQstatus(db) == CONNECTION_BAD) {
                PQreset(db);
            }
            if (db == nullptr || PQstatus(db) != CONNECTION_OK) {
                why = "the database: " + (db == nullptr ? std::string("out of memory") : Why(db));
                Give();
            }
        }
        ~Lease() { Give(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Back to the idle ones (a connection left in a transaction is rolled back first).
        void Give() {
            if (db == nullptr) {
                return;
            }
            if (PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) != PQTRANS_IDLE) {
                Exec(db, "ROLLBACK");
            }
            std::lock_guard<std::mutex> lock(owner->mutex_);
            owner->idle_.push_back(db);
            db = nullptr;
        }

        PostgresStore* owner;
        PGconn* db = nullptr;
        std::string why;
    };

    // Runs one call on a connection. A connection that was lost under the call (the database
    // restarted since it was last used) is reset and the call tried once more, unless it may
    // already have committed.
    template <typename Attempt>
    StoreResult Call(Attempt attempt) {
        Lease lease(this);
        if (lease.db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        bool mayRetry = true;
        StoreResult result = attempt(lease.db, &mayRetry);
        if (result.status != StoreStatus::Unavailable || !mayRetry ||
            PQstatus(lease.db) != CONNECTION_BAD) {
            return result;
        }
        PQreset(lease.db);
        if (PQstatus(lease.db) != CONNECTION_OK) {
            return Unavailable(lease.db);
        }
        return attempt(lease.db, &mayRetry);
    }

    // The schema version recorded in the database, 0 for none, -1 when it cannot be read.
    static int Version(PGconn* db) {
        const Result exists = Exec(db, "SELECT to_regclass('board_schema') IS NOT NULL");
        if (!exists.Rows() || exists.Count() != 1) {
            return -1;
        }
        if (exists.Text(0, 0) != "t") {
            return 0;
        }
        const Result query = Exec(db, "SELECT max(version) FROM board_schema");
        if (!query.Rows() || query.Count() != 1) {
            return -1;
        }
        return static_cast<int>(query.Int(0, 0));
    }

    std::string url_;
    std::mutex mutex_;
    std::vector<PGconn*> idle_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string* why) {
    auto store = std::make_unique<PostgresStore>(url);
    if (!store->Migrate(why)) {
        return nullptr;
    }
    return store;
}

}  // namespace board
