// CGame: the one game object, holding every record of the play simulation by value.
#pragma once

#include <memory>
#include <string>

#include "app/frame.h"
#include "app/replay_round.h"
#include "play/round_records.h"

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

// On the title and the game-over screen, R watches the kept record.
constexpr int kWatchKey = 0x13;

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

    const PlayerCraft& Craft() const { return round_.craft; }
    const FieldList& Field() const { return round_.field; }
    const MissileList& Missiles() const { return round_.missiles; }
    const ScorePair& Scores() const { return round_.scores; }
    // The round being watched, or nullptr.
    const ReplayRound* Watched() const { return watch_.get(); }
    // What the title says of the last replay that could not be watched; empty when none.
    const std::string& ReplayNotice() const { return notice_; }

    // A replay file named on the command line, watched from the first frame of the title.
    void OpenReplayAtStart(const std::string& path) {
        pending_ = path;
        pendingIsLink_ = false;
    }
    // The same for a page's link to a replay, "#replay=..." or its value.
    void OpenReplayLinkAtStart(const std::string& link) {
        pending_ = link;
        pendingIsLink_ = true;
    }
    // Watches a replay's bytes from the title; a replay that cannot be watched leaves the title
    // with a notice and its reason in the window's caption.
    void WatchReplay(const std::vector<std::uint8_t>& bytes);

  private:
    // The last step of Title and GameOver: the start bit begins a round.
    void StartCheck();
    // On the title and the game-over screen: the watch key watches the kept record.
    bool WatchCheck();
    // The replay named at start, read from its file or link and watched (or refused) once.
    void OpenPendingReplay();
    void WatchFrame();
    void EndWatch(const std::string& problem);
    void ShowWatchCaption();
    bool Pressed(int scanCode, bool* was);

    RoundRecorder recorder_;
    std::unique_ptr<ReplayRound> watch_;
    // The live run's generators, put back when a watch ends.
    unsigned liveSeed_ = 0;
    unsigned long long liveDraws_ = 0;
    TerrainState liveTerrain_;
    int watchSpeed_ = 1;
    bool watchPaused_ = false;
    int endFramesLeft_ = 0;
    bool watchKeyWas_ = true;  // a key held as the title first shows is no press
    bool pauseKeyWas_ = true;
    std::string notice_;
    std::string pending_;  // a file's path or a link, until the title first shows
    bool pendingIsLink_ = false;

    RoundRecords round_;
};
