// The kit operations the game calls, shared by every backend: they keep the kit's state and
// hand the platform's part of each to the backend.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/draw_log.h"
#include "kit/core/image.h"
#include "kit/core/input.h"
#include "kit/core/mixer.h"
#include "kit/core/random.h"
#include "kit/core/screen.h"
#include "kit/core/sound.h"
#include "kit/kit.h"

namespace kit {
// SetDrawTarget is the caller here, and it passes only kBackScreen or kFrontScreen.
void SelectDrawTarget(int screen);
}

namespace {

kit::WindowSettings settings;
bool started = false;
// Entries are only appended or cleared all together, so a handle keeps naming the same view until
// ForgetImages or EndKit empties the list. After that, numbering restarts at 0.
std::vector<kit::ImageView> images;  // handle = index
kit::Mixer mixer;  // sound handle = the mixer's index; changed only under the sound lock
kit::DrawObserver drawObserver = nullptr;

// No data file of the game comes near this; a larger one is not read at all.
constexpr long kMaxFileBytes = 64L << 20;

// The size comes from seeking to the end, and each later step runs only if the ones before it
// succeeded, so an oversized file is refused before any memory is taken for it. An empty file
// succeeds with no bytes. A short read returns false.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}

// The path must not be null, so callers pass "" in its place.
void ReportLoadFailure(const char* what, const char* path) {
    std::fprintf(stderr, "brakka: cannot load %s \"%s\"\n", what, path);
}

bool ValidImage(int handle) {
    return handle >= 0 && static_cast<std::size_t>(handle) < images.size();
}

// Holds the backend's sound lock for a change to the mixer.
class SoundLock {
  public:
    SoundLock() { backend::LockSound(); }
    ~SoundLock() { backend::UnlockSound(); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
};

}  // namespace

namespace kit {
void ForgetImages() {
    images.clear();
}
void SetDrawObserver(DrawObserver observer) {
    drawObserver = observer;
}
// Takes no lock itself, yet mixing moves the voices' positions, so a caller on another thread must
// already hold the sound lock.
void MixOutput(std::int16_t* out, std::size_t frames) {
    mixer.Mix(out, frames);
}
// Returns true when the sound is now off. Muting only zeroes the output: voices keep advancing, so
// a loop comes back where it would have been, not where it was silenced.
bool SwitchSound() {
    SoundLock lock;
    mixer.SetMuted(!mixer.Muted());
    return mixer.Muted();
}
// For an unknown handle this returns false with *frames at 0 and leaves *channels untouched.
bool SoundSamples(int sound, const std::int16_t** samples, std::size_t* frames, int* channels) {
    *samples = mixer.Samples(sound, channels);
    *frames = mixer.Frames(sound);
    return *samples != nullptr;
}
}  // namespace kit

// The text is copied, and null counts as an empty caption. Before the start it is only recorded,
// for InitKit to hand over.
int SetWindowCaption(const char* text) {
    settings.caption = text != nullptr ? text : "";
    if (started) {
        backend::SetCaption(settings.caption.c_str());
    }
    return 0;
}

int SetWindowIconResource(int id) {
    settings.iconResource = id;
    return 0;
}

// Bad values are refused at any time, but a valid mode given after the start changes nothing and
// still returns 0.
int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    if (width <= 0 || height <= 0 || (colourBits != 8 && colourBits != 16 && colourBits != 32)) {
        return -1;
    }
    if (!started) {
        settings.width = width;
        settings.height = height;
        settings.colourBits = colourBits;
        settings.refreshRate = refreshRate;
    }
    return 0;
}

int ChangeWindowMode(int windowed) {
    if (!started) {
        settings.windowed = windowed != 0;
    }
    return 0;
}

