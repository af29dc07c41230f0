// Sends key presses through the X server as a player's keyboard does (XTest), each at a random
// moment, and prints when each was sent, in ms of the clock SDL's performance counter reads on
// Linux (CLOCK_MONOTONIC_RAW), one a line. Used by bench/latency.sh.
//
// key_sender KEYSYM COUNT: COUNT presses of the key named KEYSYM (an X keysym name, "x"), each
// held 20 ms, 60 to 160 ms apart.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

double ClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SleepMs(double ms) {
    timespec span{};
    span.tv_sec = static_cast<time_t>(ms / 1000.0);
    span.tv_nsec = static_cast<long>((ms - static_cast<double>(span.tv_sec) * 1000.0) * 1e6);
    nanosleep(&span, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_sender KEYSYM COUNT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_sender: no X server\n");
        return 1;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    if (key == 0 || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "key_sender: no key %s or no XTest\n", argv[1]);
        return 1;
    }
    const int count = std::atoi(argv[2]);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> gap(60.0, 160.0);
    for (int i = 0; i < count; ++i) {
        SleepMs(gap(random));
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        const double sent = ClockMs();
        XSync(display, False);
        std::printf("%.3f\n", sent);
        SleepMs(20.0);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
