// The real game on the SDL kit inside a test process: its data, its frames one at a time or Run.
#include "tests/desktop/player/player_game.h"

#include "kit/kit.h"
#include "tests/support/game_harness.h"

namespace player {

GameFolder::GameFolder() {
    fixtures::CopyGameData();
}

FrameByFrame::FrameByFrame(CGame& game) : game_(game), started_(game.StartRun()) {}

FrameByFrame::~FrameByFrame() {
    if (started_) {
        game_.EndRun();
    } else {
        // The game leaves the kit open after a failed start because its process ends right
        // there; the next test of this process needs it closed.
        EndKit();
    }
}

bool FrameByFrame::Frame() {
    return started_ && game_.RunFrame();
}

namespace {

void Notify(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

}  // namespace

void ScriptedGame::LoadData() {
    CGame::LoadData();
    Notify(afterLoad);
}

void ScriptedGame::SaveData() {
    CGame::SaveData();
    saved = true;
}

void ScriptedGame::Start() {
    CGame::Start();
    Notify(afterStart);
}

void ScriptedGame::Title() {
    CGame::Title();
    AfterHandler();
}

void ScriptedGame::Play() {
    CGame::Play();
    AfterHandler();
}

void ScriptedGame::GameOver() {
    CGame::GameOver();
    AfterHandler();
}

void ScriptedGame::AfterHandler() {
    ++frames;
    Notify(afterHandler);
}

int RunGame(ScriptedGame& game) {
    harness::ResetProcessTables();
    return game.Run();
}

}  // namespace player
