// The enemy missiles in flight.
#pragma once

#include "play/field_object.h"

// Called once per frame by Play and GameOver, after the craft and bomb: moves, tests and draws
// every missile. Does nothing while the craft is wrecked.
void TickMissiles(MissileList& missiles);
