// The lines of glyph tiles: the title banner, the start prompt and the score panel.
#pragma once

#include "save/score_pair.h"

constexpr int kTitlePromptY = 304;
constexpr int kGameOverPromptY = 352;
// The glyph of A; B to Z follow it.
constexpr int kFirstLetterGlyph = 14;
// The score panel's tiles stand at y 8; the picture's rows above this are its own.
constexpr int kScorePanelBottom = 40;

// The whole title screen: banner, still scene, start prompt.
void DrawTitleScreen();
// A line of capitals and spaces centred across the screen at y, as the title says a replay
// could not be watched.
void DrawNoticeLine(const char* text, int y);
// "START S KEY" at x 232..392 and the given y.
void DrawStartPrompt(int y);
// HI and SC with five digits each, across the top of the screen.
void DrawScorePanel(const ScorePair& scores);
