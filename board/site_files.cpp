// The site's files: every path part is checked, and the file found must resolve inside the folder,
// so that neither ".." nor a link leads out of it.
#include "board/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace board {

namespace {

// Compares the last bytes only, case included, so "a.PNG" does not end with ".png". The size test
// comes first because text.size() - size would wrap round for a text shorter than the ending.
bool EndsWith(const std::string& text, const char* ending) {
    const std::size_t size = std::strlen(ending);
    return text.size() >= size && text.compare(text.size() - size, size, ending) == 0;
}

// A path part a site may have: not empty, not "." or "..", not hidden, no control character
// or backslash.
bool SafePart(const std::string& part) {
    if (part.empty() || part[0] == '.') {
        return false;
    }
    for (char c : part) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, fall below 0x20 and
        // be refused; the cast keeps such names allowed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\' || c == ':') {
            return false;
        }
    }
    return true;
}

std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

}  // namespace

const char* SiteMimeType(const std::string& name) {
    static const struct {
        const char* ending;
        const char* mime;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".txt", "text/plain; charset=utf-8"},
        {".rep", "application/x-brakka-vornathrix-replay"},
    };
    for (const auto& type : kTypes) {
        if (EndsWith(name, type.ending)) {
            return type.mime;
        }
    }
    return "application/octet-stream";
}

bool SiteFiles::Open(const std::string& folder, std::string* why) {
    struct stat info;
    const std::string resolved = Resolved(folder);
    if (resolved.empty() || stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = "--site " + folder + " is not a folder";
        return false;
    }
    // An empty root_ means nothing is served, so "/" becomes empty and is refused below. Any other
    // resolved folder has no trailing slash, which the prefix test in the other Open counts on.
    root_ = resolved == "/" ? std::string() : resolved;
    if (root_.empty()) {
        *why = "--site / would serve the whole machine";
        return false;
    }
    return true;
}

bool SiteFiles::Open(const std::string& urlPath, SiteFile* file) const {
    if (root_.empty() || urlPath.empty() || urlPath[0] != '/') {
        return false;
    }
    std::string relative;
    std::size_t at = 1;
    // "<=" gives a path that ends in '/' one last, empty part: "/a/" yields "a", then "" with at
    // == 3 == size, and stops. An empty part earlier, as in "//a", is not the last and is refused
    // by SafePart.
    while (at <= urlPath.size()) {
        std::size_t slash = urlPath.find('/', at);
        if (slash == std::string::npos) {
            slash = urlPath.size();
        }
        const std::string part = urlPath.substr(at, slash - at);
        const bool last = slash == urlPath.size();
        if (last && part.empty()) {
            break;  // a folder's own address, "/" or "/dir/"
        }
        if (!SafePart(part)) {
            return false;
        }
        relative += "/" + part;
        at = slash + 1;
    }
    std::string path = root_ + relative;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        path += "/index.html";
    }
    const std::string resolved = Resolved(path);
    // The added '/' makes the match end at a whole folder name: with root_ "/srv/site", a link to
    // "/srv/site2/x" fails on its tenth character.
    if (resolved.empty() || resolved.compare(0, root_.size() + 1, root_ + "/") != 0) {
        return false;
    }
    const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // Asks the open descriptor, not the path, so that type and size belong to the very file handed
    // out.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    // From here the caller owns fd; *file is left untouched on every path that returns false.
    file->fd = fd;
    file->size = info.st_size;
    file->mime = SiteMimeType(resolved);
    return true;
}

}  // namespace board
