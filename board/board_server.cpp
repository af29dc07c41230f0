// The board's HTTP server on libmicrohttpd: a pool of threads reads requests and answers the
// quick ones at once; a sent record waits, its connection suspended, for one of the record
// workers, which plays it in a process of its own and puts it on the board.
#include "board/board_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "board/address_rate.h"
#include "board/digest.h"
#include "board/names.h"
#include "board/site_files.h"
#include "save/replay_file.h"

namespace board {

namespace {

// Keys in the order the API documents them.
using Json = nlohmann::ordered_json;

constexpr const char* kRecordMime = "application/x-brakka-vornathrix-replay";
constexpr std::int64_t kDefaultLimit = 50;
// A larger limit in a query is refused with 400, not cut down to this.
constexpr std::int64_t kMostLimit = 200;
constexpr std::int64_t kMostOffset = 1000000000;
// What a busy board asks a sender to wait, in seconds, before trying again.
constexpr int kRetryWhenBusy = 2;
// The longer wait asked for when the store fails, since that seldom mends in a moment.
constexpr int kRetryWhenNoDatabase = 10;
constexpr unsigned kConnectionLimit = 512;
constexpr unsigned kConnectionsPerAddress = 64;
// Seconds without activity before MHD closes a connection. A suspended connection does not time
// out, so a record may wait longer than this for its turn.
constexpr unsigned kConnectionSeconds = 15;
constexpr std::size_t kConnectionMemory = 64u << 10;  // a request's headers and query
// A record too large for the board is read on and dropped to answer 413, up to this much.
constexpr std::size_t kMostDiscarded = 16u << 20;

// What a handler decides, kept apart from how it is sent: the handlers return one and Send turns
// it into an MHD response. As retryAfter is 0 by default, no Retry-After header goes out unless
// one is asked for.
struct Answer {
    unsigned status = MHD_HTTP_OK;
    Json json;
    int retryAfter = 0;  // seconds, for 429 and 503
};

// Every refusal has the same shape, {"error": message}, so a client can read the reason in one way
// whatever the status.
Answer Error(unsigned status, const std::string& message, int retryAfter = 0) {
    return {status, Json{{"error", message}}, retryAfter};
}

// JSON with no character that could start markup, whatever a record's build name holds.
std::string JsonText(const Json& json) {
    const std::string text = json.dump();
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                safe += "\\u003c";
                break;
            case '>':
                safe += "\\u003e";
                break;
            case '&':
                safe += "\\u0026";
                break;
            default:
                safe += c;
        }
    }
    return safe;
}

// Eight digits with leading zeros, plus the terminator: 0x1f becomes "0000001f". ParseRules reads
// this form back.
std::string RulesText(std::uint32_t rules) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", rules);
    return text;
}

// Takes seconds since the epoch, so 0 gives "1970-01-01T00:00:00Z". gmtime_r fills a local struct,
// where gmtime would share one buffer between the server's threads.
std::string UtcText(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A whole number of at most `digits` decimal digits; false for anything else.
bool ParseWhole(const char* text, int digits, std::int64_t* value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    std::int64_t got = 0;
    int count = 0;
    // The digit count is what prevents overflow: callers pass at most 18, and 18 nines still fit
    // in 64 bits. Leading zeros count as digits, and a sign or a space is refused, so the result
    // is never negative. *value is left alone on failure, which lets callers preset a default.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || ++count > digits) {
            return false;
        }
        got = got * 10 + (*p - '0');
    }
    *value = got;
    return true;
}

// Reads one to eight hexadecimal digits of either case. Eight digits of four bits fill the 32
// exactly, so the shift below loses nothing: "1f" gives 1, then 1 << 4 | 15 = 31. *rules changes
// only on success.
bool ParseRules(const char* text, std::uint32_t* rules) {
    if (text == nullptr || std::strlen(text) == 0 || std::strlen(text) > 8) {
        return false;
    }
    std::uint32_t got = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        got = got << 4 | static_cast<std::uint32_t>(digit);
    }
    *rules = got;
    return true;
}

