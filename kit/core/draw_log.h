// A watch on every DrawImage call, for tests that check what a screen draws and in which order.
#pragma once

namespace kit {

using DrawObserver = void (*)(int handle, int x, int y);
// nullptr (the default) watches nothing.
void SetDrawObserver(DrawObserver observer);

}  // namespace kit
