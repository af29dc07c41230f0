// Sound output of the Windows backend: a thread keeps a few waveOut buffers queued, each mixed
// by the kit's mixer as the device hands the last one back.
#include "kit/win32/win32_sound.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "kit/core/backend.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/mixer.h"

namespace win32kit {
namespace {

// Four buffers of 23 ms: a start is heard within about 70 ms, and a busy frame does not starve
// the device.
constexpr int kBuffers = 4;
constexpr int kBufferFrames = 512;
constexpr int kBufferSamples = kBufferFrames * kit::kMixChannels;
// Half a second: more than any system's own buffering between waveOut and the card.
constexpr std::uint64_t kMostAheadFrames = kit::kMixRate / 2;

HWAVEOUT device = nullptr;
HANDLE bufferDone = nullptr;
HANDLE feeder = nullptr;
std::atomic<bool> stopping{false};
CRITICAL_SECTION mixLock;
bool mixLockReady = false;
std::array<WAVEHDR, kBuffers> headers{};
std::array<std::array<std::int16_t, kBufferSamples>, kBuffers> buffers{};

// Mixes one buffer and queues it.
void Queue(WAVEHDR& header, std::int16_t* samples) {
    EnterCriticalSection(&mixLock);
    kit::MixOutput(samples, kBufferFrames);
    LeaveCriticalSection(&mixLock);
    waveOutWrite(device, &header, sizeof header);
}

DWORD WINAPI FeedDevice(void* /*unused*/) {
    // A device that hands buffers back faster than it could play them (a file sink has no
    // clock) gets them no further ahead of real time than kMostAheadFrames, so the mixer keeps
    // the game's pace. A real device hands them back as it plays them, well within that.
    const DWORD started = timeGetTime();
    std::uint64_t framesQueued = 0;
    while (!stopping.load()) {
        for (int i = 0; i < kBuffers && !stopping.load(); ++i) {
            WAVEHDR& header = headers[static_cast<std::size_t>(i)];
            if ((header.dwFlags & WHDR_INQUEUE) != 0) {
                continue;
            }
            const std::uint64_t played =
                static_cast<std::uint64_t>(timeGetTime() - started) * kit::kMixRate / 1000;
            if (framesQueued >= played + kMostAheadFrames) {
                break;
            }
            Queue(header, buffers[static_cast<std::size_t>(i)].data());
            framesQueued += kBufferFrames;
        }
        WaitForSingleObject(bufferDone, 10);
    }
    return 0;
}

bool OpenDevice(MMRESULT* error) {
    if (waveOutGetNumDevs() == 0) {
        *error = MMSYSERR_NODRIVER;
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(kit::kMixChannels);
    format.nSamplesPerSec = kit::kMixRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (bufferDone == nullptr) {
        *error = MMSYSERR_NOMEM;
        return false;
    }
    *error = waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone), 0,
                         CALLBACK_EVENT);
    if (*error != MMSYSERR_NOERROR) {
        device = nullptr;
        CloseHandle(bufferDone);
        bufferDone = nullptr;
        return false;
    }
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& header = headers[static_cast<std::size_t>(i)];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(buffers[static_cast<std::size_t>(i)].data());
        header.dwBufferLength = sizeof buffers[0];
        waveOutPrepareHeader(device, &header, sizeof header);
    }
    return true;
}

void CloseDevice() {
    waveOutReset(device);  // hands every queued buffer back
    for (WAVEHDR& header : headers) {
        waveOutUnprepareHeader(device, &header, sizeof header);
    }
    waveOutClose(device);
    CloseHandle(bufferDone);
    device = nullptr;
    bufferDone = nullptr;
}

}  // namespace

void StartMixer() {
    if (!mixLockReady) {
        InitializeCriticalSection(&mixLock);
        mixLockReady = true;
    }
    MMRESULT error = MMSYSERR_NOERROR;
    if (!OpenDevice(&error)) {
        // No sound card: the kit's mixer keeps every sound and voice all the same, and nothing
        // plays them.
        std::fprintf(stderr,
                     "brakka: no sound device (waveOut error %u); the game runs without sound\n",
                     static_cast<unsigned>(error));
        return;
    }
    stopping = false;
    feeder = CreateThread(nullptr, 0, FeedDevice, nullptr, 0, nullptr);
    if (feeder == nullptr) {
        CloseDevice();
        std::fprintf(stderr,
                     "brakka: cannot start the sound thread; the game runs without sound\n");
        return;
    }
    SetThreadPriority(feeder, THREAD_PRIORITY_ABOVE_NORMAL);
}

void StopMixer() {
    if (device == nullptr) {
        return;
    }
    stopping = true;
    SetEvent(bufferDone);
    WaitForSingleObject(feeder, INFINITE);
    CloseHandle(feeder);
    feeder = nullptr;
    CloseDevice();
}

}  // namespace win32kit

namespace backend {

void LockSound() {
    if (win32kit::device != nullptr) {
        EnterCriticalSection(&win32kit::mixLock);
    }
}

void UnlockSound() {
    if (win32kit::device != nullptr) {
        LeaveCriticalSection(&win32kit::mixLock);
    }
}

// The device pulls every change with its next buffer; there is nothing more to do.
void SoundStarted(int /*id*/, int /*voice*/, int /*playMode*/) {}
void SoundStopped(int /*id*/) {}

}  // namespace backend
