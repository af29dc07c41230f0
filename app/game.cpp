// CGame: load steps, wiring, the start of a round and the screen handlers.
#include "app/game.h"

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "assets/tile_text.h"
#include "kit/kit.h"
#include "play/field.h"
#include "play/round.h"
#include "save/high_score.h"

namespace {

constexpr int kPadAndKeyboard = 0x1001;
constexpr int kStartBit = 0x100;
constexpr int kSoundVoices = 3;
constexpr int kLoopForever = 3;

void LoadSound(const char* file, LoadError failure) {
    const int handle = LoadSoundFile(file, kSoundVoices, -1);
    if (handle == -1) {
        throw static_cast<int>(failure);
    }
    SoundTable.push_back(handle);
}

}  // namespace

CGame::CGame() {
    ResetField(field_);
}

CGame::~CGame() {
    missiles_.objects.clear();
    field_.objects.clear();
}

void CGame::LoadData() {
    if (LoadSpriteSheet() != 0) {
        throw static_cast<int>(SpriteSheetMissing);
    }
    if (LoadGlyphSheet() != 0) {
        throw static_cast<int>(GlyphSheetMissing);
    }
    LoadSound("vorn11.wav", ThemeSoundMissing);
    LoadSound("vorn12.wav", RoundSoundMissing);
    LoadSound("vorn13.wav", HitSoundMissing);
    LoadSound("vorn14.wav", CrashSoundMissing);
    if (ReadHighScore(scores_.highScore) != 0) {
        throw static_cast<int>(HighScoreMissing);
    }
}

void CGame::SaveData() {}

void CGame::Start() {
    LinkRound(craft_, field_, missiles_, scores_);
    soundEnabled = true;
    PlaySoundHandle(SoundTable.at(ThemeSound), kLoopForever, 1);
}

void CGame::Reset() {
    BeginRound(craft_, field_, missiles_, scores_);
}

void CGame::StartCheck() {
    if ((ReadPadInput(kPadAndKeyboard) & kStartBit) != 0) {
        screenState = PlayScreen;
        Reset();
    }
}

void CGame::Title() {
    DrawTitleScreen();
    StartCheck();
}

void CGame::Play() {
    const int bits = ReadPadInput(kPadAndKeyboard);
    if (PlayRoundFrame(craft_, field_, missiles_, scores_, bits)) {
        WriteHighScore(scores_);
        screenState = GameOverScreen;
    }
}

void CGame::GameOver() {
    DrawFrozenRound(craft_, field_, missiles_, scores_);
    StartCheck();
}
