// What every fuzz target shares: a scratch folder on a memory file system for the files the
// game opens by name in the current directory, writing the input there, and stopping on a
// broken property.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Stops the fuzzer with a finding when a property of the code under test does not hold. The
// targets run with -close_fd_mask=2, which silences the kit's load messages; this one still
// reaches the terminal.
void Require(bool holds, const char* what);

// The current directory is the scratch folder while one input runs, and is back where the
// fuzzer was started when it returns, so that libFuzzer's own relative paths still hold. The
// folder holds only the last input's files and goes when the fuzzer ends without a finding.
class CInScratchDir {
  public:
    CInScratchDir();
    ~CInScratchDir();
    CInScratchDir(const CInScratchDir&) = delete;
    CInScratchDir& operator=(const CInScratchDir&) = delete;
};

void WriteFile(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
