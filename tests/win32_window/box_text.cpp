// box_text: waits for a message box with the given caption and prints what a player sees in
// it: "owner none" or "owner WINDOW", then each text line and each button, one a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

BOOL CALLBACK PrintChild(HWND child, LPARAM /*unused*/) {
    char kind[64] = {};
    char text[256] = {};
    GetClassNameA(child, kind, sizeof kind);
    GetWindowTextA(child, text, sizeof text);
    if (IsWindowVisible(child) && text[0] != '\0') {
        std::printf("%s %s\n", std::strcmp(kind, "Button") == 0 ? "button" : "text", text);
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: box_text CAPTION SECONDS\n");
        return 2;
    }
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000u;
    HWND box = nullptr;
    // The dialog class every message box has.
    while ((box = FindWindowA("#32770", argv[1])) == nullptr && GetTickCount() < deadline) {
        Sleep(50);
    }
    if (box == nullptr) {
        std::printf("no box\n");
        return 1;
    }
    const HWND owner = GetWindow(box, GW_OWNER);
    char ownerText[256] = {};
    if (owner != nullptr) {
        GetWindowTextA(owner, ownerText, sizeof ownerText);
        std::printf("owner %s\n", ownerText);
    } else {
        std::printf("owner none\n");
    }
    EnumChildWindows(box, PrintChild, 0);
    return 0;
}
