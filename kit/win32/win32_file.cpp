// Safe replacement of a small file on Windows: a temporary file beside it, flushed to the disk,
// then renamed over it in one step.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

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

// Removes what earlier writers that were cut off left beside the file, as the POSIX form does.
// A writer holds its temporary file open, shared for reading only, from its creation until it
// has been renamed over the file, and Windows deletes no file that a handle shares so; one that
// can be deleted is one whose writer died mid-save (its handles closed with it) or failed.
void RemoveAbandonedTemporaries(const std::wstring& target) {
    const std::wstring pattern = target + L".tmp-*";
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

// Renames the open file over `target` through its own handle, so the handle, and with it the
// hold on the file, lasts through the rename.
bool RenameOver(HANDLE file, const std::wstring& target) {
    const DWORD length = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return false;
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(target.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return false;
    }
    full.resize(written);
    const std::size_t nameBytes = full.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, full.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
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
    RemoveAbandonedTemporaries(target);
    // Opened with the right to rename it, which the handle keeps until the file is in place, and
    // shared for reading only: no other writer's clean-up can delete it meanwhile, and a game
    // starting just then still reads the new vorn.dat.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // The bytes reach the disk before the rename, so a power cut never shows a renamed empty
    // file; the second flush sends the rename after them. Once renamed, the file is replaced.
    const bool replaced =
        WriteAll(file, bytes, size) && FlushFileBuffers(file) != 0 && RenameOver(file, target);
    if (replaced) {
        FlushFileBuffers(file);
    }
    CloseHandle(file);
    if (!replaced) {
        DeleteFileW(temp.c_str());
        return -1;
    }
    return 0;
}
