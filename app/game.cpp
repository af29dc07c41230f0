// CGame: load steps, wiring, the start of a round and the screen handlers.
#include "app/game.h"

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "assets/tile_text.h"
#include "kit/kit.h"
#include "play/field.h"
#include "play/round.h"
#include "save/high_score.h"
#include "save/replay_file.h"

namespace {

// Runs the title, the live round and the game-over screen, and plays recorded rounds back from the
// title. The frame loop calls Title, Play or GameOver by screenState; a start press goes through
// Reset, which hands the recorder the state the round begins from, and Play then gives each
// frame's input to both recorder and round. While watch_ is set, Title passes its frames to
// WatchFrame. A watched round moves the same generators as the live game, so their live positions
// are held aside until EndWatch puts them back.
constexpr int kPadAndKeyboard = 0x1001;
constexpr int kStartBit = 0x100;
constexpr int kSoundVoices = 3;
constexpr int kLoopForever = 3;
constexpr int kEscapeKey = 0x01;
// The other keys of a watch; the game reads none of them in a round.
constexpr int kPauseKey = 0x19;                                     // P
constexpr int kSpeedKeys[][2] = {{0x02, 1}, {0x03, 2}, {0x05, 4}};  // 1, 2, 4: that many times
// The end of a watched round stands on screen for two seconds before the title comes back.
constexpr int kEndFrames = 120;
constexpr int kNoticeY = 352;
constexpr const char* kCaption = "Brakka Vornathrix";

// Appends to SoundTable, so the order of the calls in LoadData decides the index each sound is
// later found under.
void LoadSound(const char* file, LoadError failure) {
    const int handle = LoadSoundFile(file, kSoundVoices, -1);
    if (handle == -1) {
        throw static_cast<int>(failure);
    }
    SoundTable.push_back(handle);
}

}  // namespace

CGame::CGame() {
    ResetField(round_.field);
}

CGame::~CGame() {
    round_.missiles.objects.clear();
    round_.field.objects.clear();
}

void CGame::LoadData() {
    if (LoadSpriteSheet() != 0) {
        // The cast matters: StartRun catches int, and an enum thrown as it is would not match that
        // handler.
        throw static_cast<int>(SpriteSheetMissing);
    }
    if (LoadGlyphSheet() != 0) {
        throw static_cast<int>(GlyphSheetMissing);
    }
    LoadSound("vorn11.wav", ThemeSoundMissing);
    LoadSound("vorn12.wav", RoundSoundMissing);
    LoadSound("vorn13.wav", HitSoundMissing);
    LoadSound("vorn14.wav", CrashSoundMissing);
    if (ReadHighScore(round_.scores.highScore) != 0) {
        throw static_cast<int>(HighScoreMissing);
    }
}

void CGame::SaveData() {}

void CGame::Start() {
    round_.Link();
    soundEnabled = true;
    // LoadData must have filled the table first, since at() throws std::out_of_range for a missing
    // entry.
    PlaySoundHandle(SoundTable.at(ThemeSound), kLoopForever, 1);
}

// Takes the snapshot before BeginRound because ReplayRound::Begin restores it just before its own
// BeginRound; both rounds must enter that call from the same state.
void CGame::Reset() {
    RoundStart start;
    unsigned long long draws = 0;
    TellRandom(&start.seed, &draws);
    start.randomDraws = draws;
    start.terrain = TellTerrain();
    start.highScore = round_.scores.highScore;
    recorder_.Begin(start);
    notice_.clear();
    BeginRound(round_);
}

// Tests the bit as held, not as newly pressed. RunFrame has already picked this frame's handler,
// so Play first runs in the next frame.
void CGame::StartCheck() {
    if ((ReadPadInput(kPadAndKeyboard) & kStartBit) != 0) {
        screenState = PlayScreen;
        Reset();
    }
}

