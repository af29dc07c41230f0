// The two drawing screens of the kit: CPU buffers of 0x00RRGGBB pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The screen PresentFrame shows.
Screen& BackScreen();
// The current draw target, or nullptr before InitKit.
Screen* DrawTarget();
// Called by SetDrawTarget with kBackScreen or kFrontScreen.
void SelectDrawTarget(int screen);
// Called by InitKit and EndKit.
void OpenScreens(int width, int height);
void CloseScreens();

}  // namespace kit
