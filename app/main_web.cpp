// The browser page's entry point: the game object, started, then handed one frame per refresh.
#include "app/game.h"
#include "assets/image_tables.h"
#include "assets/tile_text.h"
#include "kit/kit.h"
#include "save/replay_file.h"

namespace {

bool RunOneFrame(void* game) {
    return static_cast<CGame*>(game)->RunFrame();
}

// After Escape: the game shuts down as on the desktop; the page keeps the game object, which
// nothing uses any more.
void EndOfGame(void* game) {
    static_cast<void>(static_cast<CGame*>(game)->EndRun());
}

// A sound that came late and broken is a load failure, told as at start.
void LateLoadFailure(void* /*game*/) {
    ShowMessageBox("LOAD FILE ERROR", "MESSAGE");
}

}  // namespace

int main() {
    // Lives as long as the page: main returns before the first frame.
    auto* game = new CGame();
    PageControls controls;
    controls.glyphSheet = kGlyphSheetFile;
    controls.glyphWidth = kGlyphWidth;
    controls.glyphHeight = kGlyphHeight;
    controls.glyphsPerRow = kGlyphsPerRow;
    controls.firstLetter = kFirstLetterGlyph;
    controls.panelRows = kScorePanelBottom;
    controls.watchKey = kWatchKey;
    controls.keptRecord = kKeptReplayFile;
    SetPageControls(controls);
    // A shared link plays its round as soon as the title shows.
    if (const char* link = PageReplayLink()) {
        game->OpenReplayLinkAtStart(link);
    }
    OnLateLoadFailure(LateLoadFailure, game);
    if (!game->StartRun()) {
        delete game;
        return 1;
    }
    RunOnEachRefresh(RunOneFrame, EndOfGame, game);
    return 0;
}
