// The real game on the SDL kit inside a test process: its data, its frames one at a time or Run.
#include "tests/player/player_game.h"

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/kit.h"
#include "play/field.h"

namespace player {

GameFolder::GameFolder() {
    fixtures::CopyGameData();
}

// RunGame calls this before Run, so a second game in the same test process does not inherit the
// first one's tables, sound switch or terrain.
void FreshProcess() {
    SpriteTable.clear();
    GlyphTable.clear();
    SoundTable.clear();
    soundEnabled = true;
    RestartTerrain();
}

// Sets started_ only as the last step: when InitKit fails or LoadData throws an int, Frame returns
// false without touching the kit.
FrameByFrame::FrameByFrame(CGame& game) : game_(game) {
    SetWindowCaption("Brakka Vornathrix");
    SetWindowIconResource(101);
    SetScreenMode(640, 400, 32, 60);
    ChangeWindowMode(1);
    if (InitKit() != 0) {
        return;
    }
    SetCursorVisible(0);
    SetCursorPosition(0, 0);
    SeedRandom(10);
    SetDrawTarget(kBackScreen);
    try {
        game_.LoadData();
    } catch (int) {
        return;
    }
    game_.Start();
    game_.screenState = TitleScreen;
    started_ = true;
}

// Saves only after a complete start, so a failed load never writes a save; EndKit runs either way.
FrameByFrame::~FrameByFrame() {
    if (started_) {
        game_.SaveData();
    }
    EndKit();
}

bool FrameByFrame::Frame() {
    if (!started_ || PumpMessages() != 0 || IsKeyDown(0x01) != 0) {
        return false;
    }
    ClearDrawTarget();
    // The state is read once per frame, so a handler that changes screenState takes effect on the
    // next call. Any other state presents just the cleared screen.
    switch (game_.screenState) {
        case TitleScreen:
            game_.Title();
            break;
        case PlayScreen:
            game_.Play();
            break;
        case GameOverScreen:
            game_.GameOver();
            break;
        default:
            break;
    }
    PresentFrame();
    return true;
}

void ScriptedGame::LoadData() {
    CGame::LoadData();
    if (afterLoad) {
        afterLoad();
    }
}

void ScriptedGame::SaveData() {
    // Runs first, so saved stays unset if the real save throws.
    CGame::SaveData();
    saved = true;
}

void ScriptedGame::Start() {
    CGame::Start();
    if (afterStart) {
        afterStart();
    }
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
    // Counted before the hook runs, so afterHandler already sees the current frame included.
    ++frames;
    if (afterHandler) {
        afterHandler();
    }
}

int RunGame(ScriptedGame& game) {
    FreshProcess();
    return game.Run();
}

}  // namespace player
