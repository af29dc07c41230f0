// The real game on the SDL kit inside a test process: its data, its frames one at a time or Run.
#pragma once

#include <functional>
#include <string>

#include "app/game.h"
#include "tests/support/fixtures.h"

namespace player {

// A scratch folder holding the shipped data files, the current directory while it lives.
class GameFolder {
  public:
    GameFolder();
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

  private:
    fixtures::ScratchDir dir_;
};

// The game one frame at a time through Run's own three parts: its start, then one turn of its
// loop per Frame call (so the test sets the input between frames), and its end.
class FrameByFrame {
  public:
    explicit FrameByFrame(CGame& game);
    ~FrameByFrame();
    FrameByFrame(const FrameByFrame&) = delete;
    FrameByFrame& operator=(const FrameByFrame&) = delete;

    bool Started() const { return started_; }
    // One turn of the loop; false, with no frame run, once the window is closed or Escape held.
    bool Frame();

  private:
    CGame& game_;
    bool started_;
};

// A CGame that hands the test each frame, after the handler and before the present, and notes
// which of its operations Run called.
class ScriptedGame : public CGame {
  public:
    void LoadData() override;
    void SaveData() override;
    void Start() override;
    void Title() override;
    void Play() override;
    void GameOver() override;

    std::function<void()> afterLoad;     // once the data is loaded, before Start
    std::function<void()> afterStart;    // right after Start
    std::function<void()> afterHandler;  // in every frame
    int frames = 0;                      // frames whose handler has run
    bool saved = false;

  private:
    void AfterHandler();
};

// Run in a fresh process state, as the entry point calls it.
int RunGame(ScriptedGame& game);

}  // namespace player