// Turns a held key into one press: over three calls with the key down it gives true, false, false,
// and it must be seen up before it can give true again.
bool CGame::Pressed(int scanCode, bool* was) {
    const bool down = IsKeyDown(scanCode) != 0;
    const bool pressed = down && !*was;
    *was = down;
    return pressed;
}

// True means the key was pressed and this frame is dealt with, not that a watch began; callers
// look at watch_ to tell a started watch from a refused one.
bool CGame::WatchCheck() {
    if (!Pressed(kWatchKey, &watchKeyWas_)) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadReplayFile(kKeptReplayFile, &bytes, &why)) {
        bytes.clear();
        why = "no round has been kept yet";
    }
    if (bytes.empty()) {
        notice_ = "NO RECORD KEPT YET";
        SetWindowCaption((std::string(kCaption) + " - " + why).c_str());
        screenState = TitleScreen;
        return true;
    }
    WatchReplay(bytes);
    return true;
}

void CGame::WatchReplay(const std::vector<std::uint8_t>& bytes) {
    RoundReplay replay;
    std::string why;
    screenState = TitleScreen;
    if (!DecodeReplay(bytes.data(), bytes.size(), &replay, &why)) {
        EndWatch(why);
        return;
    }
    // Saved before Begin moves the generators. No other watch may be running here, or its
    // positions would be saved as the live ones.
    TellRandom(&liveSeed_, &liveDraws_);
    liveTerrain_ = TellTerrain();
    notice_.clear();
    watch_ = std::make_unique<ReplayRound>(std::move(replay));
    watch_->Begin();
    watchSpeed_ = 1;
    watchPaused_ = false;
    endFramesLeft_ = kEndFrames;
    escapeKept = true;
    ShowWatchCaption();
}

void CGame::ShowWatchCaption() {
    std::string caption = std::string(kCaption) + " - watching a replay";
    if (watchPaused_) {
        caption += ", paused";
    } else if (watchSpeed_ > 1) {
        caption += " at " + std::to_string(watchSpeed_) + "x";
    }
    caption += " (Esc ends it, P pauses, 1 2 4 the speed)";
    SetWindowCaption(caption.c_str());
}

// Also called with no watch running, when a replay could not be read or decoded; the generators
// were not moved then and stay as they are.
void CGame::EndWatch(const std::string& problem) {
    if (watch_ != nullptr) {
        // A watch cut short leaves no round loop playing on the title.
        if (watch_->Now() == ReplayRound::State::Playing && SoundTable.size() > RoundSound) {
            StopSoundHandle(SoundTable[RoundSound]);
        }
        watch_.reset();
        SeekRandom(liveSeed_, liveDraws_);
        SeekTerrain(liveTerrain_);
    }
    holdPicture = false;
    screenState = TitleScreen;
    if (problem.empty()) {
        SetWindowCaption(kCaption);
    } else {
        notice_ = "REPLAY REFUSED";
        SetWindowCaption((std::string(kCaption) + " - replay refused: " + problem).c_str());
    }
}

