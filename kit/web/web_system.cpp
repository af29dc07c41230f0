// System side of the web backend: start and stop, the frame count, the clock, the message
// dialog, and the page's frame loop that hands the game one frame per display refresh.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/input.h"
#include "kit/core/pacing/pacer.h"
#include "kit/kit.h"
#include "kit/web/web_file.h"
#include "kit/web/web_input.h"
#include "kit/web/web_page.h"
#include "kit/web/web_sound.h"
#include "kit/web/web_video.h"

namespace {

int pumps = 0;

struct Host {
    bool (*frame)(void*) = nullptr;
    void (*done)(void*) = nullptr;
    void* context = nullptr;
    kit::Pacer pacer;
};
Host host;

// Called by the browser once per display refresh. While the page is hidden or has lost the
// focus the game stands still, as a desktop window in the background does. The pacer picks the
// refreshes the game's frames run on (kit/core/pacing/pacer.h).
void OnRefresh(void* /*unused*/) {
    if (brakka_page_active() == 0) {
        return;
    }
    if (!host.pacer.Refresh(brakka_page_refresh_time())) {
        return;
    }
    if (!host.frame(host.context)) {
        brakka_page_stop_refreshes();
        host.done(host.context);
    }
}

}  // namespace

const char* PageReplayLink() {
    // Read once: the page keeps its address for the whole visit.
    static const char* link = brakka_page_replay_link();
    return link;
}

void RunOnEachRefresh(bool (*frame)(void* context), void (*done)(void* context), void* context) {
    host = Host{};
    host.frame = frame;
    host.done = done;
    host.context = context;
    // The browser calls back once a refresh, however coarse its clock.
    host.pacer = kit::Pacer(true);
    // Once per refresh, from the next one; the entry point returns and the page goes on.
    brakka_page_run_each_refresh(OnRefresh, nullptr);
}

namespace backend {

bool Start(const kit::WindowSettings& settings, std::string* why) {
    pumps = 0;
    if (!webkit::OpenCanvas(settings, why)) {
        return false;
    }
    webkit::StartInput();
    webkit::StartSound();
    webkit::RestoreKeptFiles();
    return true;
}

int Stop() {
    webkit::StopSound();
    webkit::StopInput();
    webkit::CloseCanvas();
    return 0;
}

// A page is never closed under a running game: closing the tab ends everything at once.
int Pump() {
    brakka_page_note_frame(pumps++);
    webkit::ReadInputLevels();
    brakka_page_note_input(kit::KeyboardBits() | kit::PadBits(kit::Pad()));
    return 0;
}

// The frame loop runs no frame while the page is in the background.
void WaitWhileInactive() {}

std::uint32_t Milliseconds() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

// The page's frames keep the display's beat (OnRefresh), and a page cannot block.
void Sleep(int /*ms*/) {}

// The page's refresh callback calls the pacer itself.
kit::RefreshSource Refreshes() {
    return kit::RefreshSource{};
}

void MessageBox(const char* text, const char* caption) {
    brakka_page_message(text, caption);
}

}  // namespace backend
