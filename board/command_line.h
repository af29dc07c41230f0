// brakka-board's command line: what to do and with what.
#pragma once

#include <cstdint>
#include <string>

namespace board {

constexpr const char* kDefaultListen = "127.0.0.1:8787";
constexpr const char* kDefaultDatabase = "sqlite:board.db";

struct BoardCommand {
    enum class Action { Serve, Hide, Unhide, Help };
    Action action = Action::Help;
    std::string listen = kDefaultListen;  // ADDR:PORT; port 0 takes a free one and prints it
    std::string database = kDefaultDatabase;
    std::string site;           // a folder served at /, or none
    std::string origin;         // the one other origin whose pages may use the API, or none
    std::int64_t recordId = 0;  // for hide and unhide
    int workers = 0;            // records played at once; 0: one a core
    int queue = 64;             // records waiting beyond those; more get 503
    int perMinute = 20;         // records one address may send a minute; 0: no limit
};

// The command from argv; false with *why (one line) when it is not one.
bool ParseBoardCommand(int argc, const char* const* argv, BoardCommand* command, std::string* why);

// What --help prints.
const char* BoardUsage();

}  // namespace board
