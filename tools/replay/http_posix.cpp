// brakka-replay's HTTP exchange over POSIX sockets (Linux).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tools/replay/http_post.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, at least 0.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The clamp matters because poll takes a negative timeout as "wait for ever". With 1.9 ms left
    // this gives 1, and once the deadline has passed it gives 0, so poll looks once and returns.
    return left > 0 ? static_cast<int>(left) : 0;
}

// True means that poll reported something, which includes an error or a hang-up, so the caller
// learns the outcome from its next socket call. A signal (EINTR) starts the wait again with the
// time then left, so signals do not stretch the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int ready = poll(&p, 1, MsLeft(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Gives a connected, non-blocking socket that the caller must close, or -1 with *why set.
int Connect(const HttpAddress& address, Clock::time_point deadline, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) {
        *why = "cannot find the board's host " + address.host;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        // Non-blocking from here on: connect returns at once, and the send and recv loops below
        // count on EAGAIN instead of hanging past the deadline.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // Writable means the attempt has finished, not that it worked; SO_ERROR tells which, and
        // its 0 replaces EINPROGRESS. On a timeout error stays EINPROGRESS, so the socket is
        // closed and the next address is tried with whatever time is left.
        if (error == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
            socklen_t size = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        if (error != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        *why = "the board at " + address.host + ":" + address.port + " cannot be reached";
    }
    return fd;
}

}  // namespace

bool HttpExchange(const HttpAddress& address, const std::string& request, HttpAnswer* answer,
                  std::string* why) {
    // One deadline is shared by connecting, sending and receiving; no step gets a fresh 30
    // seconds.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kExchangeSeconds);
    const int fd = Connect(address, deadline, why);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t sent = 0; ok && sent < request.size();) {
        // Without MSG_NOSIGNAL, writing to a connection the board has closed would raise SIGPIPE
        // and end the process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ok = WaitFor(fd, POLLOUT, deadline);
        } else {
            ok = false;
        }
    }
    // A board that refuses at once may close before it has read everything: its answer counts.
    std::string received;
    char buffer[4096];
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            close(fd);
            *why = "the board did not answer within " + std::to_string(kExchangeSeconds) + " s";
            return false;
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            // Another error, such as a reset, ends the reading as a close does; what has arrived
            // by then is still parsed.
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        // Head and body count together: 65536 bytes pass, 65537 do not.
        if (received.size() > kMaxAnswerBytes) {
            close(fd);
            *why = "the board's answer is too long";
            return false;
        }
    }
    close(fd);
    if (received.empty()) {
        *why = ok ? "the board closed without an answer" : "the record could not be sent";
        return false;
    }
    return ParseHttpAnswer(received, answer, why);
}
