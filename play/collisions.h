// The round's tests of the craft and the bomb against the field.
#pragma once

#include "play/craft.h"
#include "play/field_object.h"

// True when an 8x8 tile at (ox, oy) touches the craft's collision box: the 32x32 square at
// (x + 8, y) inside its image.
bool TouchesCraft(const PlayerCraft& craft, int ox, int oy);
// Called by Play while the craft flies: the first field object in the box wrecks the craft, with
// the crash sound. True when it did.
bool CraftHitsField(FieldList& field);
// Called by Play after CraftHitsField: true when the bomb in flight touched a field object; an
// enemy it touched becomes a wreck for 10 points and the hit sound.
bool BombHitsField(FieldList& field);
