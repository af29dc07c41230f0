// The static site a board serves beside its API: files inside one folder, by safe paths only.
#pragma once

#include <cstdint>
#include <string>

namespace board {

struct SiteFile {
    int fd = -1;  // the caller closes it, or hands it on
    std::int64_t size = 0;
    const char* mime = "application/octet-stream";
};

class SiteFiles {
  public:
    // The folder to serve; false with *why when it is not one.
    bool Open(const std::string& folder, std::string* why);
    bool Serving() const { return !root_.empty(); }
    // The regular file a URL path names inside the folder ("/" and folders: their index.html);
    // false for any path that steps out of it, hides (a part starting with '.'), or is not there.
    bool Open(const std::string& urlPath, SiteFile* file) const;

  private:
    std::string root_;  // resolved, without a trailing '/'
};

// The MIME type of a file name, by its ending.
const char* SiteMimeType(const std::string& name);

}  // namespace board
