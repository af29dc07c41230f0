// Safe replacement of a small file on Windows: a temporary file beside it, flushed to the disk,
// then moved over it in one step.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "kit/kit.h"

namespace {

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1u, L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    }
    wide.resize(wide.size() - 1);
    return wide;
}

bool WriteAll(HANDLE file, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
        if (WriteFile(file, at, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}

// Removes what earlier writers that were cut off left beside the file: temporary files a minute
// old or more. A live writer's own is younger, and open without sharing besides, which keeps
// Windows from deleting it while it is written.
void RemoveAbandonedTemporaries(const std::wstring& target) {
    constexpr unsigned long long kMinuteIn100ns = 60ull * 10000000ull;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    const std::wstring pattern = target + L".tmp-*";
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ticks(nowTime) - ticks(found.ftLastWriteTime) >= kMinuteIn100ns) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

}  // namespace

int ReplaceFileContents(const char* path, const void* bytes, std::size_t size) {
    const std::wstring target = Wide(path);
    // A file the player made read-only keeps its contents.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return -1;
    }
    // A name unique to this writer: the process and a count, so two copies never share one.
    static unsigned counter = 0;
    const std::wstring temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const bool written = WriteAll(file, bytes, size) && FlushFileBuffers(file) != 0;
    CloseHandle(file);
    if (!written || MoveFileExW(temp.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        DeleteFileW(temp.c_str());
        return -1;
    }
    RemoveAbandonedTemporaries(target);
    return 0;
}
