// The files of the web backend: the packed data files in memory, and the page's storage of the
// ones the game replaced.
#pragma once

namespace webkit {

// Called by Start, before the game loads: every file kept in the page's storage replaces the
// packed file of that name, so that a high score survives a reload.
void RestoreKeptFiles();

}  // namespace webkit