// Fills address for MHD_OPTION_SOCK_ADDR. *why is written before anything is checked, so it holds
// text even on success; only the return value tells the outcome. Port 0 is accepted and leaves the
// choice of port to the system.
bool ParseListen(const std::string& listen, sockaddr_storage* address, bool* v6, std::string* why) {
    *why = "--listen " + listen + " is not ADDR:PORT (127.0.0.1:8787, [::1]:8787)";
    // The last colon, because an IPv6 host has colons of its own: "[::1]:8787" splits into "[::1]"
    // and "8787".
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string host = listen.substr(0, colon);
    std::int64_t port = 0;
    if (!ParseWhole(listen.c_str() + colon + 1, 5, &port) || port > 65535) {
        return false;
    }
    std::memset(address, 0, sizeof *address);
    // The brackets mark IPv6 and are cut off before inet_pton, which takes the bare address. More
    // than two characters are needed, so "[]" falls through to the IPv4 branch and fails there.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<std::uint16_t>(port));
        *v6 = true;
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &in6->sin6_addr) == 1;
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<std::uint16_t>(port));
    *v6 = false;
    return inet_pton(AF_INET, host.c_str(), &in4->sin_addr) == 1;
}

// The numeric address of the socket's peer, without its port, used as the key of the rate limit.
// No forwarding header is read. Clients whose address cannot be told all share the key "?".
std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) {
        return "?";
    }
    char text[INET6_ADDRSTRLEN] = "?";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

// Null when the query lacks the key. The text belongs to the connection and lasts only as long as
// its request.
const char* Argument(MHD_Connection* connection, const char* key) {
    return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
}

// Headers every answer carries: nothing is sniffed into markup, framed, or run as a page.
void AddCommonHeaders(MHD_Response* response) {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

// allowOrigin: the page's origin named by --origin, when the request came from it.
MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response,
                 const char* allowOrigin = nullptr) {
    // MHD_NO makes MHD close the connection, which is all that is left to do when no response
    // could be made.
    if (response == nullptr) {
        return MHD_NO;
    }
    AddCommonHeaders(response);
    if (allowOrigin != nullptr) {
        MHD_add_response_header(response, "Access-Control-Allow-Origin", allowOrigin);
        MHD_add_response_header(response, "Vary", "Origin");
    }
    const MHD_Result result = MHD_queue_response(connection, status, response);
    // Queuing takes a reference of its own, so this gives up only the caller's. A response passed
    // to Queue must not be used afterwards, whether or not it was queued.
    MHD_destroy_response(response);
    return result;
}

MHD_Result Send(MHD_Connection* connection, const Answer& answer,
                const char* allowOrigin = nullptr) {
    // The text is local and gone before MHD sends it, hence MHD_RESPMEM_MUST_COPY below.
    const std::string text = JsonText(answer.json);
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "application/json; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; frame-ancestors 'none'");
    if (answer.retryAfter > 0) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string(answer.retryAfter).c_str());
    }
    return Queue(connection, answer.status, response, allowOrigin);
}

// One request's state, from its first call to the end of its connection's use of it.
struct Request {
    // Set on the first call and fixed from then on; it decides whether later calls go to Submit or
    // to Route.
    bool submit = false;
    bool answered = false;  // an answer was queued before the body came to its end
    // The body has passed the board's limit: what was kept is freed, the rest is still counted,
    // and the 413 waits for the body's end.
    bool tooLarge = false;
    bool queued = false;  // handed to the record workers
    // Stored with release after answer is written and loaded with acquire before it is read, so
    // the MHD thread that sees true also sees the whole answer.
    std::atomic<bool> done{false};
    std::string name;
    std::vector<std::uint8_t> body;
    // Body bytes seen so far, kept or dropped, for requests of every kind; compared with
    // kMostDiscarded to cut off an endless body.
    std::size_t received = 0;
    // Set just before the request is queued, so that the worker knows which connection to resume.
    MHD_Connection* connection = nullptr;
    Answer answer;
};

}  // namespace

