// Video of the web backend: the page's title and icon, and the back screen put on a 640x400
// canvas that the page shows at the largest whole-number scale that fits, centred on black.
#include "kit/web/web_video.h"

#include <emscripten/html5.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/scale.h"
#include "kit/kit.h"
#include "kit/web/web_page.h"
#include "kit/web/web_sound.h"

namespace {

int screenWidth = 640;
int screenHeight = 400;
// The canvas's bytes as last sent, red, green, blue and alpha 255 (an alpha of 0 would show
// the page through), one little-endian word a pixel: the title stands still, and a picture that
// did not change is not sent again.
std::vector<std::uint32_t> rgba;
bool sentOnce = false;

// The same rule as a desktop window: whole-number scales of real pixels, so each game pixel is
// a sharp square (the canvas is drawn with image-rendering: pixelated).
void PlaceCanvas() {
    int size[2] = {0, 0};
    brakka_page_measure(size);
    const kit::Placement p = kit::FitWholeScale(size[0], size[1], screenWidth, screenHeight);
    brakka_page_place(p.scale, p.left, p.top);
}

EM_BOOL OnResize(int /*eventType*/, const EmscriptenUiEvent* /*event*/, void* /*userData*/) {
    PlaceCanvas();
    return EM_FALSE;
}

EM_BOOL OnFullScreenChange(int /*eventType*/, const EmscriptenFullscreenChangeEvent* /*event*/,
                           void* /*userData*/) {
    PlaceCanvas();
    return EM_FALSE;
}

}  // namespace

namespace webkit {

bool OpenCanvas(const kit::WindowSettings& settings, std::string* why) {
    screenWidth = settings.width;
    screenHeight = settings.height;
    std::size_t iconSize = 0;
    const unsigned char* icon = FindProgramResource(settings.iconResource, &iconSize);
    if (brakka_page_open(settings.caption.c_str(), icon, icon != nullptr ? iconSize : 0) == 0) {
        *why = "brakka: the page has no canvas to draw on";
        return false;
    }
    rgba.assign(static_cast<std::size_t>(screenWidth) * static_cast<std::size_t>(screenHeight),
                0xff000000u);
    sentOnce = false;
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                             OnFullScreenChange);
    PlaceCanvas();
    return true;
}

void CloseCanvas() {
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                             nullptr);
    rgba = std::vector<std::uint32_t>();
    brakka_page_ended();
}

void ToggleFullScreen() {
    brakka_page_toggle_full_screen();
}

}  // namespace webkit

namespace backend {

void SetCaption(const char* text) {
    // Only the title: the icon and the canvas are already there.
    brakka_page_set_title(text);
}

void ShowCursor(bool visible) {
    brakka_page_show_cursor(visible ? 1 : 0);
}

// A page cannot move the pointer; with it hidden over the canvas, there is nothing to move.
void MoveCursor(int /*x*/, int /*y*/) {}

int Present(const std::uint32_t* pixels, int width, int height) {
    webkit::NoteSoundLevels();
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels == nullptr || rgba.size() != count) {
        return -1;
    }
    // 0x00RRGGBB to the canvas's words, noting on the way whether anything changed.
    std::uint32_t changed = sentOnce ? 0u : 1u;
    std::uint32_t* to = rgba.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        const std::uint32_t word =
            0xff000000u | (p & 0xffu) << 16 | (p & 0xff00u) | (p >> 16 & 0xffu);
        changed |= word ^ to[i];
        to[i] = word;
    }
    if (changed == 0) {
        return 0;
    }
    sentOnce = true;
    return brakka_page_present(reinterpret_cast<const std::uint8_t*>(rgba.data()), width, height);
}

}  // namespace backend
