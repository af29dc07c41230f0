// The entry point: one game object, handed to Run.
#include <memory>

#include "app/game.h"

int main() {
    auto game = std::make_unique<CGame>();
    const int result = game->Run();
    game.reset();
    // A kit that could not start or a file that could not load is a failed run for the shell.
    return result == 0 ? 0 : 1;
}
