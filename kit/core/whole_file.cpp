// Reading a data file whole, for the image and sound loads.
#include "kit/core/whole_file.h"

#include <cstdio>

namespace kit {
namespace {

// No data file of the game comes near this; a larger one is not read at all.
constexpr long kMaxFileBytes = 64L << 20;

}  // namespace

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}

void ReportLoadFailure(const char* what, const char* path) {
    std::fprintf(stderr, "brakka: cannot load %s \"%s\"\n", what, path);
}

}  // namespace kit
