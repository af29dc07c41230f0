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

    // Sets up the kit, loads, runs frames until the window closes or Escape is held, shuts down.
    // -1 when the kit cannot start; else EndKit's result (or -1 after a load failure).
    int Run();

    std::int32_t screenState;  // 0 title, 3 play, 5 game over; set by Run before the first frame

  private:
    void RunFrame();
};

// The wait that tops a frame up to the 16 ms floor, from the clock readings at the end of the
// previous frame and now. The difference is taken modulo 2^31 so a wrapped clock never asks
// for a wait of weeks.
int FrameWaitMs(std::int32_t lastFrameTime, std::int32_t now);
