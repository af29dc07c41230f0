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
    return 0;
}