int InitKit() {
    if (started) {
        return 0;
    }
    // The screens are opened before the backend starts, so a failed start has to close them again.
    // started stays false then, and InitKit can be called again.
    kit::OpenScreens(settings.width, settings.height);
    std::string why;
    if (!backend::Start(settings, &why)) {
        kit::CloseScreens();
        std::fprintf(stderr, "%s\n", why.c_str());
        return -1;
    }
    started = true;
    kit::ReleaseAllKeys();
    kit::SetPad(kit::PadState{});
    // Seeding from the clock here replaces the seed of any SeedRandom call made before InitKit.
    kit::Generator().Seed(backend::Milliseconds());
    return 0;
}

int EndKit() {
    if (!started) {
        return 0;
    }
    started = false;
    images.clear();
    // The device closes first, so that what it played to the end is what the game left playing.
    const int result = backend::Stop();
    {
        const SoundLock lock;
        mixer.Clear();
        mixer.SetMuted(false);  // the next start plays with sound
    }
    kit::CloseScreens();
    return result;
}

int SetCursorVisible(int visible) {
    if (started) {
        backend::ShowCursor(visible != 0);
    }
    return 0;
}

int SetCursorPosition(int x, int y) {
    if (started) {
        // Both ends are inclusive: with a width of 640, x = 700 becomes 640 and x = -5 becomes 0.
        const int clampedX = x < 0 ? 0 : (x > settings.width ? settings.width : x);
        const int clampedY = y < 0 ? 0 : (y > settings.height ? settings.height : y);
        backend::MoveCursor(clampedX, clampedY);
    }
    return 0;
}

int SetDrawTarget(int screen) {
    if (!started || (screen != kBackScreen && screen != kFrontScreen)) {
        return -1;
    }
    kit::SelectDrawTarget(screen);
    return 0;
}

int PumpMessages() {
    return started ? backend::Pump() : -1;
}

int IsKeyDown(int keyCode) {
    if (started) {
        backend::WaitWhileInactive();
    }
    return kit::KeyDown(keyCode) ? 1 : 0;
}

int ClearDrawTarget() {
    kit::Screen* target = kit::DrawTarget();
    if (target == nullptr) {
        return -1;
    }
    std::fill(target->pixels.begin(), target->pixels.end(), 0u);
    return 0;
}

int PresentFrame() {
    if (!started) {
        return -1;
    }
    // The back screen is presented whichever screen SetDrawTarget last chose.
    const kit::Screen& back = kit::BackScreen();
    return backend::Present(back.pixels.data(), back.width, back.height);
}

int NowMilliseconds(int /*flag*/) {
    // Dropping the top bit keeps the result from going negative. The count therefore returns to 0
    // after 2^31 ms, about 24.8 days: 0x80000005 reads as 5.
    return static_cast<int>(backend::Milliseconds() & 0x7fffffffu);
}

// The low 12 bits must equal 1 to read the pad, and bit 0x1000 adds the keyboard, so 0x1001 merges
// both. They share one bit layout: pad button 1 and the Z key both give 0x10.
int ReadPadInput(int selector) {
    if (started) {
        backend::WaitWhileInactive();
    }
    std::uint32_t bits = 0;
    if ((selector & 0xfff) == 1) {
        bits |= kit::PadBits(kit::Pad());
    }
    if ((selector & 0x1000) != 0) {
        bits |= kit::KeyboardBits();
    }
    return static_cast<int>(bits);
}

int SeedRandom(int seed) {
    kit::Generator().Seed(static_cast<std::uint32_t>(seed));
    return 0;
}

int RandomUpTo(int n) {
    // Widened to 64 bits before adding 1, so n = -1 gives a range of 2^32 instead of wrapping to
    // 0. The product's high half is the result, from 0 to n: a draw of 0x80000000 with n = 9 gives
    // 5.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) + 1u;
    return static_cast<int>((kit::Generator().Next() * range) >> 32);
}

