// CFrame: the base of the game object, owner of the program's life and of the frame loop.
#pragma once

#include <cstdint>

class CFrame {
  public:
    virtual ~CFrame() = default;

    // The game object's operations, in slot order. Slot 5 + n is the handler of screen state n.
    virtual void LoadData() = 0;  // throws a negative int code when a load step fails
    virtual void SaveData() = 0;
    virtual void Start() = 0;
    virtual void OnOpening() = 0;
    virtual void Reset() = 0;
    virtual void Title() = 0;
    virtual void Option() = 0;
    virtual void Opening() = 0;
    virtual void Play() = 0;
    virtual void Clear() = 0;
    virtual void GameOver() = 0;

    // The program's whole life: StartRun, then RunFrame until it says stop, then EndRun. -1 when
    // the kit cannot start or a load step fails; else EndKit's result. Called once, by main.
    int Run();

    // Run's three parts, for a host that hands out frames one at a time instead of looping (a
    // browser page calls RunFrame once per display refresh).
    // The steps up to the first frame: kit set-up, loading, Start, the title state. False when the
    // game cannot go on: the kit did not start, or a load step failed and the load error has been
    // shown and closed. Then no frame may run and, as after a failed load, the kit is left as it
    // is.
    bool StartRun();
    // One turn of the frame loop: the top-of-frame test, then clear, handler, present and the wait
    // up to the 16 ms floor. False, with no frame run, once the window has been closed or Escape is
    // held; from then on only EndRun may follow.
    bool RunFrame();
    // After the last frame: SaveData and EndKit; EndKit's result.
    int EndRun();

    std::int32_t screenState;  // 0 title, 3 play, 5 game over; set by Run before the first frame

  protected:
    // While a replay is watched Escape ends the watch, not the program; the game keeps the key
    // until it has been let go.
    bool escapeKept = false;
    // A paused replay holds its picture: the loop then leaves the back screen as it was drawn.
    bool holdPicture = false;
};

// The wait that tops a frame up to the 16 ms floor, from the clock readings at the end of the
// previous frame and now. The difference is taken modulo 2^31 so a wrapped clock never asks
// for a wait of weeks.
int FrameWaitMs(std::int32_t lastFrameTime, std::int32_t now);
