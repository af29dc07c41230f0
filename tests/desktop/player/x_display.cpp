// The test's X display from outside the game: windows, focus, screenshots and real key events.
#include "tests/desktop/player/x_display.h"

#include "tests/support/fixtures.h"

#include <cstdio>

namespace player {

std::string Capture(const std::string& command) {
    return fixtures::CommandOutput(command);
}

namespace {

std::string FirstLine(const std::string& text) {
    // Without a newline, find gives npos and substr keeps the whole text, so empty output stays
    // "".
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::string FindWindow(const std::string& name, int pid) {
    const std::string byPid = pid > 0 ? " --pid " + std::to_string(pid) : "";
    // The ^ and $ make the pattern match the whole name, not a part of it. Of several matches, one
    // id per line, the first is taken.
    return FirstLine(Capture("xdotool search --all --onlyvisible" + byPid + " --name '^" + name +
                             "$' 2>/dev/null"));
}

std::string FocusedWindow() {
    return FirstLine(Capture("xdotool getwindowfocus 2>/dev/null"));
}

std::vector<std::uint32_t> Screenshot(const std::string& window) {
    const std::string rgb = Capture("import -window " + window + " -depth 8 rgb:- 2>/dev/null");
    // Three bytes make a pixel, so empty output gives an empty vector.
    std::vector<std::uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would
        // sign-extend and spill into the higher channels. Bytes 12 34 56 in hex become 0x123456.
        pixels[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i])) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i + 1])) << 8 |
                    static_cast<unsigned char>(rgb[3 * i + 2]);
    }
    return pixels;
}

void HoldKey(const std::string& keysym, bool down) {
    // A key sent down stays down until a call with down false sends its keyup.
    Capture(std::string("xdotool ") + (down ? "keydown " : "keyup ") + keysym);
}

}  // namespace player
