// Sound output of the web backend: the kit's decoded sounds played by the page's sound graph.
#pragma once

namespace webkit {

// Called by Start. Without Web Audio the game runs silently, said once on the console.
void StartSound();
// Called by Stop.
void StopSound();
// Called once per frame by Present, for a test's level tap.
void NoteSoundLevels();

}  // namespace webkit
