// The keys the kit keeps for the player, as every backend reports them: sequences of key events
// in, what the backend must do out.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/core/input.h"
#include "kit/core/kit_keys.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"

namespace {

using kit::KeyAction;

// Checks which key events go to the game and which the kit keeps for switching full screen or
// sound. Small helpers build the events, and a KeyPresses object carries what earlier events did,
// so the order of events within a test matters. DecideKey gives the verdict for one event,
// KeptFromGame answers for a key read as a level, and TakeKey carries the verdict out: it updates
// the game's key state or the mute and returns what happened. The first two are tested without
// starting the kit, while the TakeKeyTest fixture starts it on the headless backend.
constexpr int kReturn = 0x1C;
constexpr int kF11 = 0x57;
constexpr int kAlt = 0x38;
constexpr int kUsM = 0x32;          // labelled M on US and German keyboards, ',' on French ones
constexpr int kUsSemicolon = 0x27;  // labelled M on French keyboards
constexpr std::uint32_t kCyrillicSoftSign = 0x44C;  // a Russian keyboard's key at US M
constexpr std::uint32_t kCyrillicZhe = 0x436;       // ... and at the US semicolon

// place is the scan code, whatever the layout, and label is the character the layout puts there.
// alt tells whether Alt is held at the time of the event.
kit::KeyEvent Key(bool down, bool repeat, int place, std::uint32_t label, bool alt) {
    kit::KeyEvent event;
    event.down = down;
    event.repeat = repeat;
    event.place = place;
    event.label = label;
    event.alt = alt;
    return event;
}
// The defaults suit keys that have no character, such as F11 and the arrows.
kit::KeyEvent Press(int place, std::uint32_t label = 0, bool alt = false) {
    return Key(true, false, place, label, alt);
}
// A repeat is a down event as well, so down alone does not mean a fresh press.
kit::KeyEvent Repeat(int place, std::uint32_t label = 0, bool alt = false) {
    return Key(true, true, place, label, alt);
}
kit::KeyEvent Release(int place, std::uint32_t label = 0, bool alt = false) {
    return Key(false, false, place, label, alt);
}

// Turns an action into text so that a failed check prints words, not enum numbers.
const char* Name(KeyAction action) {
    switch (action) {
        case KeyAction::kToGame:
            return "to the game";
        case KeyAction::kKeep:
            return "kept";
        case KeyAction::kSwitchFullScreen:
            return "full screen";
        case KeyAction::kSwitchSound:
            return "sound";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

struct Step {
    kit::KeyEvent event;
    // What DecideKey must return for this event, given all the steps before it.
    KeyAction action;
};
struct Sequence {
    const char* what;
    // Fed in this order to one KeyPresses.
    std::vector<Step> steps;
};

TEST(KitKeys, EachSequenceOfKeyEventsGivesItsActions) {
    constexpr auto kGame = KeyAction::kToGame;
    constexpr auto kKeep = KeyAction::kKeep;
    constexpr auto kFull = KeyAction::kSwitchFullScreen;
    constexpr auto kSound = KeyAction::kSwitchSound;
    // In the first sequence Return goes down with Alt, which switches; from then on that Return is
    // kept, even after Alt is released, until its own release. The next Return, without Alt, is
    // the game's. M goes by label first: 'm' at 0x27 switches the sound and ',' at 0x32 does not.
    // Only a label outside Latin letters, such as 0x44C, falls back to the place 0x32.
    const Sequence sequences[] = {
        {"Alt+Enter switches as Return goes down; its Return stays kept until let go, Alt is "
         "the game's",
         {{Press(kAlt, 0, true), kGame},
          {Press(kReturn, '\r', true), kFull},
          {Repeat(kReturn, '\r', true), kKeep},
          {Release(kAlt), kGame},
          {Repeat(kReturn, '\r'), kKeep},
          {Release(kReturn, '\r'), kKeep},
          {Press(kReturn, '\r'), kGame},
          {Release(kReturn, '\r'), kGame}}},
        {"F11 switches on each press, never on its repeats, and never reaches the game",
         {{Press(kF11), kFull},
          {Repeat(kF11), kKeep},
          {Release(kF11), kKeep},
          {Press(kF11), kFull},
          {Release(kF11), kKeep}}},
        {"a switch key pressed again before its release (back with the focus) switches once",
         {{Press(kF11), kFull},
          {Press(kF11), kKeep},
          {Release(kF11), kKeep},
          {Press(kReturn, '\r', true), kFull},
          {Press(kReturn, '\r', true), kKeep},
          {Release(kReturn, '\r', true), kKeep},
          {Press(kF11), kFull}}},
        {"a Return held before Alt goes down stays the game's",
         {{Press(kReturn, '\r'), kGame},
          {Repeat(kReturn, '\r', true), kGame},
          {Release(kReturn, '\r', true), kGame}}},
        {"M on a US keyboard switches the sound as it goes down, with or without Shift",
         {{Press(kUsM, 'm'), kSound},
          {Repeat(kUsM, 'm'), kKeep},
          {Release(kUsM, 'm'), kKeep},
          {Press(kUsM, 'M'), kSound},
          {Release(kUsM, 'M'), kKeep}}},
        {"a French keyboard: its M, at the US semicolon's place, switches the sound; its comma, "
         "at the US M's place, is the game's",
         {{Press(kUsSemicolon, 'm'), kSound},
          {Release(kUsSemicolon, 'm'), kKeep},
          {Press(kUsM, ','), kGame},
          {Release(kUsM, ','), kGame}}},
        {"a US keyboard's semicolon is the game's",
         {{Press(kUsSemicolon, ';'), kGame}, {Release(kUsSemicolon, ';'), kGame}}},
        {"a layout without Latin letters has M where a US keyboard has it",
         {{Press(kUsM, kCyrillicSoftSign), kSound},
          {Release(kUsM, kCyrillicSoftSign), kKeep},
          {Press(kUsSemicolon, kCyrillicZhe), kGame}}},
        {"the play keys go by place whatever their label (Z to bomb is Y on a German keyboard)",
         {{Press(0x2C, 'y'), kGame}, {Press(0x15, 'z'), kGame}, {Press(0xC8), kGame}}},
    };
    for (const Sequence& sequence : sequences) {
        // New for each sequence, because some end with a key still down, which must not affect the
        // next one.
        kit::KeyPresses presses;
        int index = 0;
        for (const Step& step : sequence.steps) {
            // Called exactly once per step, as the call also updates presses.
            const KeyAction action = kit::DecideKey(&presses, step.event);
            // The index is written before std::hex and so stays decimal; only the place comes out
            // in hexadecimal.
            EXPECT_STREQ(Name(action), Name(step.action))
                << sequence.what << ": event " << index << " (place 0x" << std::hex
                << step.event.place << (step.event.down ? " down" : " up") << ")";
            ++index;
        }
    }
}

// The SDL backend reads keys as levels too: the keys the kit keeps never read as held.
TEST(KitKeys, KeptKeysNeverReadAsHeldByTheGame) {
    kit::KeyPresses presses;
    // F11 is kept without any press on record, by its place alone.
    EXPECT_TRUE(kit::KeptFromGame(presses, kF11, 0));
    EXPECT_TRUE(kit::KeptFromGame(presses, kUsSemicolon, 'm')) << "a French M";
    EXPECT_FALSE(kit::KeptFromGame(presses, kUsM, ',')) << "a French comma";
    // Return is kept only while a press with Alt is on record, so at first it is the game's.
    EXPECT_FALSE(kit::KeptFromGame(presses, kReturn, '\r'));
    // Called for its effect on presses; the action itself is checked in the sequences above.
    kit::DecideKey(&presses, Press(kReturn, '\r', true));
    EXPECT_TRUE(kit::KeptFromGame(presses, kReturn, '\r')) << "the Return of Alt+Enter";
    // This release comes without Alt, and must end the keeping all the same.
    kit::DecideKey(&presses, Release(kReturn, '\r'));
    EXPECT_FALSE(kit::KeptFromGame(presses, kReturn, '\r'));
}

// What every backend's key events come to: the game's key state as IsKeyDown reads it, the sound
// switch, and only the full-screen switch left to the backend.
class TakeKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        InitKit();
    }
    void TearDown() override { EndKit(); }
};

TEST_F(TakeKeyTest, TheGameSeesPressesAndReleasesNeverRepeats) {
    constexpr int kZ = 0x2C;
    kit::KeyPresses presses;
    EXPECT_EQ(kit::TakeKey(&presses, Press(kZ, 'z')), kit::KeyTaken::kGameKey);
    EXPECT_EQ(IsKeyDown(kZ), 1);
    // The focus went and came back with Z still held: its repeats do not press it again.
    kit::ReleaseAllKeys();
    EXPECT_EQ(kit::TakeKey(&presses, Repeat(kZ, 'z')), kit::KeyTaken::kGameKey);
    EXPECT_EQ(IsKeyDown(kZ), 0) << "a repeat pressed the key again";
    EXPECT_EQ(kit::TakeKey(&presses, Press(kZ, 'z')), kit::KeyTaken::kGameKey);
    EXPECT_EQ(IsKeyDown(kZ), 1);
    kit::InputPumped();
    kit::TakeKey(&presses, Release(kZ, 'z'));
    kit::InputPumped();
    EXPECT_EQ(IsKeyDown(kZ), 0);
}

// On every backend: a key down and up between two frames is seen by exactly the next frame, a
// key held over frames is let go by the frame after its release, and a lost focus drops a tap
// no frame has seen.
TEST_F(TakeKeyTest, APressShorterThanAFrameIsSeenByExactlyOneFrame) {
    constexpr int kS = 0x1F;
    constexpr int kZ = 0x2C;
    // A frame begins with the pump, as PumpMessages marks it, and reads the game's bits.
    const auto frame = [] {
        kit::InputPumped();
        return ReadPadInput(0x1001);
    };
    const auto tap = [] {
        kit::TakeKey(Press(kS, 's'));
        kit::TakeKey(Release(kS, 's'));
    };
    tap();
    kit::TakeKey(Press(kZ, 'z'));
    EXPECT_EQ(frame(), 0x110) << "the frame after the tap";
    EXPECT_EQ(frame(), 0x10) << "the next frame: the tap gone, the held key still down";
    kit::TakeKey(Release(kZ, 'z'));
    EXPECT_EQ(frame(), 0) << "the frame after the release";
    tap();
    tap();
    EXPECT_EQ(frame(), 0x100) << "two taps between frames";
    EXPECT_EQ(frame(), 0);
    tap();
    kit::ReleaseAllKeys();
    EXPECT_EQ(frame(), 0) << "a tap before the focus went";
}

TEST_F(TakeKeyTest, TheKitsKeysNeverReachTheGameAndSwitchOncePerPress) {
    kit::KeyPresses presses;
    // The checks below follow the mute from off to on and back, so they need it off at the start.
    ASSERT_FALSE(kit::SoundMuted());
    EXPECT_EQ(kit::TakeKey(&presses, Press(kUsM, 'm')), kit::KeyTaken::kSoundSwitched);
    EXPECT_TRUE(kit::SoundMuted());
    EXPECT_EQ(kit::TakeKey(&presses, Repeat(kUsM, 'm')), kit::KeyTaken::kKept);
    EXPECT_TRUE(kit::SoundMuted()) << "a repeat of M switched the sound back";
    EXPECT_EQ(kit::TakeKey(&presses, Release(kUsM, 'm')), kit::KeyTaken::kKept);
    // The release before this makes it a new press, and the capital label counts as the same key.
    EXPECT_EQ(kit::TakeKey(&presses, Press(kUsM, 'M')), kit::KeyTaken::kSoundSwitched);
    EXPECT_FALSE(kit::SoundMuted());

    EXPECT_EQ(kit::TakeKey(&presses, Press(kF11)), kit::KeyTaken::kSwitchFullScreen);
    EXPECT_EQ(kit::TakeKey(&presses, Repeat(kF11)), kit::KeyTaken::kKept);
    EXPECT_EQ(kit::TakeKey(&presses, Press(kAlt, 0, true)), kit::KeyTaken::kGameKey);
    // F11 has not been released yet, which must not stop Return from switching: each key's press
    // is tracked on its own.
    EXPECT_EQ(kit::TakeKey(&presses, Press(kReturn, '\r', true)), kit::KeyTaken::kSwitchFullScreen);
    // All three were last pressed and not released, so a 0 here means that the press never
    // arrived, not that a release undid it.
    for (const int kept : {kF11, kUsM, kReturn}) {
        EXPECT_EQ(IsKeyDown(kept), 0) << "the game sees the kit's key 0x" << std::hex << kept;
    }
    EXPECT_EQ(IsKeyDown(kAlt), 1);
}

// A backend with key state of its own (the page adds the touch controls' keys) has the game's
// keys given to it instead.
TEST(TakeKey, GivesTheGamesKeysToTheBackendsOwnSetter) {
    // Static, so the lambda below can use it without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static std::vector<std::pair<int, bool>> given;
    // A static outlives the test body, so a repeated run in the same process would still hold the
    // earlier entries.
    given.clear();
    const auto note = [](int place, bool down) { given.emplace_back(place, down); };
    kit::KeyPresses presses;
    for (const kit::KeyEvent& event :
         {Press(0xC8), Repeat(0xC8), Press(kF11), Release(kF11), Release(0xC8)}) {
        // Of the five events only two reach note, the press and the release of 0xC8; its repeat
        // and both F11 events are held back.
        kit::TakeKey(&presses, event, note);
    }
    EXPECT_EQ(given, (std::vector<std::pair<int, bool>>{{0xC8, true}, {0xC8, false}}));
}

}  // namespace
