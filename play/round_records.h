// The four records of a round and their links: the one shape the game object, a replay being
// watched, the tests and the autopilot all play a round on.
#pragma once

#include "play/craft.h"
#include "play/field_object.h"
#include "save/score_pair.h"

struct RoundRecords {
    PlayerCraft craft;
    FieldList field;
    MissileList missiles;
    ScorePair scores;

    // Unlinked: the game object's records wait for Start to link them.
    RoundRecords() = default;
    // The links point into the records themselves, so a copy would point into its source.
    RoundRecords(const RoundRecords&) = delete;
    RoundRecords& operator=(const RoundRecords&) = delete;

    // Links the records to each other, in the order the game sets them up: the field to the
    // craft, the missiles and the scores, the missiles to the craft and the field.
    void Link() {
        field.player = &craft;
        field.missiles = &missiles;
        missiles.player = &craft;
        field.scores = &scores;
        missiles.field = &field;
    }

    // Copies another round's values over these, keeping the links. The lists reuse their
    // nodes, so putting back a snapshot of the same size allocates nothing.
    void CopyFrom(const RoundRecords& other) {
        craft = other.craft;
        field.objects = other.field.objects;
        field.tick = other.field.tick;
        missiles.objects = other.missiles.objects;
        scores = other.scores;
    }
};

// Records linked from the start, for a round played apart from the game object.
struct LinkedRound : RoundRecords {
    LinkedRound() { Link(); }
};
