// The board's records in one SQLite file. Every commit is synced (WAL with synchronous=FULL),
// so a record that was answered survives a crash and a power loss; readers never wait for the
// one writer.
#include "board/sqlite_store.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <vector>

namespace board {

namespace {

// How long a statement waits for another writer (a hide from the command line, say).
constexpr int kBusyMilliseconds = 5000;

// Each step brings the schema from the version before it; a new schema adds a step here and
// never edits one that has shipped.
const char* const kSchemaSteps[] = {
    // 1: the records, each on the board of its rules; the same round is stored once.
    "CREATE TABLE records ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  rules INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  frames INTEGER NOT NULL,"
    "  played_on TEXT NOT NULL,"
    "  round_digest TEXT NOT NULL UNIQUE,"
    "  token_hash TEXT NOT NULL,"
    "  submitted INTEGER NOT NULL,"
    "  hidden INTEGER NOT NULL DEFAULT 0,"
    "  bytes BLOB NOT NULL);"
    "CREATE INDEX records_board ON records (rules, hidden, score DESC, id);",
};
// Step i leads from version i to i + 1, so a raised kSchemaVersion without its step, or a step
// without the raise, does not compile.
static_assert(sizeof kSchemaSteps / sizeof kSchemaSteps[0] == kSchemaVersion,
              "one schema step for each version");

// A prepared statement, finalized when it goes.
class Statement {
  public:
    // A failed prepare leaves a null statement; Step then returns the connection's error code, so
    // callers need only look at the result of Step.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return statement_ != nullptr; }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // Takes the length from the string, not from a terminator, and SQLITE_TRANSIENT makes SQLite
    // copy the text, so the argument may go before Step runs. Parameters count from 1, the columns
    // read below from 0.
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, const std::vector<std::uint8_t>& bytes) {
        sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return statement_ == nullptr ? sqlite3_errcode(db_) : sqlite3_step(statement_); }
    std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. SQL NULL gives an empty string.
    std::string Text(int column) {
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr
                   ? std::string()
                   : std::string(
                         reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    std::vector<std::uint8_t> Blob(int column) {
        const auto* data =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
        // SQLite returns a null pointer for a blob of no bytes as well as for NULL; both become an
        // empty vector.
        return data == nullptr ? std::vector<std::uint8_t>()
                               : std::vector<std::uint8_t>(data, data + size);
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// sqlite3_errmsg tells of the latest call on this connection, so this must come straight after the
// one that failed. In a return statement the message is copied before the destructors run their
// ROLLBACK.
StoreResult Unavailable(sqlite3* db) {
    return {StoreStatus::Unavailable, std::string("the database: ") + sqlite3_errmsg(db)};
}

// sqlite3_exec runs all the statements in one string, which a schema step needs: the first holds
// both a CREATE TABLE and a CREATE INDEX.
bool Run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens one connection with the settings every connection of the board needs.
sqlite3* Connect(const std::string& path, std::string* why) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own lock on the connection; Lease makes up for it by giving each
    // connection to one call at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *why = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot be opened");
        // A failed open can still leave a handle that has to be closed; closing null does nothing.
        // The message is taken first because it lives in the handle.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    if (!Run(db, "PRAGMA journal_mode=WAL;") || !Run(db, "PRAGMA synchronous=FULL;") ||
        !Run(db, "PRAGMA foreign_keys=ON;")) {
        *why = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// A rolled-back transaction unless Commit was called and went through.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at once. What the transaction reads then stays true until it
    // writes, and the wait for another writer happens here, not halfway through.
    explicit Transaction(sqlite3* db) : db_(db), begun_(Run(db, "BEGIN IMMEDIATE;")) {}
    ~Transaction() {
        if (begun_ && !committed_) {
            Run(db_, "ROLLBACK;");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begun() const { return begun_; }
    bool Commit() {
        // A COMMIT that fails leaves committed_ false, so the destructor still rolls back and the
        // connection does not go back to the pool inside a transaction.
        committed_ = Run(db_, "COMMIT;");
        return committed_;
    }

  private:
    sqlite3* db_;
    bool begun_;
    bool committed_ = false;
};

// Each public call takes a Lease first, then a Transaction if it needs one, then its Statements.
// Destructors run the other way: statements are finalized, an open transaction is rolled back, and
// only then can another thread get the connection. Keep that order of declarations when adding a
// call.
class SqliteStore : public Store {
  public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {}
    // Closes only the connections that are idle, so every call must have returned before the store
    // goes.
    ~SqliteStore() override {
        for (sqlite3* db : idle_) {
            sqlite3_close(db);
        }
    }

    // Brings the schema up to date in one transaction.
    bool Migrate(std::string* why) {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            *why = lease.why;
            return false;
        }
        // The version is read under the write lock. If two processes open the same new file, the
        // second waits, then finds version 1 and runs no step.
        Transaction transaction(db);
        if (!transaction.Begun()) {
            *why = path_ + ": " + sqlite3_errmsg(db);
            return false;
        }
        const int version = Version(db);
        if (version > kSchemaVersion) {
            *why = path_ + ": the board's schema is version " + std::to_string(version) +
                   "; this brakka-board knows up to " + std::to_string(kSchemaVersion);
            return false;
        }
        // A new file reports version 0 and runs kSchemaSteps[0]; a file at version 1 skips the
        // loop.
        for (int step = version; step < kSchemaVersion; ++step) {
            if (!Run(db, kSchemaSteps[step])) {
                *why =
                    path_ + ": schema step " + std::to_string(step + 1) + ": " + sqlite3_errmsg(db);
                return false;
            }
        }
        const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
        if (!Run(db, set.c_str()) || !transaction.Commit()) {
            *why = path_ + ": " + sqlite3_errmsg(db);
            return false;
        }
        return true;
    }

    // Here 0 stands for a version that could not be read, because there was no connection or the
    // query failed.
    int SchemaVersion() override {
        Lease lease(this);
        return lease.db == nullptr ? 0 : Version(lease.db);
    }

    // The row is inserted first and ranked second, under one write lock, so no other record can
    // come between the two. A failure in the ranking also takes the inserted row back.
    StoreResult Insert(const NewRecord& record, std::int64_t* id, std::int64_t* rank) override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        Transaction transaction(db);
        if (!transaction.Begun()) {
            return Unavailable(db);
        }
        {
            Statement insert(db,
                             "INSERT INTO records (rules, name, score, frames, played_on, "
                             "round_digest, token_hash, submitted, bytes) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert.Bind(1, static_cast<std::int64_t>(record.rules));
            insert.Bind(2, record.name);
            insert.Bind(3, static_cast<std::int64_t>(record.score));
            insert.Bind(4, record.frames);
            insert.Bind(5, record.playedOn);
            insert.Bind(6, record.roundDigest);
            insert.Bind(7, record.tokenHash);
            insert.Bind(8, record.submitted);
            insert.Bind(9, record.bytes);
            const int step = insert.Step();
            // The UNIQUE round_digest decides this, hidden rows included; there is no separate
            // lookup before the insert.
            if (step == SQLITE_CONSTRAINT) {
                return {StoreStatus::Duplicate, "the same round is on the board already"};
            }
            if (step != SQLITE_DONE) {
                return Unavailable(db);
            }
        }
        // SQLite keeps this id per connection, and the lease is held, so inserts made on other
        // connections cannot change it.
        const std::int64_t newId = sqlite3_last_insert_rowid(db);
        // Counts the visible rows that stand before the new one. With 500 (id 1) and 400 (id 2) on
        // the board, a new 400 with id 3 has two above it and gets rank 3.
        Statement above(db,
                        "SELECT count(*) FROM records WHERE rules = ? AND hidden = 0 AND "
                        "(score > ? OR (score = ? AND id < ?))");
        above.Bind(1, static_cast<std::int64_t>(record.rules));
        above.Bind(2, static_cast<std::int64_t>(record.score));
        above.Bind(3, static_cast<std::int64_t>(record.score));
        above.Bind(4, newId);
        if (above.Step() != SQLITE_ROW) {
            return Unavailable(db);
        }
        const std::int64_t newRank = above.Int(0) + 1;
        // *id and *rank are written only after the commit, so a caller never sees numbers for a
        // row that was rolled back.
        if (!transaction.Commit()) {
            return Unavailable(db);
        }
        *id = newId;
        *rank = newRank;
        return {};
    }

    StoreResult Board(std::uint32_t rules, std::int64_t limit, std::int64_t offset,
                      std::vector<BoardEntry>* entries) override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        Statement query(db,
                        "SELECT id, name, score, frames, played_on, submitted FROM records "
                        "WHERE rules = ? AND hidden = 0 ORDER BY score DESC, id ASC "
                        "LIMIT ? OFFSET ?");
        query.Bind(1, static_cast<std::int64_t>(rules));
        query.Bind(2, limit);
        query.Bind(3, offset);
        // Rows gather here and move to *entries only when the query has run to its end; an error
        // halfway leaves the caller's list as it was.
        std::vector<BoardEntry> got;
        int step = 0;
        while ((step = query.Step()) == SQLITE_ROW) {
            BoardEntry entry;
            // Ranks follow from the position: with offset 20, the third row finds two entries in
            // got and gets 23. This holds only while the order and the filter match those of the
            // count in Insert.
            entry.rank = offset + static_cast<std::int64_t>(got.size()) + 1;
            entry.id = query.Int(0);
            entry.name = query.Text(1);
            entry.score = static_cast<std::int32_t>(query.Int(2));
            entry.frames = query.Int(3);
            entry.playedOn = query.Text(4);
            entry.submitted = query.Int(5);
            got.push_back(std::move(entry));
        }
        if (step != SQLITE_DONE) {
            return Unavailable(db);
        }
        *entries = std::move(got);
        return {};
    }

    StoreResult RecordBytes(std::int64_t id, std::vector<std::uint8_t>* bytes) override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        Statement query(db, "SELECT bytes FROM records WHERE id = ? AND hidden = 0");
        query.Bind(1, id);
        // id is the primary key, so there is at most one row and one step settles it. A hidden
        // record gives the same answer as one that does not exist.
        const int step = query.Step();
        if (step == SQLITE_DONE) {
            return {StoreStatus::NotFound, "no record " + std::to_string(id) + " on the board"};
        }
        if (step != SQLITE_ROW) {
            return Unavailable(db);
        }
        *bytes = query.Blob(0);
        return {};
    }

    StoreResult Withdraw(std::int64_t id, const std::string& tokenHash) override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        // The token check and the delete share one transaction, so the row cannot change between
        // them.
        Transaction transaction(db);
        if (!transaction.Begun()) {
            return Unavailable(db);
        }
        {
            // Does not ask for hidden = 0, so a hidden record can still be withdrawn by its token.
            Statement query(db, "SELECT token_hash FROM records WHERE id = ?");
            query.Bind(1, id);
            const int step = query.Step();
            if (step == SQLITE_DONE) {
                return {StoreStatus::NotFound, "no record " + std::to_string(id)};
            }
            if (step != SQLITE_ROW) {
                return Unavailable(db);
            }
            if (query.Text(0) != tokenHash) {
                return {StoreStatus::Denied,
                        "the token is not the one record " + std::to_string(id) + " was sent with"};
            }
        }
        // Deleting the row also frees its round_digest, so the same round may be sent again;
        // AUTOINCREMENT then gives it a new id and does not reuse the old one.
        Statement remove(db, "DELETE FROM records WHERE id = ?");
        remove.Bind(1, id);
        if (remove.Step() != SQLITE_DONE || !transaction.Commit()) {
            return Unavailable(db);
        }
        return {};
    }

    StoreResult SetHidden(std::int64_t id, bool hidden) override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        // A single statement is a transaction of its own in SQLite, so none is opened here.
        Statement update(db, "UPDATE records SET hidden = ? WHERE id = ?");
        update.Bind(1, hidden ? 1 : 0);
        update.Bind(2, id);
        if (update.Step() != SQLITE_DONE) {
            return Unavailable(db);
        }
        // SQLite counts the rows the WHERE matched, even if the value stays the same: hiding a
        // hidden record is Ok, and 0 means that the id does not exist.
        if (sqlite3_changes(db) == 0) {
            return {StoreStatus::NotFound, "no record " + std::to_string(id)};
        }
        return {};
    }

