// brakka-autopilot: plays the first round of a fresh run itself, looking ahead with the game's
// own frames, and writes it as a replay: how the long golden rounds of the tests were played.
//   brakka-autopilot FRAMES OUT.rep [--missile]
// flies for at least FRAMES frames, then ends the round: into the ground, or with --missile into
// an enemy missile. Deterministic: the same arguments give the same file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "app/replay_round.h"
#include "assets/sound_table.h"
#include "kit/kit.h"
#include "play/collisions.h"
#include "play/field.h"
#include "play/round.h"
#include "play/round_records.h"

namespace {

constexpr int kDown = 0x1, kLeft = 0x2, kRight = 0x4, kUp = 0x8, kBomb = 0x10;
constexpr int kStep = 8;        // frames one choice holds
constexpr int kLookAhead = 96;  // frames a choice must survive
constexpr std::size_t kBackLevels = 8;

// A moment of the round: its records and where the generators stood.
struct Moment {
    std::unique_ptr<RoundRecords> round;
    unsigned long long draws = 0;
    TerrainState terrain;
};

Moment Take(const RoundRecords& play) {
    Moment m{std::make_unique<RoundRecords>(), 0, TellTerrain()};
    m.round->CopyFrom(play);
    unsigned seed = 0;
    TellRandom(&seed, &m.draws);
    return m;
}

void Put(const Moment& m, RoundRecords* play) {
    play->CopyFrom(*m.round);
    SeekRandom(10, m.draws);
    SeekTerrain(m.terrain);
}

// Frames survived holding `bits`, up to `frames`; *byMissile when a missile did the wreck.
int Survive(RoundRecords* play, int bits, int frames, bool* byMissile) {
    for (int i = 0; i < frames; ++i) {
        if (PlayRoundFrame(*play, bits)) {
            bool field = false;
            for (const FieldObject& o : play->field.objects) {
                field = field || TouchesCraft(play->craft, o.x, o.y);
            }
            *byMissile = !field;
            return i;
        }
    }
    return frames;
}

const int kMoves[] = {0,           kUp,          kDown,         kLeft,         kRight,
                      kUp | kLeft, kUp | kRight, kDown | kLeft, kDown | kRight};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: brakka-autopilot FRAMES OUT.rep [--missile]\n");
        return 2;
    }
    const long target = std::strtol(argv[1], nullptr, 10);
    const bool missile = argc > 3 && std::strcmp(argv[3], "--missile") == 0;
    soundEnabled = false;
    SoundTable.assign(CrashSound + 1, -1);
    SeekRandom(10, 0);
    RestartTerrain();

    LinkedRound play;
    BeginRound(play);

    // One choice every kStep frames; a choice that runs into a wreck too early is banned and
    // the search goes back to try another, a level further back once all are banned.
    std::vector<Moment> before;
    std::vector<int> moves;
    std::vector<unsigned> banned;
    unsigned pick = 1;
    bool ended = false;
    bool byMissile = false;
    while (!ended) {
        const std::size_t level = moves.size();
        if (before.size() == level) {
            before.push_back(Take(play));
            banned.push_back(0);
        }
        const Moment& here = before[level];
        const long frame = static_cast<long>(level) * kStep;
        const bool ending = frame >= target;
        int best = -1;
        int bestFrames = -1;
        // The last choice is kept on a tie, as a player holds a key; the others come in a new
        // order each time, so that a search sent back tries another way.
        const int last = moves.empty() ? 0 : moves.back();
        for (int k = 0; k < 9; ++k) {
            pick = pick * 1103515245u + 12345u;
            const int index = (k + static_cast<int>(pick >> 16)) % 9;
            if ((banned[level] & 1u << index) != 0) {
                continue;
            }
            const int move = kMoves[index] | kBomb;
            Put(here, &play);
            bool missileWreck = false;
            int lived = Survive(&play, move, kStep, &missileWreck);
            if (ending && lived < kStep && (missileWreck || !missile)) {
                best = index;
                break;
            }
            if (lived == kStep) {
                // Then hold still, or the same again: the better of the two.
                const Moment after = Take(play);
                bool unused = false;
                int more = Survive(&play, kBomb, kLookAhead, &unused);
                Put(after, &play);
                more = std::max(more, Survive(&play, move, kLookAhead, &unused));
                lived += more;
            }
            if (!ending && (lived > bestFrames || (lived == bestFrames && index == last))) {
                best = index;
                bestFrames = lived;
            }
        }
        if (ending && best < 0) {
            // Nothing ends the round yet: fly on, towards the ground unless a missile is wanted.
            best = missile ? static_cast<int>((pick >> 8) % 9) : 2;
        }
        if (best < 0) {
            // Every choice here is banned: give up a choice a second back, which leaves the
            // trap time to form otherwise.
            if (level == 0) {
                std::fprintf(stderr, "brakka-autopilot: no way through\n");
                return 1;
            }
            const std::size_t back = level > kBackLevels ? level - kBackLevels : 0;
            before.resize(back + 1);
            banned.resize(back + 1);
            banned[back] |= 1u << moves[back];
            moves.resize(back);
            continue;
        }
        Put(here, &play);
        const int bits = kMoves[best] | kBomb;
        const int lived = Survive(&play, bits, kStep, &byMissile);
        if (lived < kStep && !ending) {
            banned[level] |= 1u << best;
            continue;
        }
        moves.push_back(best);
        if (moves.size() % 250 == 0) {
            std::fprintf(stderr, "frame %ld\n", frame);
        }
        ended = lived < kStep;
        if (frame > target + 20000) {
            std::fprintf(stderr, "brakka-autopilot: the round would not end\n");
            return 1;
        }
    }

    // The round again from its start, recorded as the game records one.
    SeekRandom(10, 0);
    RestartTerrain();
    RoundRecorder recorder;
    RoundStart start;
    start.seed = 10;
    recorder.Begin(start);
    play.scores = ScorePair{};
    BeginRound(play);
    long frame = 0;
    bool wrecked = false;
    for (std::size_t i = 0; i < moves.size() && !wrecked; ++i) {
        for (int f = 0; f < kStep && !wrecked; ++f) {
            const int bits = kMoves[moves[i]] | kBomb;
            recorder.Input(static_cast<std::uint32_t>(bits));
            wrecked = PlayRoundFrame(play, bits);
            recorder.Played(play);
            ++frame;
        }
    }
    if (!wrecked) {
        std::fprintf(stderr, "brakka-autopilot: the round played again did not end\n");
        return 1;
    }
    const std::vector<std::uint8_t> bytes = EncodeReplay(recorder.Replay(play.scores.score));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::printf("%ld frames, score %d, %zu bytes, wrecked by %s\n", frame, play.scores.score,
                bytes.size(), byMissile ? "a missile" : "the field");
    return out ? 0 : 1;
}
