// Building the per-frame trace line.
#include "tools/replay/trace.h"

#include <cinttypes>
#include <cstdio>

#include "assets/sound_table.h"

namespace {

constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// Shifting takes the low byte first whatever the host's byte order, so hashes match across
// machines. The unsigned cast keeps the shifts well defined for negatives: -1 feeds in four 0xff
// bytes.
void HashInt(std::uint32_t* hash, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        *hash ^= (bits >> (8 * i)) & 0xffu;
        *hash *= kFnvPrime;
    }
}

// The handle's place in the sound table, which is what the trace names.
int SoundIndexOf(int handle) {
    // The first match wins if a handle appears twice. A handle not in the table gives -1, which
    // the callers print as it is.
    for (std::size_t i = 0; i < SoundTable.size(); ++i) {
        if (SoundTable[i] == handle) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const char* ObjectName(std::int32_t type) {
    switch (type) {
        case GroundBlock:
            return "GroundBlock";
        case GroundEnemy:
            return "GroundEnemy";
        case WreckedEnemy:
            return "WreckedEnemy";
        case Missile:
            return "Missile";
        case FloatingBlock:
            return "FloatingBlock";
        default:
            return "unknown";
    }
}

// The raw type is printed beside the name, so objects that come out as "unknown" can still be told
// apart. An empty list still gets its heading with a count of 0.
void DescribeList(const char* what, long long frame, const ObjectList& objects, std::string* out) {
    *out += "frame " + std::to_string(frame) + " " + what + ": " + std::to_string(objects.size()) +
            " objects\n";
    for (const FieldObject& object : objects) {
        *out += "  " + std::string(ObjectName(object.type)) + "(" + std::to_string(object.type) +
                ") at " + std::to_string(object.x) + "," + std::to_string(object.y) + "\n";
    }
}

// Writes the calls from *cursor on as a comma-separated field: starting sound 4 in mode 1 and then
// stopping it gives "p4m1,s4". The cursor ends at the end of the log, so the next call reports
// only newer sounds.
std::string SoundField(std::size_t* cursor) {
    const auto& calls = headless::SoundCalls();
    std::string field;
    for (; *cursor < calls.size(); ++*cursor) {
        const headless::SoundCall& call = calls[*cursor];
        if (!field.empty()) {
            field += ',';
        }
        const int index = SoundIndexOf(call.handle);
        if (call.kind == headless::SoundCall::Play) {
            field += "p" + std::to_string(index) + "m" + std::to_string(call.playMode);
        } else {
            field += "s" + std::to_string(index);
        }
    }
    // The dash keeps the last column present on frames without sound, so splitting a line on
    // spaces gives the same number of fields.
    return field.empty() ? "-" : field;
}

}  // namespace

// Order counts: the same objects in another sequence normally hash differently. Only type, x and y
// take part, so a change in any other member does not show. An empty list gives 811c9dc5.
std::uint32_t HashObjects(const ObjectList& objects) {
    std::uint32_t hash = kFnvOffset;
    for (const FieldObject& object : objects) {
        HashInt(&hash, object.type);
        HashInt(&hash, object.x);
        HashInt(&hash, object.y);
    }
    return hash;
}

// Advances its cursor just as TraceLine does, so a caller wanting both outputs for a frame needs a
// separate cursor for each; with a shared one, the second finds nothing left.
std::string SoundLogLines(long long frame, std::size_t* soundCursor) {
    const auto& calls = headless::SoundCalls();
    std::string lines;
    for (; *soundCursor < calls.size(); ++*soundCursor) {
        const headless::SoundCall& call = calls[*soundCursor];
        lines += std::to_string(frame);
        // Mode 3 is the one reported as looping; every other mode gives 0.
        if (call.kind == headless::SoundCall::Play) {
            lines += " start " + std::to_string(SoundIndexOf(call.handle)) + " " +
                     std::to_string(call.voice) + " " + (call.playMode == 3 ? "1" : "0") + "\n";
        } else {
            lines += " stop " + std::to_string(SoundIndexOf(call.handle)) + "\n";
        }
    }
    return lines;
}

namespace {

std::string Line(long long frame, int screenState, const PlayerCraft& craft,
                 const ScorePair& scores, const FieldList& field, const MissileList& missiles,
                 std::size_t* soundCursor) {
    // The widest values fit: 20 characters for the frame, 11 for each of nine ints, 20 for each
    // 64-bit count, 16 hash digits and 14 spaces make 189. The sound field has no fixed limit, so
    // it is appended as a string instead.
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  "%lld %d %d %d %d %d %d %d %d %d %zu %zu %08" PRIx32 " %08" PRIx32 " ", frame,
                  screenState, scores.highScore, scores.score, craft.x, craft.y, craft.state,
                  craft.bombActive, craft.bombX, craft.bombY, field.objects.size(),
                  missiles.objects.size(), HashObjects(field.objects),
                  HashObjects(missiles.objects));
    return numbers + SoundField(soundCursor);
}

}  // namespace

std::string TraceLine(long long frame, const CGame& game, std::size_t* soundCursor) {
    return Line(frame, game.screenState, game.Craft(), game.Scores(), game.Field(), game.Missiles(),
                soundCursor);
}

std::string TraceLine(long long frame, const ReplayRound& round, std::size_t* soundCursor) {
    // A round has no screen of its own, so one is derived from its state to let its lines compare
    // directly with those of a game. Every state but Playing maps to GameOverScreen.
    const int state = round.Now() == ReplayRound::State::Playing ? PlayScreen : GameOverScreen;
    return Line(frame, state, round.Craft(), round.Scores(), round.Field(), round.Missiles(),
                soundCursor);
}

// Lists the same two object lists that the trace line hashes, in the same order, and leaves the
// sound cursor alone, so it can be called before or after TraceLine.
std::string DescribeObjects(long long frame, const CGame& game) {
    std::string out;
    DescribeList("field", frame, game.Field().objects, &out);
    DescribeList("missiles", frame, game.Missiles().objects, &out);
    return out;
}
