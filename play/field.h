// The scrolling field and its terrain generator.
#pragma once

#include <cstdint>

#include "play/field_object.h"
#include "save/terrain_state.h"

enum ColumnKind : std::int32_t { DescendingWall = 0, FlatColumn = 1, RisingWall = 2 };

// Empties the field and lays the initial ground strip; tick becomes 0. Called by the game's
// construction and by Reset.
void ResetField(FieldList& field);
// Called once per round frame: moves the field, lets one enemy launch, lays a column every
// eighth frame. Does nothing while the craft is wrecked.
void TickField(FieldList& field);
// Draws every field object in list order. Called by Play and GameOver.
void DrawField(const FieldList& field);
// Puts the terrain generator back to its state at program start, as for a fresh run. The game
// never calls it: the generator carries on across rounds. For tests that replay a run.
void RestartTerrain();
// Where the terrain generator stands, and putting it there: a replay starts its round from the
// terrain the round began with, and a watch puts the live run's back afterwards.
TerrainState TellTerrain();
void SeekTerrain(const TerrainState& state);
// The terrain generator; called only by TickField.
void ChooseColumn(FieldList& field);
// Appends one column at x -8; called only by ChooseColumn.
void BuildColumn(FieldList& field, std::int32_t surface, std::int32_t kind, std::int32_t count,
                 bool enemy);
