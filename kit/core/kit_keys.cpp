// The keys the kit keeps for the player: full screen and the sound switch.
#include "kit/core/kit_keys.h"

#include "kit/core/ops/ops_sound.h"

namespace kit {
namespace {

constexpr int kReturn = 0x1C;
constexpr int kF11 = 0x57;
constexpr int kUsM = 0x32;

KeyPresses windowPresses;

// The key labelled M, wherever the layout puts it (the US semicolon's place on a French
// keyboard). A layout that writes no Latin letters has M where a US keyboard has it.
bool SoundKey(int place, std::uint32_t label) {
    return label == 'm' || label == 'M' || (label > 0x7F && place == kUsM);
}

}  // namespace

KeyAction DecideKey(KeyPresses* presses, const KeyEvent& event) {
    if (event.place == kF11) {
        const bool switches = event.down && !event.repeat && !presses->f11Held;
        presses->f11Held = event.down;
        return switches ? KeyAction::kSwitchFullScreen : KeyAction::kKeep;
    }
    if (event.place == kReturn && presses->returnKept) {
        presses->returnKept = event.down;
        return KeyAction::kKeep;
    }
    // A Return already held when Alt goes down is the game's until it is let go.
    if (event.place == kReturn && event.down && event.alt && !event.repeat) {
        presses->returnKept = true;
        return KeyAction::kSwitchFullScreen;
    }
    if (SoundKey(event.place, event.label)) {
        return event.down && !event.repeat ? KeyAction::kSwitchSound : KeyAction::kKeep;
    }
    return KeyAction::kToGame;
}

KeyTaken TakeKey(KeyPresses* presses, const KeyEvent& event, void (*setGameKey)(int, bool)) {
    switch (DecideKey(presses, event)) {
        case KeyAction::kToGame:
            if (!event.repeat) {
                setGameKey(event.place, event.down);
            }
            return KeyTaken::kGameKey;
        case KeyAction::kSwitchFullScreen:
            return KeyTaken::kSwitchFullScreen;
        case KeyAction::kSwitchSound:
            SwitchSound();
            return KeyTaken::kSoundSwitched;
        case KeyAction::kKeep:
            break;
    }
    return KeyTaken::kKept;
}

bool KeptFromGame(const KeyPresses& presses, int place, std::uint32_t label) {
    return place == kF11 || (place == kReturn && presses.returnKept) || SoundKey(place, label);
}

KeyTaken TakeKey(const KeyEvent& event, void (*setGameKey)(int, bool)) {
    return TakeKey(&windowPresses, event, setGameKey);
}

bool KeptFromGame(int place, std::uint32_t label) {
    return KeptFromGame(windowPresses, place, label);
}

void ForgetKeyPresses() {
    windowPresses = KeyPresses{};
}

}  // namespace kit
