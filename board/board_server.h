// The board's HTTP server: the API, the records' workers and their queue, the static site.
#pragma once

#include <memory>
#include <string>

#include "board/command_line.h"
#include "board/record_check.h"
#include "board/store.h"

namespace board {

class BoardServer {
  public:
    BoardServer(const BoardCommand& command, std::unique_ptr<Store> store);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Starts answering at command.listen; false with *why when it cannot.
    bool Start(std::string* why);
    // The port it answers on (the one taken, for port 0).
    int Port() const;
    // Finishes the records being played, then stops answering.
    void Stop();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// serve: runs until SIGINT or SIGTERM; the exit status.
int ServeBoard(const BoardCommand& command);

}  // namespace board
