// CGame: the one game object, holding every record of the play simulation by value.
#pragma once

#include "app/frame.h"
#include "play/craft.h"
#include "play/field_object.h"
#include "play/score_pair.h"

// The code each load step throws when it fails, in step order.
enum LoadError : int {
    SpriteSheetMissing = -1,
    GlyphSheetMissing = -2,
    ThemeSoundMissing = -3,
    RoundSoundMissing = -4,
    HitSoundMissing = -5,
    CrashSoundMissing = -6,
    HighScoreMissing = -7,
};

enum ScreenState : std::int32_t { TitleScreen = 0, PlayScreen = 3, GameOverScreen = 5 };

class CGame : public CFrame {
  public:
    // Lays the initial ground strip; calls no kit operation, since the kit is not running yet.
    CGame();
    ~CGame() override;

    void LoadData() override;
    void SaveData() override;
    void Start() override;
    void OnOpening() override {}
    void Reset() override;
    void Title() override;
    void Option() override {}
    void Opening() override {}
    void Play() override;
    void Clear() override {}
    void GameOver() override;

    const PlayerCraft& Craft() const { return craft_; }
    const FieldList& Field() const { return field_; }
    const MissileList& Missiles() const { return missiles_; }
    const ScorePair& Scores() const { return scores_; }

  private:
    // The last step of Title and GameOver: the start bit begins a round.
    void StartCheck();

    PlayerCraft craft_;
    FieldList field_;
    MissileList missiles_;
    ScorePair scores_;
};
