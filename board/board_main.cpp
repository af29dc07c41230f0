// brakka-board: serves the world board, or hides and unhides one of its records.
#include <cstdio>
#include <string>

#include "board/board_server.h"
#include "board/command_line.h"
#include "board/store.h"

namespace {

// hide ID / unhide ID: works beside a running server, which shows the change at its next read.
int SetHidden(const board::BoardCommand& command, bool hidden) {
    std::string why;
    auto store = board::OpenStore(command.database, &why);
    if (!store) {
        std::fprintf(stderr, "brakka-board: %s\n", why.c_str());
        return 1;
    }
    const board::StoreResult result = store->SetHidden(command.recordId, hidden);
    if (!result.ok()) {
        std::fprintf(stderr, "brakka-board: %s\n", result.message.c_str());
        return 1;
    }
    std::printf("record %lld %s\n", static_cast<long long>(command.recordId),
                hidden ? "hidden: off the board" : "back on the board");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    board::BoardCommand command;
    std::string why;
    if (!board::ParseBoardCommand(argc, argv, &command, &why)) {
        std::fprintf(stderr, "brakka-board: %s\n\n%s", why.c_str(), board::BoardUsage());
        return 2;
    }
    switch (command.action) {
        case board::BoardCommand::Action::Help:
            std::fputs(board::BoardUsage(), stdout);
            return 0;
        case board::BoardCommand::Action::Hide:
            return SetHidden(command, true);
        case board::BoardCommand::Action::Unhide:
            return SetHidden(command, false);
        case board::BoardCommand::Action::Serve:
            break;
    }
    return board::ServeBoard(command);
}
