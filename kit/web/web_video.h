// Video of the web backend: the page's title and icon, the canvas and its place on the page.
#pragma once

#include <string>

#include "kit/core/backend.h"

namespace webkit {

// Called by Start: the page's caption and icon, the canvas placed at its scale. False, with
// *why set, when the page has no canvas to draw on.
bool OpenCanvas(const kit::WindowSettings& settings, std::string* why);
// Called by Stop: the canvas goes and the page says that the game has ended.
void CloseCanvas();
// Called by the input for Alt+Enter and F11: the page to full screen or back.
void ToggleFullScreen();

}  // namespace webkit
