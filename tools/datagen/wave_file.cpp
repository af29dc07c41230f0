// Writing a rendered sound as a 16-bit PCM WAVE file.
#include "wave_file.h"

#include <fstream>

#include "text_source.h"

namespace datagen {
namespace {

// Builds the complete file in memory, a 44-byte header followed by the samples, and writes it in
// one go. The Put helpers append low byte first, as WAVE requires, whatever the byte order of the
// machine.
void Put32(std::vector<char>* bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

void Put16(std::vector<char>* bytes, std::uint16_t value) {
    bytes->push_back(static_cast<char>(value & 0xFFu));
    bytes->push_back(static_cast<char>(value >> 8));
}

// The tag must have at least four characters; its terminator is not copied.
void PutTag(std::vector<char>* bytes, const char* tag) {
    bytes->insert(bytes->end(), tag, tag + 4);
}

}  // namespace

void WriteWave(const std::string& path, const Sound& sound) {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(sound.samples.size() * 2);
    const std::uint32_t rate = static_cast<std::uint32_t>(sound.rate);
    std::vector<char> bytes;
    PutTag(&bytes, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36. Three samples give dataSize 6 and a size of 42.
    Put32(&bytes, 36 + dataSize);
    PutTag(&bytes, "WAVE");
    PutTag(&bytes, "fmt ");
    Put32(&bytes, 16);
    Put16(&bytes, 1);  // PCM
    Put16(&bytes, 1);  // mono
    Put32(&bytes, rate);
    Put32(&bytes, rate * 2);  // bytes per second
    Put16(&bytes, 2);         // bytes per frame
    Put16(&bytes, 16);        // bits per sample
    PutTag(&bytes, "data");
    Put32(&bytes, dataSize);
    for (std::int16_t sample : sound.samples) {
        Put16(&bytes, static_cast<std::uint16_t>(sample));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that failed to open is caught here too, since its stream stays failed through the
    // write.
    if (!file) {
        throw CDataError(path + ": writing the WAVE failed");
    }
}

}  // namespace datagen
