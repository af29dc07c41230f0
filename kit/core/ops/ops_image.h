// The image operations: the handles the kit issues, each a view of a decoded sheet, and the
// drawing of one onto the current draw target.
#pragma once

namespace kit {

// Drops every image handle; the next load issues handle 0 again. Called by EndKit, and by the
// image fuzzer between inputs.
void ForgetImages();

// A watch on every DrawImage call, for tests that check what a screen draws and in which order.
using DrawObserver = void (*)(int handle, int x, int y);
// nullptr (the default) watches nothing.
void SetDrawObserver(DrawObserver observer);

}  // namespace kit