// Everything the threads share. MHD's threads enter through Access, the play threads run
// WorkerLoop, and the two meet at jobs: a request goes in with its connection suspended and comes
// back with its answer when the connection is resumed.
struct BoardServer::State {
    BoardCommand command;
    std::unique_ptr<Store> store;
    RecordWorkers recordWorkers;
    AddressRate rate;
    SiteFiles site;
    MHD_Daemon* daemon = nullptr;
    int port = 0;

    // Guards jobs, pending and stopping. It is not held while a record is played, so senders can
    // be queued or turned away meanwhile.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request*> jobs;
    std::size_t pending = 0;  // queued and being played
    // Workers plus the queue's length, set in Start before any request can arrive: 4 workers and a
    // queue of 8 take 12 records at once, and the 13th gets 503.
    std::size_t capacity = 0;
    bool stopping = false;
    std::vector<std::thread> playThreads;  // each hands records to the workers in turn

    explicit State(const BoardCommand& given, std::unique_ptr<Store> opened)
        : command(given), store(std::move(opened)), rate(given.perMinute) {}

    // A page of the origin --origin names reads the answers across origins; no other page does.
    const char* AllowedOrigin(MHD_Connection* connection) const {
        // The comparison is exact, scheme and port included, and an empty --origin allows no page.
        // What is returned is the configured string, which lives as long as this State, not the
        // header's text.
        const char* origin = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Origin");
        return origin != nullptr && !command.origin.empty() && command.origin == origin
                   ? command.origin.c_str()
                   : nullptr;
    }
    MHD_Result Send(MHD_Connection* connection, const Answer& answer) {
        return board::Send(connection, answer, AllowedOrigin(connection));
    }
    MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
        return board::Queue(connection, status, response, AllowedOrigin(connection));
    }
    // The browser's question before it sends a record or a withdrawal from that page.
    MHD_Result Preflight(MHD_Connection* connection) {
        const char* origin = AllowedOrigin(connection);
        if (origin == nullptr) {
            return Send(connection, Error(403, "this board answers no page of that origin"));
        }
        // An empty body needs no copy. Queue adds the Access-Control-Allow-Origin header without
        // which the browser would ignore the three set here.
        MHD_Response* response =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (response != nullptr) {
            MHD_add_response_header(response, "Access-Control-Allow-Methods", "GET, POST, DELETE");
            MHD_add_response_header(response, "Access-Control-Allow-Headers",
                                    "Content-Type, Authorization");
            MHD_add_response_header(response, "Access-Control-Max-Age", "600");
        }
        return Queue(connection, MHD_HTTP_NO_CONTENT, response);
    }

    // A sent record's first call: what can be refused before its body is read is refused here.
    MHD_Result BeginSubmit(MHD_Connection* connection, Request* request) {
        const char* name = Argument(connection, "name");
        request->name = name == nullptr ? "" : name;
        // The name and the stated length are checked before the rate, so a request refused for
        // either costs its address no token.
        const std::string problem = NameProblem(request->name);
        if (!problem.empty()) {
            request->answered = true;
            return Send(connection, Error(422, problem));
        }
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        // A missing or unreadable length is not refused here; Submit counts the bytes as they come
        // and catches a body that is too large.
        std::int64_t declared = 0;
        if (length != nullptr && ParseWhole(length, 18, &declared) &&
            declared > static_cast<std::int64_t>(kBoardMaxBodyBytes)) {
            request->answered = true;
            return Send(connection, TooLarge());
        }
        int wait = 0;
        if (!rate.Take(ClientAddress(connection), std::chrono::steady_clock::now(), &wait)) {
            request->answered = true;
            return Send(connection, Error(429,
                                          "too many records from one address: at most " +
                                              std::to_string(command.perMinute) + " a minute",
                                          wait));
        }
        // Nothing is queued yet, so MHD goes on to read the body and calls Access again with its
        // pieces. The token is spent from here on, even if the record is refused later.
        return MHD_YES;
    }

    static Answer TooLarge() {
        return Error(MHD_HTTP_CONTENT_TOO_LARGE,
                     "the record is larger than this board takes: at most " +
                         std::to_string(kBoardMaxBodyBytes) + " bytes");
    }

    // The body in pieces as it arrives, counted before it is kept; then the record's turn.
    MHD_Result Submit(MHD_Connection* connection, Request* request, const char* data,
                      std::size_t* size) {
        // The answer went out from BeginSubmit; taking the rest of the body without keeping it is
        // all that remains.
        if (request->answered) {
            *size = 0;
            return MHD_YES;
        }
        // MHD passes body data with a size above 0 and calls once more with 0 at the end. Setting
        // *size to 0 tells it that the piece was taken in full.
        if (*size != 0) {
            request->received += *size;
            if (request->received > kBoardMaxBodyBytes) {
                request->tooLarge = true;
                // Assigning a new vector gives the memory back, where clear() would keep the
                // capacity until the request ends.
                request->body = std::vector<std::uint8_t>();
            }
            // A body of no stated length that goes on and on is cut off, answer or not.
            if (request->received > kMostDiscarded) {
                return MHD_NO;
            }
            if (!request->tooLarge) {
                request->body.insert(request->body.end(), data, data + *size);
            }
            *size = 0;
            return MHD_YES;
        }
        if (request->tooLarge) {
            return Send(connection, TooLarge());
        }
        // Reached again after WorkerLoop has resumed the connection: this second call at the
        // body's end sends the answer the worker left. Without the queued flag the record would be
        // handed in twice.
        if (request->queued) {
            return request->done.load(std::memory_order_acquire) ? Send(connection, request->answer)
                                                                 : MHD_YES;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The place is reserved under the same lock that checks for it, so two senders cannot
            // both take the last one.
            if (pending >= capacity || stopping) {
                return Send(connection,
                            Error(503, "the board is busy: try again in a moment", kRetryWhenBusy));
            }
            ++pending;
            request->queued = true;
        }
        request->connection = connection;
        // Suspended before the job is put in the queue: a worker could otherwise finish and resume
        // the connection before it was suspended, and it would then stay suspended for good. While
        // it is suspended MHD does not call Access for it, so the worker has the request to
        // itself.
        MHD_suspend_connection(connection);
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(request);
        }
        wake.notify_one();
        return MHD_YES;
    }

    // Called on a record worker's thread: plays one record and puts it on the board.
    Answer Play(const Request& request) {
        // Returns when a worker process has played the record, so the calling play thread is held
        // for that long. Refused is the sender's fault and gets 422; Failed is the board's, so it
        // is logged and the sender may try again.
        const CheckedRecord checked = recordWorkers.Check(request.body);
        if (checked.outcome == CheckedRecord::Outcome::Refused) {
            return Error(422, checked.message);
        }
        if (checked.outcome == CheckedRecord::Outcome::Failed) {
            std::fprintf(stderr, "brakka-board: %s\n", checked.message.c_str());
            return Error(503, "the board could not play the record now: try again", kRetryWhenBusy);
        }
        // The plain token goes only into the answer; the store gets its hash. The sender therefore
        // sees it this once, and Withdraw hashes what it is given to compare. An empty token means
        // none could be made, and the record is not stored.
        const std::string token = NewToken();
        if (token.empty()) {
            return Error(503, "the board has no random token to give now", kRetryWhenBusy);
        }
        NewRecord record;
        record.name = request.name;
        record.rules = checked.rules;
        record.score = checked.score;
        record.frames = checked.frames;
        record.playedOn = checked.playedOn;
        record.roundDigest = checked.roundDigest;
        record.tokenHash = Sha256Hex(token);
        record.submitted = static_cast<std::int64_t>(std::time(nullptr));
        // The bytes are stored as they were sent, while score, frames and rules come from the
        // check and not from anything the sender stated.
        record.bytes = request.body;
        std::int64_t id = 0;
        std::int64_t rank = 0;
        const StoreResult stored = store->Insert(record, &id, &rank);
        // Told apart from other failures because trying again cannot help: 409 goes out without a
        // Retry-After.
        if (stored.status == StoreStatus::Duplicate) {
            return Error(409, "the same round is on the board already");
        }
        if (!stored.ok()) {
            std::fprintf(stderr, "brakka-board: %s\n", stored.message.c_str());
            return Error(503, "the board cannot keep records now: try again later",
                         kRetryWhenNoDatabase);
        }
        return {201, Json{{"id", id},
                          {"rank", rank},
                          {"score", checked.score},
                          {"frames", checked.frames},
                          {"rules", RulesText(checked.rules)},
                          {"token", token}}};
    }

    void WorkerLoop() {
        for (;;) {
            Request* request = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers spurious wakes, and also a job queued or a stop made before
                // this thread began to wait.
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Empty here means stopping is set. A stop with jobs left goes on to take them, so
                // the queue is emptied before a thread ends.
                if (jobs.empty()) {
                    return;
                }
                request = jobs.front();
                jobs.pop_front();
            }
            // Once the answer is marked done the request belongs to its connection again.
            MHD_Connection* connection = request->connection;
            request->answer = Play(*request);
            request->done.store(true, std::memory_order_release);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The place is freed before the connection resumes, so a sender that has its
                // answer can send the next record without being refused for its own last one.
                --pending;
            }
            // MHD then calls Access again with the same request, and Submit finds done set.
            MHD_resume_connection(connection);
        }
    }

    // One page of the board as JSON. Without a rules argument it shows the records of the rules
    // this server itself plays by; a malformed argument is refused with 400 instead of falling
    // back to the default.
    Answer BoardPage(MHD_Connection* connection) {
        std::int64_t limit = kDefaultLimit;
        std::int64_t offset = 0;
        std::uint32_t rules = RulesIdentity();
        const char* limitText = Argument(connection, "limit");
        const char* offsetText = Argument(connection, "offset");
        const char* rulesText = Argument(connection, "rules");
        if (limitText != nullptr &&
            (!ParseWhole(limitText, 9, &limit) || limit < 1 || limit > kMostLimit)) {
            return Error(400, "limit is a number from 1 to " + std::to_string(kMostLimit));
        }
        // Ten digits, because the largest offset, 1000000000, has ten. ParseWhole yields no
        // negative number, so only the upper end needs a check.
        if (offsetText != nullptr &&
            (!ParseWhole(offsetText, 10, &offset) || offset > kMostOffset)) {
            return Error(400, "offset is a number from 0 to " + std::to_string(kMostOffset));
        }
        if (rulesText != nullptr && !ParseRules(rulesText, &rules)) {
            return Error(400, "rules is the rules' identity, 8 hexadecimal digits");
        }
        std::vector<BoardEntry> entries;
        const StoreResult result = store->Board(rules, limit, offset, &entries);
        if (!result.ok()) {
            std::fprintf(stderr, "brakka-board: %s\n", result.message.c_str());
            return Error(503, "the board's database cannot be read now", kRetryWhenNoDatabase);
        }
        Json lines = Json::array();
        for (const BoardEntry& entry : entries) {
            lines.push_back({{"rank", entry.rank},
                             {"id", entry.id},
                             {"name", entry.name},
                             {"score", entry.score},
                             {"frames", entry.frames},
                             {"playedOn", entry.playedOn},
                             {"submitted", UtcText(entry.submitted)}});
        }
        // The rules are echoed so that a client that named none learns which board it got. A page
        // past the end has an empty entries array, not an error.
        return {MHD_HTTP_OK, Json{{"rules", RulesText(rules)}, {"entries", lines}}};
    }

    MHD_Result RecordFile(MHD_Connection* connection, std::int64_t id) {
        std::vector<std::uint8_t> bytes;
        // NotFound is told apart from a failing store: the first is a final 404, the second a 503
        // that asks the client to come back.
        const StoreResult result = store->RecordBytes(id, &bytes);
        if (result.status == StoreStatus::NotFound) {
            return Send(connection,
                        Error(404, "no record " + std::to_string(id) + " on the board"));
        }
        if (!result.ok()) {
            return Send(connection, Error(503, "the board's database cannot be read now",
                                          kRetryWhenNoDatabase));
        }
        MHD_Response* response =
            MHD_create_response_from_buffer(bytes.size(), bytes.data(), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) {
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kRecordMime);
        // The id is a parsed number, so nothing from the request's own text reaches the header:
        // record 12 is saved as "brakka-12.rep".
        const std::string disposition =
            "attachment; filename=\"brakka-" + std::to_string(id) + ".rep\"";
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION, disposition.c_str());
        return Queue(connection, MHD_HTTP_OK, response);
    }

    Answer Withdraw(MHD_Connection* connection, std::int64_t id) {
        const char* header =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
        const std::string bearer = "Bearer ";
        // The scheme is matched with its case and one space. The test for an empty token comes
        // last, since only a matching prefix proves that the header is long enough to index there.
        if (header == nullptr || std::strncmp(header, bearer.c_str(), bearer.size()) != 0 ||
            header[bearer.size()] == '\0') {
            Answer answer = Error(401,
                                  "withdrawing a record takes its token: "
                                  "Authorization: Bearer TOKEN");
            return answer;
        }
        // Only the hash is handed on, made as in Play, so the store can compare it with the
        // tokenHash kept at Insert.
        const StoreResult result = store->Withdraw(id, Sha256Hex(header + bearer.size()));
        switch (result.status) {
            case StoreStatus::Ok:
                return {MHD_HTTP_OK, Json{{"withdrawn", id}}};
            case StoreStatus::NotFound:
                return Error(404, "no record " + std::to_string(id) + " on the board");
            case StoreStatus::Denied:
                return Error(403, "that token does not withdraw record " + std::to_string(id));
            // Whatever status is left, including ones a withdrawal has no special answer for, is
            // reported as a failure of the database.
            default:
                return Error(503, "the board's database cannot be changed now",
                             kRetryWhenNoDatabase);
        }
    }

    Answer Health() {
        const StoreResult result = store->Health();
        if (!result.ok()) {
            return Error(503, "the board's database is not reachable", kRetryWhenNoDatabase);
        }
        // A board whose workers are gone can still show records but take none, so it counts as
        // down. No Retry-After goes with it, since waiting does not bring them back.
        if (!recordWorkers.Running()) {
            return Error(503, "the board's record workers are gone: it needs a restart");
        }
        return {MHD_HTTP_OK, Json{{"status", "up"},
                                  {"database", "reachable"},
                                  {"rules", RulesText(RulesIdentity())}}};
    }

    static Answer WrongMethod(const char* allowed) {
        return Error(405, std::string("this address answers ") + allowed);
    }

    MHD_Result SendWrongMethod(MHD_Connection* connection, const char* allowed) {
        return Send(connection, WrongMethod(allowed));
    }

    // Everything but a sent record, answered once its request is whole.
    MHD_Result Route(MHD_Connection* connection, const std::string& url,
                     const std::string& method) {
        // HEAD is handled as GET; MHD sends the headers of the queued response and leaves out its
        // body.
        const bool get = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
        const std::string records = "/api/records/";
        // Before any path is looked at, so a browser's preflight gets its answer for every
        // address.
        if (method == MHD_HTTP_METHOD_OPTIONS) {
            return Preflight(connection);
        }
        if (url == "/api/board") {
            return get ? Send(connection, BoardPage(connection))
                       : SendWrongMethod(connection, "GET");
        }
        if (url == "/health") {
            return get ? Send(connection, Health()) : SendWrongMethod(connection, "GET");
        }
        // A POST here was marked submit in Access and never reaches Route, so any method that
        // arrives is a wrong one. This exact match is needed because the prefix below ends in a
        // slash.
        if (url == "/api/records") {
            return SendWrongMethod(connection, "POST");
        }
        if (url.rfind(records, 0) == 0) {
            std::int64_t id = 0;
            // Only digits may follow the prefix: "/api/records/12" gives 12, while
            // "/api/records/12/x", "/api/records/" and "/api/records/0" get 404.
            if (!ParseWhole(url.c_str() + records.size(), 18, &id) || id < 1) {
                return Send(connection, Error(404, "a record's address is /api/records/ID"));
            }
            if (get) {
                return RecordFile(connection, id);
            }
            if (method == MHD_HTTP_METHOD_DELETE) {
                return Send(connection, Withdraw(connection, id));
            }
            return SendWrongMethod(connection, "GET and DELETE");
        }
        // Everything under /api is kept from the site, so an unknown API address gets a JSON 404
        // even if the site's folder has a file of that name.
        if (url == "/api" || url.rfind("/api/", 0) == 0 || !site.Serving()) {
            return Send(connection, Error(404, "nothing at " + url));
        }
        if (!get) {
            return SendWrongMethod(connection, "GET");
        }
        SiteFile file;
        if (!site.Open(url, &file)) {
            return Send(connection, Error(404, "nothing at " + url));
        }
        MHD_Response* response =
            MHD_create_response_from_fd(static_cast<std::uint64_t>(file.size), file.fd);
        if (response == nullptr) {
            // A response made from the descriptor owns it and closes it when destroyed; only when
            // none was made must it be closed here.
            close(file.fd);
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, file.mime);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
        return Queue(connection, MHD_HTTP_OK, response);
    }

    // MHD calls this several times for one request: first with the headers alone and *context
    // null, then for each piece of the body, then with *size 0 at its end. The Request kept in
    // *context carries the state from call to call.
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* data, std::size_t* size,
                             void** context) {
        auto* state = static_cast<State*>(self);
        auto* request = static_cast<Request*>(*context);
        if (request == nullptr) {
            request = new Request;
            *context = request;
            request->submit = std::strcmp(url, "/api/records") == 0 &&
                              std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
            // Answered on the next call, once the request is whole, so that the connection
            // can be kept for the next request.
            return request->submit ? state->BeginSubmit(connection, request) : MHD_YES;
        }
        if (request->submit) {
            return state->Submit(connection, request, data, size);
        }
        if (*size != 0) {
            // A body sent with anything else is read and dropped, up to a point.
            request->received += *size;
            *size = 0;
            return request->received > kMostDiscarded ? MHD_NO : MHD_YES;
        }
        return state->Route(connection, url, method);
    }

    // Runs when MHD is done with a request, also one broken off midway, and is the only place a
    // Request is freed.
    static void Completed(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
        delete static_cast<Request*>(*context);
        *context = nullptr;
    }
};

