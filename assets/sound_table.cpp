// The sound table and the switch for the sounds of a round.
#include "assets/sound_table.h"

#include "kit/kit.h"

std::vector<int> SoundTable;
bool soundEnabled = true;

int PlaySoundEffect(int index) {
    return PlaySoundHandle(SoundTable.at(static_cast<std::size_t>(index)), 1, 1);
}
