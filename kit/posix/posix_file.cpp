// Safe replacement of a small file on POSIX systems, shared by the Linux backends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "kit/kit.h"

namespace {

// The new contents are written to "<name>.tmp-XXXXXX" beside the file, then renamed over it.
// The name is unique to the writer, so two copies of the game saving at once never write into,
// rename or remove each other's file.
constexpr const char* kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;
constexpr const char kSuffixChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

struct Place {
    std::string folder;       // for open and opendir
    std::string entryPrefix;  // what comes before a folder entry's name in a path
    std::string tempPrefix;   // the path of every temporary file, up to its suffix
};

Place PlaceOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    Place place;
    place.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    place.entryPrefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    place.tempPrefix = path + kTempMarker;
    return place;
}

bool IsTempName(const std::string& entryPath, const Place& place) {
    if (entryPath.size() != place.tempPrefix.size() + kTempSuffixLength ||
        entryPath.compare(0, place.tempPrefix.size(), place.tempPrefix) != 0) {
        return false;
    }
    for (std::size_t i = place.tempPrefix.size(); i < entryPath.size(); ++i) {
        const char c = entryPath[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// Mixes the process id, the clock and a counter, so that names differ between processes and
// between the attempts of one.
std::string NewTempPath(const Place& place) {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t bits = static_cast<std::uint64_t>(getpid()) << 40 ^
                         static_cast<std::uint64_t>(now.tv_sec) << 20 ^
                         static_cast<std::uint64_t>(now.tv_nsec) ^ ++counter * 0x9E3779B97F4A7C15u;
    bits ^= bits >> 31;
    bits *= 0xBF58476D1CE4E5B9u;
    bits ^= bits >> 27;
    std::string path = place.tempPrefix;
    for (std::size_t i = 0; i < kTempSuffixLength; ++i) {
        path += kSuffixChars[bits % (sizeof kSuffixChars - 1)];
        bits /= sizeof kSuffixChars - 1;
    }
    return path;
}

bool SameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A writer holds a lock on its temporary file until the file has been renamed, so one that can
// be locked was left by a writer that died mid-write (a crash or a power cut); the next save
// removes it rather than let such files gather beside the high score.
void RemoveAbandonedTempFiles(const Place& place) {
    DIR* folder = opendir(place.folder.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string path = place.entryPrefix + entry->d_name;
        if (!IsTempName(path, place)) {
            continue;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            SameFile(fd, path)) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(folder);
}

// Creates and locks a new temporary file; -1 when none can be made, as in a read-only folder.
// The mode is a plain new file's (0666 less the umask), as the renamed file keeps it.
int CreateLockedTempFile(const Place& place, std::string* path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *path = NewTempPath(place);
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // Another save may have taken the new file for an abandoned one in the moment before the
        // lock; then the name is no longer ours and a new one is tried.
        static_cast<void>(flock(fd, LOCK_EX));
        if (SameFile(fd, *path)) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes the rename itself survive a power cut: the folder's entry goes to the disk too.
void FlushFolderToDisk(const Place& place) {
    const int folder = open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        static_cast<void>(fsync(folder));
        close(folder);
    }
}

}  // namespace

int ReplaceFileContents(const char* path, const void* bytes, std::size_t size) {
    // A file the player made read-only keeps its contents.
    if (access(path, F_OK) == 0 && access(path, W_OK) != 0) {
        return -1;
    }
    const Place place = PlaceOf(path);
    RemoveAbandonedTempFiles(place);
    std::string tempPath;
    const int fd = CreateLockedTempFile(place, &tempPath);
    if (fd < 0) {
        return -1;
    }
    // The bytes reach the disk before the rename, so a power cut never shows a renamed empty
    // file; the lock is held until the rename is done.
    if (!WriteAll(fd, bytes, size) || fsync(fd) != 0 || rename(tempPath.c_str(), path) != 0) {
        unlink(tempPath.c_str());
        close(fd);
        return -1;
    }
    close(fd);
    FlushFolderToDisk(place);
    return 0;
}
