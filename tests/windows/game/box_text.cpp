// box_text: waits for a message box with the given caption to be shown whole and prints what a
// player sees in it: "owner none" or "owner WINDOW", then each text line and each button, one a
// line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct BoxContents {
    std::string lines;
    bool hasText = false;
    bool hasButton = false;
};

BOOL CALLBACK ReadChild(HWND child, LPARAM into) {
    auto* contents = reinterpret_cast<BoxContents*>(into);
    char kind[64] = {};
    char text[256] = {};
    GetClassNameA(child, kind, sizeof kind);
    GetWindowTextA(child, text, sizeof text);
    if (IsWindowVisible(child) && text[0] != '\0') {
        const bool button = std::strcmp(kind, "Button") == 0;
        contents->lines += std::string(button ? "button " : "text ") + text + "\n";
        (button ? contents->hasButton : contents->hasText) = true;
    }
    return TRUE;
}

// The box's text and buttons, once it is shown with at least one of each: the box's own window
// exists, and can be found, before its children are made and shown.
bool ReadWholeBox(HWND box, BoxContents* contents) {
    *contents = BoxContents{};
    if (!IsWindowVisible(box)) {
        return false;
    }
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(contents));
    return contents->hasText && contents->hasButton;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: box_text CAPTION SECONDS\n");
        return 2;
    }
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000u;
    HWND box = nullptr;
    BoxContents contents;
    for (;;) {
        // The dialog class every message box has.
        box = FindWindowA("#32770", argv[1]);
        if (box != nullptr && ReadWholeBox(box, &contents)) {
            break;
        }
        if (GetTickCount() >= deadline) {
            std::printf(box == nullptr ? "no box\n" : "a box without its text and button: %s\n",
                        contents.lines.c_str());
            return 1;
        }
        Sleep(50);
    }
    const HWND owner = GetWindow(box, GW_OWNER);
    char ownerText[256] = {};
    if (owner != nullptr) {
        GetWindowTextA(owner, ownerText, sizeof ownerText);
        std::printf("owner %s\n", ownerText);
    } else {
        std::printf("owner none\n");
    }
    std::fputs(contents.lines.c_str(), stdout);
    return 0;
}
