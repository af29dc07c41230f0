// The entry point: one game object, handed to Run; or, with --verify, a replay checked with no
// window.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/game.h"
#include "app/verify_command.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--verify") == 0) {
        if (argc > 3) {
            std::fprintf(stderr, "usage: brakka --verify [REPLAY]\n");
            return kVerifyRefused;
        }
        return VerifyReplayCommand(argc == 3 ? argv[2] : nullptr, stdout);
    }
    auto game = std::make_unique<CGame>();
    // A replay opened from the file manager or the command line is watched from the title.
    if (argc >= 2) {
        game->OpenReplayAtStart(argv[1]);
    }
    const int result = game->Run();
    game.reset();
    // A kit that could not start or a file that could not load is a failed run for the shell.
    return result == 0 ? 0 : 1;
}
