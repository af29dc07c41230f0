// A plain HTTP/1.1 POST for brakka-replay --send: one request, one answer, over the system's own
// sockets (POSIX on Linux, Winsock on Windows). http:// only: https is for a reverse proxy in
// front of the board. The answer is bounded in size and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// The parts of an "http://HOST[:PORT][/PATH]" address; false with a reason when it is not one.
struct HttpAddress {
    std::string host;
    std::string port = "80";
    std::string path = "/";
};
bool ParseHttpAddress(const std::string& url, HttpAddress* address, std::string* why);

// The request's bytes, and the answer's status and body from the bytes received (false with a
// reason when they are not an HTTP answer). Shared by both platforms' sockets.
std::string HttpPostRequest(const HttpAddress& address, const std::string& target,
                            const std::string& contentType, const std::vector<std::uint8_t>& body);
bool ParseHttpAnswer(const std::string& received, HttpAnswer* answer, std::string* why);

// A value of a flat JSON object's key as text (a string unescaped, a number as written); empty
// when the key is not there. The board's answers are flat objects.
std::string JsonValue(const std::string& json, const std::string& key);

// The most an answer may be, and how long the whole exchange may take.
constexpr std::size_t kMaxAnswerBytes = 64u * 1024u;
constexpr int kExchangeSeconds = 30;

// Sends the request to the address's host and port and reads the answer until the server
// closes. False with a reason when the board cannot be reached or the answer is no answer.
// One file a platform: http_posix.cpp, http_winsock.cpp.
bool HttpExchange(const HttpAddress& address, const std::string& request, HttpAnswer* answer,
                  std::string* why);
