// Which engine a --db URL names.
#include "board/sqlite_store.h"
#include "board/store.h"
#include "board/store_postgres.h"

namespace board {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& url, std::string* why) {
    const std::string sqlite = "sqlite:";
    if (StartsWith(url, "sqlite:")) {
        const std::string path = url.substr(sqlite.size());
        if (path.empty()) {
            *why = "the database URL " + url + " names no file";
            return nullptr;
        }
        return OpenSqliteStore(path, why);
    }
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
        return OpenPostgresStore(url, why);
    }
    *why = "the database URL " + UrlWithoutPassword(url) +
           " is neither sqlite:PATH nor postgresql://...";
    return nullptr;
}

std::string UrlWithoutPassword(const std::string& url) {
    if (StartsWith(url, "sqlite:")) {
        return url;
    }
    std::string shown = url;
    const std::size_t scheme = shown.find("://");
    const std::size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = shown.find('@', authorityStart);
    const std::size_t colon = shown.find(':', authorityStart);
    const std::size_t slash = shown.find('/', authorityStart);
    if (at != std::string::npos && colon < at && (slash == std::string::npos || at < slash)) {
        shown.replace(colon + 1, at - colon - 1, "***");
    }
    const std::string key = "password=";
    for (std::size_t found = shown.find(key); found != std::string::npos;
         found = shown.find(key, found + key.size())) {
        const std::size_t end = shown.find('&', found);
        const std::size_t valueStart = found + key.size();
        shown.replace(valueStart, (end == std::string::npos ? shown.size() : end) - valueStart,
                      "***");
    }
    return shown;
}

}  // namespace board
