// brakka-replay's HTTP exchange over Winsock (Windows).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "tools/replay/http_post.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket can be written or read, and gives false on a timeout, a failed select or
// a socket marked in the exception set alone. Once the deadline has passed it returns without
// looking at the socket.
bool WaitFor(SOCKET s, bool writing, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return false;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Windows reports a failed non-blocking connect in the exception set, not the write set.
    // Without it a refused connection would be waited on until the deadline.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    // timeval wants whole seconds and the remaining microseconds apart: 2500000 becomes 2 and
    // 500000.
    timeval wait{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
    const int ready = select(0, writing ? nullptr : &set, writing ? &set : nullptr, &failed, &wait);
    // select leaves in `set` just the sockets that are ready, so this tells ready from failed.
    return ready > 0 && FD_ISSET(s, &set);
}

// Needs Winsock started already. Gives a non-blocking socket that the caller must close, or
// INVALID_SOCKET with *why set.
SOCKET Connect(const HttpAddress& address, Clock::time_point deadline, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) {
        *why = "cannot find the board's host " + address.host;
        return INVALID_SOCKET;
    }
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            continue;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        bool connected = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
        // WSAEWOULDBLOCK here means the attempt is under way. WaitFor is true only when the socket
        // turns writable, which is a made connection, so the result needs no further query.
        if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
            connected = WaitFor(s, true, deadline);
        }
        if (!connected) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    // The list is needed until the last connect, since each `a` points into it.
    freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        *why = "the board at " + address.host + ":" + address.port + " cannot be reached";
    }
    return s;
}

// Winsock started for one exchange and ended after it.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    // WSACleanup must match a successful WSAStartup, so a failed start is not undone.
    ~WinsockSession() {
        if (started) {
            WSACleanup();
        }
    }
    bool started = false;
};

}  // namespace

bool HttpExchange(const HttpAddress& address, const std::string& request, HttpAnswer* answer,
                  std::string* why) {
    // Made before the socket, so that its destructor runs on each return path, after closesocket.
    WinsockSession session;
    if (!session.started) {
        *why = "Winsock did not start";
        return false;
    }
    // Connecting, sending and receiving all draw on this one deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kExchangeSeconds);
    const SOCKET s = Connect(address, deadline, why);
    if (s == INVALID_SOCKET) {
        return false;
    }
    bool ok = true;
    for (std::size_t sent = 0; ok && sent < request.size();) {
        const int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n > 0) {
            // send may take part of the data; the next turn goes on from there.
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            ok = WaitFor(s, true, deadline);
        } else {
            // A failed send ends this loop but not the exchange: the board may have answered and
            // closed early, and that answer is still read below.
            ok = false;
        }
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        // A close by the server also counts as readable; recv then gives 0 and the loop ends.
        if (!WaitFor(s, false, deadline)) {
            closesocket(s);
            *why = "the board did not answer within " + std::to_string(kExchangeSeconds) + " s";
            return false;
        }
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK) {
                continue;
            }
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        // Tested after each piece is added, so `received` can pass the limit by at most one buffer
        // before the answer is given up.
        if (received.size() > kMaxAnswerBytes) {
            closesocket(s);
            *why = "the board's answer is too long";
            return false;
        }
    }
    closesocket(s);
    // `ok` decides the message only when nothing came back; after a failed send, received bytes
    // are parsed as usual.
    if (received.empty()) {
        *why = ok ? "the board closed without an answer" : "the record could not be sent";
        return false;
    }
    return ParseHttpAnswer(received, answer, why);
}