void CGame::WatchFrame() {
    if (IsKeyDown(kEscapeKey) != 0) {
        EndWatch("");
        DrawTitleScreen();
        return;
    }
    bool captionChanged = false;
    // Pause needs a fresh press, as a held key would flip it every frame. The speed keys may be
    // read as held, because choosing the current speed again changes nothing.
    if (Pressed(kPauseKey, &pauseKeyWas_)) {
        watchPaused_ = !watchPaused_;
        captionChanged = true;
    }
    for (const auto& key : kSpeedKeys) {
        if (IsKeyDown(key[0]) != 0 && watchSpeed_ != key[1]) {
            watchSpeed_ = key[1];
            captionChanged = true;
        }
    }
    if (captionChanged) {
        ShowWatchCaption();
    }
    // Pausing takes two frames. In the frame of the press the back screen is already cleared, so
    // the round is still stepped and drawn once, and holdPicture is set at the end; from the next
    // frame on this returns early.
    if (watchPaused_ && holdPicture) {
        return;  // the last picture stays on screen
    }
    // Just resumed: RunFrame skipped its clear because the picture was held, so the clear is made
    // up for here.
    if (holdPicture) {
        ClearDrawTarget();
        holdPicture = false;
    }
    if (watch_->Now() == ReplayRound::State::Ended) {
        watch_->DrawEnd();
        // Counted once per displayed frame, so the playing speed does not shorten the end scene.
        if (--endFramesLeft_ <= 0) {
            EndWatch("");
        }
        return;
    }
    // At 2x and 4x each frame of the round is drawn in turn and the last one shown.
    for (int step = 0; step < watchSpeed_; ++step) {
        if (step > 0) {
            ClearDrawTarget();
        }
        const ReplayRound::State state = watch_->Step();
        if (state == ReplayRound::State::Refused) {
            // Copied because Problem() refers to a string inside the ReplayRound that EndWatch
            // destroys.
            const std::string problem = watch_->Problem();
            EndWatch(problem);
            DrawTitleScreen();
            DrawNoticeLine(notice_.c_str(), kNoticeY);
            return;
        }
        // Another turn would clear the wreck's picture, and Step draws nothing once the round has
        // ended.
        if (state == ReplayRound::State::Ended) {
            break;
        }
    }
    holdPicture = watchPaused_;
}

void CGame::OpenPendingReplay() {
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool read = pendingIsLink_ ? BytesFromReplayLink(pending_, &bytes, &why)
                                     : ReadReplayFile(pending_.c_str(), &bytes, &why);
    // Cleared whether or not the read worked; otherwise Title would open the same replay again
    // every frame.
    pending_.clear();
    if (read) {
        WatchReplay(bytes);
    } else {
        EndWatch(why);
    }
}

void CGame::Title() {
    if (!pending_.empty()) {
        OpenPendingReplay();
    }
    if (watch_ != nullptr) {
        WatchFrame();
        return;
    }
    // The Escape that ended a watch is usually still down in the next frame, where RunFrame would
    // take it as the wish to quit. The flag therefore outlives the watch until the key is seen up.
    if (escapeKept && IsKeyDown(kEscapeKey) == 0) {
        escapeKept = false;
    }
    DrawTitleScreen();
    if (!notice_.empty()) {
        DrawNoticeLine(notice_.c_str(), kNoticeY);
    }
    if (WatchCheck()) {
        if (watch_ != nullptr) {
            // The title is already drawn by now, so it is wiped before the watch draws its first
            // frame.
            ClearDrawTarget();
            WatchFrame();
        }
        return;
    }
    StartCheck();
}

// The recorder counts the frame in Input, before the move, and takes its check in Played, after
// it; Step compares its checks at the same point.
void CGame::Play() {
    const int bits = ReadPadInput(kPadAndKeyboard);
    recorder_.Input(static_cast<std::uint32_t>(bits));
    const bool wrecked = PlayRoundFrame(round_, bits);
    recorder_.Played(round_);
    if (wrecked) {
        WriteHighScore(round_.scores);
        // The high score is saved first: whatever befalls the record, the score is not lost.
        if (round_.scores.score > recorder_.Start().highScore) {
            static_cast<void>(KeepReplay(EncodeReplay(recorder_.Replay(round_.scores.score))));
        }
        screenState = GameOverScreen;
    }
}

void CGame::GameOver() {
    DrawFrozenRound(round_);
    if (WatchCheck()) {
        if (watch_ != nullptr) {
            ClearDrawTarget();
            WatchFrame();
        } else {
            // The refusal has already set the title state, so the title and notice replace the
            // frozen scene in this same frame.
            DrawTitleScreen();
            DrawNoticeLine(notice_.c_str(), kNoticeY);
        }
        return;
    }
    StartCheck();
}