BoardServer::BoardServer(const BoardCommand& command, std::unique_ptr<Store> store)
    : state_(std::make_unique<State>(command, std::move(store))) {}

// Stops the threads while state_ still exists, since they and MHD's callbacks hold plain pointers
// and references to it. Harmless after an explicit Stop.
BoardServer::~BoardServer() {
    Stop();
}

// The order matters: address and site are checked before anything runs, the record workers are
// forked, then the play threads start, and the daemon comes last, so no request arrives before
// there is a thread to play it. Call it once, as Stop leaves stopping set for good.
bool BoardServer::Start(std::string* why) {
    State& state = *state_;
    sockaddr_storage address;
    bool v6 = false;
    if (!ParseListen(state.command.listen, &address, &v6, why)) {
        return false;
    }
    if (!state.command.site.empty() && !state.site.Open(state.command.site, why)) {
        return false;
    }
    // Before any thread: the record workers are forked from a process of one thread.
    if (!state.recordWorkers.Start(WorkerLimits{}, why)) {
        return false;
    }
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = state.command.workers > 0 ? state.command.workers : static_cast<int>(cores);
    state.capacity = static_cast<std::size_t>(workers + state.command.queue);
    for (int i = 0; i < workers; ++i) {
        state.playThreads.emplace_back([&state] { state.WorkerLoop(); });
    }
    // Between 2 and 8 threads for HTTP: 1 core gives 2, 16 cores give 8. They hand the long work
    // to the play threads, so they need not grow with it.
    const unsigned pool = std::min(8u, std::max(2u, cores));
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ERROR_LOG;
    if (v6) {
        flags |= MHD_USE_IPv6;
    }
    // The options are variadic and not converted, so each value must have the very type MHD reads:
    // the memory limit is a size_t, the other limits are unsigned. The port argument is 0 because
    // the port is in the socket address.
    state.daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &State::Access, &state, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_THREAD_POOL_SIZE, pool, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        kConnectionSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_NOTIFY_COMPLETED, &State::Completed, nullptr, MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_END);
    if (state.daemon == nullptr) {
        *why = "cannot answer at " + state.command.listen + ": " + std::strerror(errno);
        // The play threads are running by now and must be joined before the caller drops the
        // server.
        Stop();
        return false;
    }
    // Asked of the daemon because port 0 in --listen lets the system choose; 0 here means that MHD
    // could not tell.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(state.daemon, MHD_DAEMON_INFO_BIND_PORT);
    state.port = info != nullptr ? info->port : 0;
    return true;
}

