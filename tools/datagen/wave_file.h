// Writing a rendered sound as a 16-bit PCM WAVE file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// A mono sound, ready to write.
struct Sound {
    int rate = 0;
    bool loops = false;
    std::vector<std::int16_t> samples;
};

void WriteWave(const std::string& path, const Sound& sound);

}  // namespace datagen
