// Stands in for the SDL calls through which the SDL backend shows a frame, so that a test
// program or a preloaded library sees every frame reach the window without the backend knowing.
// Written without SDL's headers, so that it also builds into the benchmark's preloaded clock.
#pragma once

namespace presentwatch {

// Defined by the program that links the interposer. Called after SDL has shown (or failed to
// show) a frame, on the thread that presented it: `window` is SDL's window, or nullptr where it
// cannot be told; `shown` is false when SDL reported a failure.
void FramePresented(void* window, bool shown);

}  // namespace presentwatch
