// A fresh program run for tests that run the real game more than once in one process.
#pragma once

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/headless/headless.h"
#include "play/field.h"

namespace fixtures {

// Empties the process-wide tables and restarts the terrain, as a new process would find them.
inline void ResetProcessTables() {
    SpriteTable.clear();
    GlyphTable.clear();
    SoundTable.clear();
    soundEnabled = true;
    RestartTerrain();
}

// ResetProcessTables, and the headless kit reset with the run's options.
inline void PrepareFreshRun(const headless::Options& options) {
    ResetProcessTables();
    headless::Configure(options);
}

}  // namespace fixtures