    StoreResult Health() override {
        Lease lease(this);
        sqlite3* db = lease.db;
        if (db == nullptr) {
            return {StoreStatus::Unavailable, lease.why};
        }
        // A count gives one row even when it is 0, so anything but SQLITE_ROW is an error. It
        // names the records table, so a file without it fails too, and looking up one id keeps it
        // cheap.
        Statement query(db, "SELECT count(*) FROM records WHERE id = 0");
        if (query.Step() != SQLITE_ROW) {
            return Unavailable(db);
        }
        return {};
    }

  private:
    // A connection for one call: an idle one, or a new one when all are in use, given back when
    // the call ends. A connection is never used by two threads at once.
    struct Lease {
        explicit Lease(SqliteStore* store) : owner(store) {
            {
                // The lock covers only the list. Connect runs after it is released, since it may
                // wait on the file for seconds and would hold up every other call.
                std::lock_guard<std::mutex> lock(owner->mutex_);
                if (!owner->idle_.empty()) {
                    db = owner->idle_.back();
                    owner->idle_.pop_back();
                    return;
                }
            }
            db = Connect(owner->path_, &why);
        }
        ~Lease() {
            // A failed Connect leaves db null, and nothing goes into the pool. Connections are
            // kept, not closed, so the pool grows to the largest number of calls that ran at once.
            if (db != nullptr) {
                std::lock_guard<std::mutex> lock(owner->mutex_);
                owner->idle_.push_back(db);
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SqliteStore* owner;
        sqlite3* db = nullptr;
        std::string why;
    };

    // Works on the caller's connection and takes no lease, so that Migrate can read the version
    // inside its own transaction.
    static int Version(sqlite3* db) {
        Statement query(db, "PRAGMA user_version");
        return query.Step() == SQLITE_ROW ? static_cast<int>(query.Int(0)) : 0;
    }

    std::string path_;
    std::mutex mutex_;
    std::vector<sqlite3*> idle_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* why) {
    auto store = std::make_unique<SqliteStore>(path);
    // When this fails, the store is destroyed on return, which closes the connection Migrate gave
    // back to the pool; *why is already filled in.
    if (!store->Migrate(why)) {
        return nullptr;
    }
    return store;
}

}  // namespace board
