// The files of the web backend: the data files packed with the page sit in its memory file
// system, and a file the game replaces is kept in the page's storage as well.
#include "kit/web/web_file.h"

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/web/web_page.h"

namespace webkit {

void RestoreKeptFiles() {
    brakka_store_restore();
}

}  // namespace webkit

// The memory copy is what the running game reads; the stored copy is what the next visit
// starts from. Written beside the file and renamed over it, the memory copy is replaced whole.
int ReplaceFileContents(const char* path, const void* bytes, std::size_t size) {
    const std::string temp = std::string(path) + ".new";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return -1;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return -1;
    }
    return brakka_store_put(path, bytes, size);
}
