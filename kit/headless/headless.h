// The headless backend's controls: a script stands in for the player, the window and the clock,
// and the backend records what the game did with the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// What the outside world does, frame by frame. Frame n is the frame whose top-of-loop
// PumpMessages was the n-th call (from 0).
class Script {
  public:
    virtual ~Script() = default;
    // False closes the window: PumpMessages returns -1 from this frame on.
    virtual bool WindowOpen(int /*frame*/) { return true; }
    // Which scan codes (DirectInput numbering) are held during the frame.
    virtual bool KeyHeld(int /*frame*/, int /*scanCode*/) { return false; }
    // The first pad during the frame: connected, stick and buttons (bit n-1 for button n).
    virtual bool PadConnected(int /*frame*/) { return false; }
    virtual std::uint32_t PadButtons(int /*frame*/) { return 0; }
    virtual int PadAxisX(int /*frame*/) { return 0; }
    virtual int PadAxisY(int /*frame*/) { return 0; }
    // How long the frame's work takes on the virtual clock, counted at its PresentFrame.
    virtual int FrameCostMs(int /*frame*/) { return 16; }
    // Called by PresentFrame with the back screen (0x00RRGGBB, width x height).
    virtual void Presented(int /*frame*/, const std::uint32_t* /*pixels*/, int /*width*/,
                           int /*height*/) {}
};

struct SoundCall {
    enum Kind { Play, Stop } kind;
    int handle;
    int voice;     // Play only
    int playMode;  // Play only
};

// Resets the backend for a fresh run: the script (not owned; nullptr means none), the clock
// start, and whether Start fails as a missing display would. There is no sound device to
// miss: the kit's mixer runs without one, and a test hears it through kit::MixOutput.
struct Options {
    Script* script = nullptr;
    std::uint32_t clockStartMs = 1000000;
    bool failStart = false;
};
void Configure(const Options& options);

std::uint32_t ClockMs();
// Every sleep the game asked for, in order.
const std::vector<int>& Sleeps();
// Every sound start and stop that reached the mixer, in order, with the voice a start took.
const std::vector<SoundCall>& SoundCalls();
// Message boxes shown, as "caption: text".
const std::vector<std::string>& MessageBoxes();
// How many times Start and Stop ran.
int StartCount();
int StopCount();

}  // namespace headless
