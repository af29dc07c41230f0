// The keys the kit keeps for the player, the same on every backend: Alt+Enter and F11 switch
// full screen, M switches the sound. Every other key reaches the game by its place.
#pragma once

#include <cstdint>

#include "kit/core/input.h"

namespace kit {

// One key event as the platform reports it.
struct KeyEvent {
    bool down = false;
    bool repeat = false;  // the platform's repeat of a held key
    // Where the key is: its DirectInput scan code (the place of the US key), 0 for none.
    int place = 0;
    // What the key is labelled on the player's layout: the character it types without Shift
    // (either case of a Latin letter), 0 for a key that types none.
    std::uint32_t label = 0;
    bool alt = false;  // either Alt held
};

enum class KeyAction {
    kToGame,            // the game sees the key at its place
    kKeep,              // kept from the game, nothing to do
    kSwitchFullScreen,  // kept from the game; full screen switches
    kSwitchSound,       // kept from the game; the sound switches
};

// The presses that switched full screen, until their keys are let go; the kit keeps one for the
// window (below). Only the key's release ends such a press, not a lost focus: rebuilding the
// window can take the focus away and bring the held key back pressed, which must not switch
// again.
struct KeyPresses {
    bool f11Held = false;
    bool returnKept = false;  // the Return of Alt+Enter, kept from the game until let go
};

// What a key event is, in order with the ones before it. Full screen and the sound switch on
// the first press, never on its repeats.
KeyAction DecideKey(KeyPresses* presses, const KeyEvent& event);

// What is left for the backend once the kit has taken a key event.
enum class KeyTaken {
    kGameKey,           // the game's key: the platform may see it too
    kKept,              // kept from the game; nothing more to do
    kSwitchFullScreen,  // kept from the game; the backend switches its window or page
    kSoundSwitched,     // kept from the game; the kit's sound switch has switched
};

// Called by the backend for every key event, in order: decides it, gives a game key's press or
// release (never a repeat, so a key let go by a lost focus is not pressed again by its repeats)
// to setGameKey, and switches the sound.
KeyTaken TakeKey(KeyPresses* presses, const KeyEvent& event,
                 void (*setGameKey)(int place, bool down) = SetKeyDown);

// For a backend that also reads keys as levels: true for a key held now that the game must not
// see, at this place with this label.
bool KeptFromGame(const KeyPresses& presses, int place, std::uint32_t label);

// The same on the window's presses, which every backend takes its key events with. EndKit
// forgets them, so a full-screen key held as the window closes is not held in the next one.
KeyTaken TakeKey(const KeyEvent& event, void (*setGameKey)(int place, bool down) = SetKeyDown);
bool KeptFromGame(int place, std::uint32_t label);
void ForgetKeyPresses();

}  // namespace kit