int BoardServer::Port() const {
    return state_->port;
}

// May be called more than once: the second time there are no threads to join and no daemon to
// stop. Setting stopping also makes Submit refuse new records with 503.
void BoardServer::Stop() {
    State& state = *state_;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.stopping = true;
    }
    state.wake.notify_all();
    // The records already taken are played and answered before the threads go.
    for (std::thread& thread : state.playThreads) {
        thread.join();
    }
    state.playThreads.clear();
    // After the join, because the play threads resume connections of this daemon, and MHD wants
    // none suspended when it stops.
    if (state.daemon != nullptr) {
        MHD_stop_daemon(state.daemon);
        state.daemon = nullptr;
    }
}

// Runs the board until SIGINT or SIGTERM. Gives 1 when the store or the server cannot start,
// otherwise 0 after a stop.
int ServeBoard(const BoardCommand& command) {
    // Blocked here so that every thread started below leaves them to sigwait.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // process; ignored, it is an ordinary write error.
    signal(SIGPIPE, SIG_IGN);

    std::string why;
    std::unique_ptr<Store> store = OpenStore(command.database, &why);
    if (!store) {
        std::fprintf(stderr, "brakka-board: %s\n", why.c_str());
        return 1;
    }
    BoardServer server(command, std::move(store));
    if (!server.Start(&why)) {
        std::fprintf(stderr, "brakka-board: %s\n", why.c_str());
        return 1;
    }
    // Cut at the last colon as in ParseListen, so an IPv6 host keeps the brackets a URL needs. The
    // port printed is the one in use, not the one asked for.
    const std::string host = command.listen.substr(0, command.listen.rfind(':'));
    std::printf("brakka-board: serving http://%s:%d/ with %s%s%s\n", host.c_str(), server.Port(),
                UrlWithoutPassword(command.database).c_str(),
                command.site.empty() ? "" : " and the site in ", command.site.c_str());
    // Output to a pipe or a file is buffered, and this line would otherwise not show while the
    // process sits in sigwait.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    std::printf("brakka-board: stopping\n");
    std::fflush(stdout);
    server.Stop();
    return 0;
}

}  // namespace board
