// Sends a record file to a world board over plain HTTP and prints its answer.
#include "tools/replay/send_command.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "save/replay_file.h"
#include "tools/replay/http_post.h"

namespace {

// The name's bytes as a query's value.
std::string QueryValue(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned value matters twice: std::isalnum is undefined for a negative char, and the
        // shifts below need 0 to 255 to stay inside the 16 digits of hex.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '_' || c == '.') {
            out += c;
        } else {
            // A space, 0x20, becomes %20. A multibyte UTF-8 letter is escaped byte by byte, so
            // 0xC3 0xA9 becomes %C3%A9.
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace

// The address and the file are checked before anything is sent, so kSendMalformed means that no
// exchange was attempted.
int SendRecordCommand(const std::string& url, const std::string& path, const std::string& name,
                      std::FILE* out) {
    HttpAddress address;
    std::string why;
    if (!ParseHttpAddress(url, &address, &why)) {
        std::fprintf(stderr, "brakka-replay: %s: %s\n", url.c_str(), why.c_str());
        return kSendMalformed;
    }
    const std::string file = path.empty() ? "vorn.rep" : path;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "brakka-replay: %s: cannot read the record\n", file.c_str());
        return kSendMalformed;
    }
    // No more than a record can be: a larger file is refused here, before it travels.
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // The last, short block makes read fail yet still sets gcount, so the second test keeps the
    // tail: 5000 bytes arrive as 4096, then 904, then 0 ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kMaxReplayBytes) {
            std::fprintf(stderr, "brakka-replay: %s: too large to be a record\n", file.c_str());
            return kSendMalformed;
        }
    }
    // Joining needs exactly one slash here: /board and /board/ both give /board/api/records, and
    // an empty path gives /api/records.
    if (address.path.empty() || address.path.back() != '/') {
        address.path += '/';
    }
    const std::string target = address.path + "api/records?name=" + QueryValue(name);
    HttpAnswer answer;
    if (!HttpExchange(address, HttpPostRequest(address, target, "application/octet-stream", bytes),
                      &answer, &why)) {
        std::fprintf(stderr, "brakka-replay: %s: %s\n", url.c_str(), why.c_str());
        return kSendRefused;
    }
    // Only 201 counts as accepted; another status, even 200, is reported as a refusal below.
    if (answer.status == 201) {
        // The temporary strings behind these c_str() pointers live until the whole fprintf call
        // ends.
        std::fprintf(
            out, "on the board at rank %s: %s points, %s frames (entry %s)\n",
            JsonValue(answer.body, "rank").c_str(), JsonValue(answer.body, "score").c_str(),
            JsonValue(answer.body, "frames").c_str(), JsonValue(answer.body, "id").c_str());
        return kSendOnBoard;
    }
    std::string error = JsonValue(answer.body, "error");
    if (error.empty()) {
        error = "no reason given";
    }
    std::fprintf(stderr, "brakka-replay: the board refused %s (%d): %s\n", file.c_str(),
                 answer.status, error.c_str());
    return kSendRefused;
}
