// SHA-256 from nettle; tokens from getrandom, never from a seeded generator.
#include "board/digest.h"

#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>

namespace board {

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high four bits come first, so 0x3f becomes "3f".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

}  // namespace

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t size) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, bytes);
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return Hex(digest, sizeof digest);
}

std::string Sha256Hex(const std::string& text) {
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string NewToken() {
    std::uint8_t bytes[32];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for, so the loop goes on from got until all 32 are
    // filled, which makes 64 hex digits.
    while (got < sizeof bytes) {
        const ssize_t read = getrandom(bytes + got, sizeof bytes - got, 0);
        if (read < 0) {
            // A signal interrupted the call before it gave anything, so the same request is made
            // again.
            if (errno == EINTR) {
                continue;
            }
            // Other errors give up the whole token, never a partly filled one, so a caller has to
            // test for empty before using it.
            return std::string();
        }
        got += static_cast<std::size_t>(read);
    }
    return Hex(bytes, sizeof bytes);
}

}  // namespace board
