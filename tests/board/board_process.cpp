// The server under test as a program of its own, as a player's machine would run it.
#include "tests/board/board_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/fixtures.h"

namespace boardtest {

namespace {

// How long an answer may take on a busy machine before the test calls it lost.
constexpr int kAnswerMs = 60000;

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast keeps bytes above 127 from reaching std::tolower as negative numbers, for which
        // its result is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// send may take only part of the text, so this goes on from where the last call stopped.
// MSG_NOSIGNAL turns a connection the server has closed into a false return; without it SIGPIPE
// would end the whole test program.
bool SendAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t sent = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Anything without a full head, or not starting as HTTP/1.1, comes back as the default reply with
// status 0. In "HTTP/1.1 201 Created" the number starts at offset 9 and atoi stops at the space,
// giving 201. A header sent twice keeps its last value. The body is all that follows the blank
// line, whatever Content-Length says.
HttpReply Parse(const std::string& raw) {
    HttpReply reply;
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0) {
        return reply;
    }
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    reply.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
        // getline cuts at the newline only, so the carriage return is still there, except on the
        // last header, whose line end was left out of the head.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') {
                ++value;
            }
            reply.headers[Lower(line.substr(0, colon))] = line.substr(value);
        }
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

}  // namespace

std::string BoardProgram() {
    return BRAKKA_BOARD_PROGRAM;
}

HttpReply Http(int port, const std::string& method, const std::string& target,
               const std::string& body, const std::vector<std::string>& headers) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    HttpReply none;
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return none;
    }
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                          "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n";
    for (const std::string& header : headers) {
        // Callers give each header without its line end; the empty line after the loop closes the
        // head.
        request += header + "\r\n";
    }
    request += "\r\n";
    // A server that answers before the whole body is read may close the connection: what it
    // answered is still read.
    SendAll(fd, request) && SendAll(fd, body);
    std::string raw;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(kAnswerMs));
    for (;;) {
        // The time left is worked out anew for each read, so one deadline covers the whole answer
        // and a server that trickles bytes cannot stretch it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        pollfd wait = {fd, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        char chunk[8192];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server has closed the connection, which marks the end of the answer, as
        // the request asked for Connection: close.
        if (got <= 0) {
            break;
        }
        raw.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return Parse(raw);
}

HttpReply Post(int port, const std::string& target, const std::vector<std::uint8_t>& bytes) {
    return Http(port, "POST", target, std::string(bytes.begin(), bytes.end()));
}

BoardProcess::BoardProcess(const std::vector<std::string>& args) {
    int ends[2];
    // Close-on-exec keeps the pipe's own descriptors out of programs started later. The copies
    // dup2 makes on 1 and 2 do not carry the flag, so the server still writes into the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> all = {BoardProgram(), "serve", "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        // These pointers lead into the strings of `all`, which must not change or go before execv
        // has used them.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(ends[1], 1);
        dup2(ends[1], 2);
        execv(argv[0], argv.data());
        // _exit leaves the child without flushing stdio buffers or running exit handlers copied
        // from the test program.
        _exit(127);
    }
    // With the parent's writing end closed, a read can see end of file once the last process
    // holding the other copies is gone.
    close(ends[1]);
    out_ = ends[0];
    // Waits for the line that names the port, or for the program to end.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(20000));
    const std::string serving = "serving http://127.0.0.1:";
    while (port_ == 0 && std::chrono::steady_clock::now() < until) {
        const std::size_t before = output_.size();
        Drain(100);
        const std::size_t at = output_.find(serving);
        if (at != std::string::npos) {
            port_ = std::atoi(output_.c_str() + at + serving.size());
        } else if (output_.size() == before && waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // waitpid has collected the child here, so its number may be given to another process
            // and must not be signalled later. The port stays 0, which tells the test that the
            // start failed.
            pid_ = -1;
            break;
        }
    }
}

BoardProcess::~BoardProcess() {
    Stop();
    if (out_ >= 0) {
        close(out_);
    }
}

// Only the first poll waits, up to timeoutMs; once something has come, the rest is taken as long
// as it is ready. At end of file or on an error it returns with what it has.
void BoardProcess::Drain(int timeoutMs) {
    pollfd wait = {out_, POLLIN, 0};
    while (out_ >= 0 && poll(&wait, 1, timeoutMs) > 0) {
        char chunk[4096];
        const ssize_t got = read(out_, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        output_.append(chunk, static_cast<std::size_t>(got));
        timeoutMs = 0;
    }
}

std::string BoardProcess::Output() {
    Drain(0);
    return output_;
}

// A second call finds pid_ at -1 and signals nothing. The pipe stays open, so Output() can still
// fetch what was written before the end.
void BoardProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    port_ = 0;
}

// Returns -1 too when the process was already collected or a signal ended it. The status comes
// from the waitpid call that ends the loop.
int BoardProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(fixtures::ScaledMilliseconds(30000));
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        // Reading while waiting keeps a server that is still writing from blocking on a full pipe
        // and so never ending.
        Drain(50);
        if (std::chrono::steady_clock::now() > until) {
            Kill();
            return -1;
        }
    }
    Drain(0);
    pid_ = -1;
    port_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes pid started that are there now.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // Linux lists children by the thread that started them, so each thread of the process has to
    // be asked.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) {
        return children;
    }
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        pid_t child = 0;
        while (list >> child) {
            children.push_back(child);
        }
    }
    closedir(folder);
    return children;
}

// Goes two levels down from the server, through each direct child to its children. With no server
// running pid_ is -1, no such /proc folder opens, and the list is empty.
std::vector<pid_t> BoardProcess::RecordWorkers() const {
    std::vector<pid_t> workers;
    for (pid_t spawner : ChildrenOf(pid_)) {
        for (pid_t worker : ChildrenOf(spawner)) {
            workers.push_back(worker);
        }
    }
    return workers;
}

}  // namespace boardtest
