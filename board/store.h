// Where a board keeps its records: the one interface the server calls, whatever the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace board {

// The schema a store is brought up to when it opens; a store of a later schema is refused.
constexpr int kSchemaVersion = 1;

// How a store call went. Unavailable is the database gone or out of space: the caller answers
// 503 and tries again later; nothing was changed.
enum class StoreStatus { Ok, Duplicate, NotFound, Denied, Unavailable };

struct StoreResult {
    StoreStatus status = StoreStatus::Ok;
    std::string message;  // for Unavailable (and a refused open): what the engine said
    bool ok() const { return status == StoreStatus::Ok; }
};

// A record that has been played and proved, ready to go on its board.
struct NewRecord {
    std::string name;                 // already checked by the name rules
    std::uint32_t rules = 0;          // the rules it was played by: its board
    std::int32_t score = 0;           // earned, as played again
    std::int64_t frames = 0;          // the round's length
    std::string playedOn;             // the build the record names, e.g. "1.0.0 linux"
    std::string roundDigest;          // hex SHA-256 of the round itself: the same round is refused
    std::string tokenHash;            // hex SHA-256 of the token that withdraws it
    std::int64_t submitted = 0;       // seconds since 1970 UTC
    std::vector<std::uint8_t> bytes;  // the record file as sent
};

// One line of a board.
struct BoardEntry {
    std::int64_t rank = 0;  // 1 for the best on its board
    std::int64_t id = 0;
    std::string name;
    std::int32_t score = 0;
    std::int64_t frames = 0;
    std::string playedOn;
    std::int64_t submitted = 0;
};

// A store is called from several threads at once (the HTTP threads read, the record workers
// insert); each call is whole on its own.
class Store {
  public:
    virtual ~Store() = default;

    // The schema version the open store is at (kSchemaVersion once opened).
    virtual int SchemaVersion() = 0;
    // Puts the record on its board in one transaction with its id and token: Ok means it is
    // committed, with *id and *rank (among the visible entries of its rules, the earlier of equal
    // scores first) filled in; Duplicate when the same round is there already (hidden or not).
    virtual StoreResult Insert(const NewRecord& record, std::int64_t* id, std::int64_t* rank) = 0;
    // The visible entries of the board of `rules`, best score first and the earlier of equal
    // scores first, from `offset` (0 is the best), at most `limit` of them.
    virtual StoreResult Board(std::uint32_t rules, std::int64_t limit, std::int64_t offset,
                              std::vector<BoardEntry>* entries) = 0;
    // The bytes of a visible record; NotFound when there is none or it is hidden.
    virtual StoreResult RecordBytes(std::int64_t id, std::vector<std::uint8_t>* bytes) = 0;
    // Takes a record off for good when tokenHash is the one it was stored with: NotFound when
    // there is no such record, Denied when the token is another.
    virtual StoreResult Withdraw(std::int64_t id, const std::string& tokenHash) = 0;
    // Takes a record off its board, or puts it back, leaving it stored; NotFound when none.
    virtual StoreResult SetHidden(std::int64_t id, bool hidden) = 0;
    // Ok when the database answers now.
    virtual StoreResult Health() = 0;
};

// Opens the store a --db URL names ("sqlite:PATH", "postgresql://..."), creating it or
// bringing its schema up to kSchemaVersion; null with *why when it cannot.
std::unique_ptr<Store> OpenStore(const std::string& url, std::string* why);

}  // namespace board
