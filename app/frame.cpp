// The program's life: kit set-up, loading, the paced frame loop and shutdown.
#include "app/frame.h"

#include "kit/kit.h"

namespace {

constexpr int kShortestFrameMs = 16;
constexpr int kEscapeKey = 0x01;
constexpr int kRandomSeed = 10;

// The clock reading at the end of the previous frame, after its wait.
std::int32_t lastFrameTime = 0;

using Operation = void (CFrame::*)();
constexpr Operation kSlots[] = {
    &CFrame::LoadData, &CFrame::SaveData, &CFrame::Start,    &CFrame::OnOpening,
    &CFrame::Reset,    &CFrame::Title,    &CFrame::Option,   &CFrame::Opening,
    &CFrame::Play,     &CFrame::Clear,    &CFrame::GameOver,
};
constexpr int kFirstHandlerSlot = 5;
constexpr int kHandlerCount = 6;

}  // namespace

int FrameWaitMs(std::int32_t lastFrame, std::int32_t now) {
    const std::uint32_t elapsed =
        (static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastFrame)) & 0x7fffffffu;
    return elapsed < kShortestFrameMs ? kShortestFrameMs - static_cast<int>(elapsed) : 0;
}

int CFrame::Run() {
    if (!StartRun()) {
        return -1;
    }
    while (RunFrame()) {
    }
    return EndRun();
}

bool CFrame::StartRun() {
    SetWindowCaption("Brakka Vornathrix");
    SetWindowIconResource(101);
    SetScreenMode(640, 400, 32, 60);
    ChangeWindowMode(1);
    if (InitKit() == -1) {
        return false;
    }
    SetCursorVisible(0);
    SetCursorPosition(0, 0);
    SeedRandom(kRandomSeed);  // every run draws the same terrain
    SetDrawTarget(kBackScreen);
    try {
        LoadData();
    } catch (int code) {
        if (code < 0) {
            ShowMessageBox("LOAD FILE ERROR", "MESSAGE");
        }
        return false;
    }
    Start();
    screenState = 0;
    return true;
}

bool CFrame::RunFrame() {
    if (PumpMessages() != 0 || (IsKeyDown(kEscapeKey) != 0 && !escapeKept)) {
        return false;
    }
    if (!holdPicture) {
        ClearDrawTarget();
    }
    if (screenState >= 0 && screenState < kHandlerCount) {
        const Operation handler = kSlots[kFirstHandlerSlot + screenState];
        (this->*handler)();
    }
    PresentFrame();
    // A host that cannot sleep paces the frames itself; its sleep returns at once.
    const int wait = FrameWaitMs(lastFrameTime, NowMilliseconds(0));
    if (wait > 0) {
        SleepMilliseconds(wait);
    }
    lastFrameTime = NowMilliseconds(0);
    return true;
}

int CFrame::EndRun() {
    SaveData();
    return EndKit();
}