int LoadImageFile(const char* path, int /*mode*/) {
    std::vector<std::uint8_t> bytes;
    auto sheet = std::make_shared<kit::Sheet>();
    if (!started || path == nullptr || !ReadWholeFile(path, &bytes) ||
        !kit::DecodePng(bytes.data(), bytes.size(), sheet.get())) {
        ReportLoadFailure("image", path != nullptr ? path : "");
        return -1;
    }
    // The size is read first because the next statement moves the sheet pointer away.
    const int width = sheet->width;
    const int height = sheet->height;
    images.push_back(kit::ImageView{std::move(sheet), 0, 0, width, height});
    return static_cast<int>(images.size() - 1);
}

// The new view shares the source's sheet, so no pixels are copied. The corner must lie inside the
// source, and the size is trimmed to fit: cutting 20 wide at x = 40 from a view 50 wide that
// starts at 100 gives x = 140, width 10.
int CutImage(int x, int y, int width, int height, int source) {
    if (!ValidImage(source) || x < 0 || y < 0 || width <= 0 || height <= 0) {
        return -1;
    }
    const kit::ImageView& from = images[static_cast<std::size_t>(source)];
    if (x >= from.width || y >= from.height) {
        return -1;
    }
    // Built completely before push_back, which may move the vector's storage and leave the
    // reference from dangling.
    kit::ImageView cut{from.sheet, from.x + x, from.y + y, std::min(width, from.width - x),
                       std::min(height, from.height - y)};
    images.push_back(std::move(cut));
    return static_cast<int>(images.size() - 1);
}

int DrawImage(int x, int y, int handle, int transparent) {
    // The observer runs before the checks, so it also sees draws that are then refused.
    if (drawObserver != nullptr) {
        drawObserver(handle, x, y);
    }
    kit::Screen* target = kit::DrawTarget();
    if (!ValidImage(handle) || target == nullptr) {
        return -1;
    }
    kit::Blit(*target, images[static_cast<std::size_t>(handle)], x, y, transparent != 0);
    return 0;
}

// The sound system is the kit's own mixer, which runs while the kit is started, device or not.
int LoadSoundFile(const char* path, int voices, int /*reserved*/) {
    std::vector<std::uint8_t> bytes;
    kit::Pcm pcm;
    int id = -1;
    if (started && path != nullptr && ReadWholeFile(path, &bytes) &&
        kit::DecodeWave(bytes.data(), bytes.size(), &pcm) && kit::ToMixRate(&pcm)) {
        // Frees the file's bytes, no longer needed once decoded. Reading, decoding and resampling
        // all happen before the lock, which is held just for the mixer's own change.
        bytes = std::vector<std::uint8_t>();
        const SoundLock lock;
        id = mixer.Add(std::move(pcm), voices);
    }
    if (id == -1) {
        ReportLoadFailure("sound", path != nullptr ? path : "");
    }
    return id;
}

// Mode 1 plays once and mode 3 loops. Each start takes the sound's next voice in turn, cutting off
// whatever that voice was still playing.
int PlaySoundHandle(int handle, int playMode, int /*restart*/) {
    if (playMode != 1 && playMode != 3) {
        return -1;
    }
    int voice = -1;
    {
        const SoundLock lock;
        voice = mixer.Start(handle, playMode == 3);
    }
    if (voice == -1) {
        return -1;
    }
    // Told after the lock is released, and only for a handle the mixer knows.
    backend::SoundStarted(handle, voice, playMode);
    return 0;
}

// Stops all voices of the sound. A known handle returns 0 even if nothing was playing.
int StopSoundHandle(int handle) {
    bool stopped = false;
    {
        const SoundLock lock;
        stopped = mixer.Stop(handle);
    }
    if (!stopped) {
        return -1;
    }
    backend::SoundStopped(handle);
    return 0;
}

void ShowMessageBox(const char* text, const char* caption) {
    backend::MessageBox(text, caption);
}

void SleepMilliseconds(int ms) {
    if (ms > 0) {
        backend::Sleep(ms);
    }
}
