// Which engine a --db URL names.
#include "board/sqlite_store.h"
#include "board/store.h"

namespace board {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    // With a start position of 0, rfind can only match at the very beginning, so the rest of the
    // text is not searched.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& url, std::string* why) {
    const std::string sqlite = "sqlite:";
    if (StartsWith(url, "sqlite:")) {
        // Seven characters go, so "sqlite:board.db" leaves "board.db".
        const std::string path = url.substr(sqlite.size());
        if (path.empty()) {
            *why = "the database URL " + url + " names no file";
            return nullptr;
        }
        return OpenSqliteStore(path, why);
    }
    // Both spellings are recognized only to give a more exact reason; either way the caller gets
    // null.
    if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) {
        *why = "this brakka-board was built without PostgreSQL";
        return nullptr;
    }
    *why = "the database URL " + url + " is neither sqlite:PATH nor postgresql://...";
    return nullptr;
}

}  // namespace board
