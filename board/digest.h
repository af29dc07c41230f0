// Digests and tokens: SHA-256 in hex, and the random tokens that withdraw a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace board {

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t size);
std::string Sha256Hex(const std::string& text);
// 32 bytes from the kernel's random source, in hex; empty when it gives none.
std::string NewToken();

}  // namespace board
