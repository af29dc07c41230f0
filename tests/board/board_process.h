// A brakka-board server run as a program for a test, and plain HTTP to it over loopback.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace boardtest {

struct HttpReply {
    int status = 0;                              // 0 when no answer came
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One request on a connection of its own, which the server may close when it has answered.
HttpReply Http(int port, const std::string& method, const std::string& target,
               const std::string& body = std::string(),
               const std::vector<std::string>& headers = {});
HttpReply Post(int port, const std::string& target, const std::vector<std::uint8_t>& bytes);

// `brakka-board serve --listen 127.0.0.1:0 ARGS...`, ended (SIGTERM, then SIGKILL) when it goes.
class BoardProcess {
  public:
    explicit BoardProcess(const std::vector<std::string>& args);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // The port it serves on, once it says so; 0 when it did not start (Output() says why).
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Everything it wrote, stdout and stderr.
    std::string Output();
    // Ends it at once, as a crash or a power cut would; waits for it to be gone.
    void Kill();
    // Its exit status after SIGTERM (-1 if it did not end by itself).
    int Stop();
    // The record workers playing now: the children of the process it forks them from.
    std::vector<pid_t> RecordWorkers() const;

  private:
    void Drain(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string output_;
};

// The processes pid started that are there now.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The brakka-board program of this build.
std::string BoardProgram();

}  // namespace boardtest
