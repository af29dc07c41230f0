// A fresh program run for tests that run the real game more than once in one process.
#pragma once

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/headless/headless.h"
#include "play/field.h"

namespace fixtures {

// Empties the process-wide tables, restarts the terrain and resets the headless kit, as a new
// process would find them.
inline void PrepareFreshRun(const headless::Options& options) {
    SpriteTable.clear();
    GlyphTable.clear();
    SoundTable.clear();
    soundEnabled = true;
    RestartTerrain();
    headless::Configure(options);
}

}  // namespace fixtures
