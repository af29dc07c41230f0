// What every fuzz target shares: the scratch folder, the input file, and reporting a finding.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A copy of stderr taken before libFuzzer closes it for -close_fd_mask=2.
int reportFd = 2;
int homeDir = -1;
int scratchDir = -1;
std::string scratchPath;

int MakeScratchDir() {
    scratchPath =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/brakka-fuzz-XXXXXX" : "/tmp/brakka-fuzz-XXXXXX";
    return mkdtemp(scratchPath.data()) != nullptr
               ? open(scratchPath.c_str(), O_RDONLY | O_DIRECTORY)
               : -1;
}

// A run that ends without a finding takes its scratch folder with it; one that found something
// leaves it with the files of the last input.
void RemoveScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath, ignored);
}

}  // namespace

// Called by libFuzzer once, before it reads its flags and closes anything.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    reportFd = dup(2);
    homeDir = open(".", O_RDONLY | O_DIRECTORY);
    scratchDir = MakeScratchDir();
    fuzz::Require(homeDir >= 0 && scratchDir >= 0, "no scratch folder");
    std::atexit(RemoveScratchDir);
    return 0;
}

namespace fuzz {

void Require(bool holds, const char* what) {
    if (!holds) {
        const std::string line = std::string("brakka fuzz: ") + what + "\n";
        static_cast<void>(write(reportFd, line.data(), line.size()));
        std::abort();
    }
}

CInScratchDir::CInScratchDir() {
    Require(fchdir(scratchDir) == 0, "cannot enter the scratch folder");
}

CInScratchDir::~CInScratchDir() {
    Require(fchdir(homeDir) == 0, "cannot go back to the start folder");
}

void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    const bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
    Require(file != nullptr && std::fclose(file) == 0 && written, "cannot write the input");
}

}  // namespace fuzz
