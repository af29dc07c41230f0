// The platform-free half of brakka-replay's HTTP: addresses, the request and the answer.
#include "tools/replay/http_post.h"

#include <cctype>
#include <cstdlib>

// The fields are filled as the parse goes on, so after a false return *address may be half
// written. A URL without a port leaves address->port as it was, which is "80" in a fresh
// HttpAddress.
bool ParseHttpAddress(const std::string& url, HttpAddress* address, std::string* why) {
    const std::string scheme = "http://";
    if (url.compare(0, 8, "https://") == 0) {
        *why =
            "https is not spoken here: send to the board's http:// address (a reverse proxy "
            "in front of it does TLS)";
        return false;
    }
    if (url.compare(0, scheme.size(), scheme) != 0) {
        *why = "the board's address must begin with http://";
        return false;
    }
    const std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    address->path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (hostPort.empty()) {
        *why = "the board's address names no host";
        return false;
    }
    std::size_t colon = hostPort.rfind(':');
    if (!hostPort.empty() && hostPort[0] == '[') {
        // [::1]:8787
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            *why = "the board's address has an unclosed [";
            return false;
        }
        // For "[::1]:8787" close is 4, so the host is "::1" and colon becomes 5. The brackets are
        // dropped because getaddrinfo wants the bare address; HttpPostRequest puts them back. The
        // colon is looked for just after the bracket, since those inside belong to the address.
        address->host = hostPort.substr(1, close - 1);
        colon = close + 1 < hostPort.size() && hostPort[close + 1] == ':' ? close + 1
                                                                          : std::string::npos;
    } else {
        address->host = hostPort.substr(0, colon);
    }
    if (colon != std::string::npos) {
        address->port = hostPort.substr(colon + 1);
        // At most five digits, so atoi cannot overflow before the range test: "99999" gets that
        // far and is refused there, as is "0".
        const bool digits = !address->port.empty() && address->port.size() <= 5 &&
                            address->port.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::atoi(address->port.c_str()) < 1 ||
            std::atoi(address->port.c_str()) > 65535) {
            *why = "the board's address has a bad port";
            return false;
        }
    }
    // The host is copied into the request's Host line, where a space or line break would spoil the
    // header. The cast keeps bytes above 0x7f, negative where char is signed, from counting as
    // control characters.
    for (const char c : address->host + address->path) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
            *why = "the board's address holds a space or a control character";
            return false;
        }
    }
    if (address->host.empty()) {
        *why = "the board's address names no host";
        return false;
    }
    return true;
}

// The request goes to `target`; address.path is not used here. "Connection: close" asks the server
// to close after its answer, which is what ends the read loop in HttpExchange.
std::string HttpPostRequest(const HttpAddress& address, const std::string& target,
                            const std::string& contentType, const std::vector<std::uint8_t>& body) {
    // ParseHttpAddress has already cut off the port, so a colon left in the host means an IPv6
    // address, which needs its brackets in the Host line.
    const bool v6 = address.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + address.host + "]" : address.host;
    if (address.port != "80") {
        host += ":" + address.port;
    }
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUser-Agent: brakka-replay\r\nContent-Type: " + contentType +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    // Appended by range, so zero bytes in the body are kept and the length matches Content-Length.
    request.append(body.begin(), body.end());
    return request;
}

namespace {

// A chunked body put together; false when it is not whole.
bool Unchunk(const std::string& chunked, std::string* body) {
    std::size_t at = 0;
    body->clear();
    for (;;) {
        const std::size_t end = chunked.find("\r\n", at);
        if (end == std::string::npos) {
            return false;
        }
        char* stop = nullptr;
        // The size is hexadecimal, and strtoul stops at the first other character, so an extension
        // after ";" is ignored. For "5\r\nhello\r\n0\r\n\r\n" the size is 5, the data starts at 3
        // and the next size line at 10, where the 0 ends the body.
        const unsigned long size = std::strtoul(chunked.c_str() + at, &stop, 16);
        if (stop == chunked.c_str() + at) {
            return false;
        }
        at = end + 2;
        if (size == 0) {
            return true;
        }
        // `at` is at most chunked.size() here, as the line end was found before it, so the
        // subtraction cannot wrap.
        if (size > chunked.size() - at) {
            return false;
        }
        body->append(chunked, at, size);
        // Steps over the data and its line end. This may land beyond the end of a cut-off body;
        // find then returns npos and the next turn gives false.
        at += size + 2;
    }
}

}  // namespace

bool ParseHttpAnswer(const std::string& received, HttpAnswer* answer, std::string* why) {
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (received.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) {
        *why = "the board's answer is not HTTP";
        return false;
    }
    // In "HTTP/1.1 200 OK" the space is at 8 and atoi reads 200 from 9, stopping at the next
    // space.
    const std::size_t space = received.find(' ');
    if (space == std::string::npos || space > headEnd ||
        !std::isdigit(static_cast<unsigned char>(received[space + 1]))) {
        *why = "the board's answer has no status";
        return false;
    }
    answer->status = std::atoi(received.c_str() + space + 1);
    std::string head = received.substr(0, headEnd);
    // Header names may come in either case, so the copy searched below is lowered; the body is
    // taken from `received` and keeps its case.
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string rest = received.substr(headEnd + 4);
    // Chunked coding is tested first, as it decides the body's length even if a Content-Length is
    // there too. The leading line break ties the match to the start of a header line.
    if (head.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
        if (!Unchunk(rest, &answer->body)) {
            *why = "the board's answer was cut off";
            return false;
        }
        return true;
    }
    const std::size_t length = head.find("\r\ncontent-length:");
    if (length != std::string::npos) {
        // 17 is the length of "\r\ncontent-length:"; strtoul skips the blanks before the number.
        const unsigned long size = std::strtoul(head.c_str() + length + 17, nullptr, 10);
        if (size > rest.size()) {
            *why = "the board's answer was cut off";
            return false;
        }
        answer->body = rest.substr(0, size);
        return true;
    }
    // With neither header, the server's close marks the end of the body, so all that came after
    // the head is taken.
    answer->body = rest;
    return true;
}

// Finds the key by its quoted text instead of parsing the object. In {"rank": 3} the key is found
// at 1, the colon at 7 and the value at 9, giving "3". An empty result can also mean that the
// value itself is an empty string.
std::string JsonValue(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\"";
    std::size_t at = json.find(quoted);
    if (at == std::string::npos) {
        return "";
    }
    at = json.find_first_not_of(" \t\r\n", at + quoted.size());
    if (at == std::string::npos || json[at] != ':') {
        return "";
    }
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos) {
        return "";
    }
    std::string value;
    // A number, true, false or null runs up to a comma, a brace or a blank, or to the end of the
    // text.
    if (json[at] != '"') {
        const std::size_t end = json.find_first_of(",} \t\r\n", at);
        return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            // Taking the character after the backslash here keeps an escaped quote from ending the
            // loop.
            const char e = json[++i];
            // \uXXXX is kept as written: the board's messages are plain ASCII.
            value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'u' ? '?' : e;
            if (e == 'u') {
                i += 4;
            }
        } else {
            value += json[i];
        }
    }
    return value;
}
