// brakka-board's command line.
#include "board/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace board {

namespace {

// A whole decimal number within [low, high].
bool ParseCount(const char* text, std::int64_t low, std::int64_t high, std::int64_t* value) {
    // strtoll would take a sign, so signs are turned away first. Empty text has to go too: it
    // would read as 0 with nothing left over, and pass wherever low is 0.
    if (text == nullptr || *text == '\0' || *text == '+' || *text == '-') {
        return false;
    }
    // strtoll sets errno on overflow but doesn't clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long got = std::strtoll(text, &end, 10);
    // On overflow strtoll returns the largest long long, which a high of INT64_MAX would let
    // through; errno catches that. For "12x" end stops at the x, and for "abc" it stays at the a,
    // so both are refused.
    if (errno != 0 || *end != '\0' || got < low || got > high) {
        return false;
    }
    *value = got;
    return true;
}

}  // namespace

// The defaults here are typed by hand: a change to kDefaultListen, kDefaultDatabase or the numbers
// in BoardCommand has to be repeated in this text.
const char* BoardUsage() {
    return "brakka-board: a world board of Brakka Vornathrix records, each played again before\n"
           "it is ranked\n"
           "\n"
           "usage:\n"
           "  brakka-board serve [--listen ADDR:PORT] [--db URL] [--site DIR]\n"
           "                     [--origin ORIGIN] [--workers N] [--queue N] [--per-minute N]\n"
           "  brakka-board hide ID [--db URL]     take a record off the board (it stays stored)\n"
           "  brakka-board unhide ID [--db URL]   put it back\n"
           "  brakka-board --help\n"
           "\n"
           "  --listen ADDR:PORT  where to answer (default 127.0.0.1:8787; port 0 takes a free\n"
           "                      one); a loopback address, with a reverse proxy in front for\n"
           "                      the world\n"
           "  --db URL            sqlite:PATH (default sqlite:board.db, in this folder) or\n"
           "                      postgresql://... (several servers may share one)\n"
           "  --site DIR          also serve the files of DIR (the game's page) at /\n"
           "  --origin ORIGIN     the game's page elsewhere (https://game.example.org) whose\n"
           "                      requests this board answers across origins; no other\n"
           "  --workers N         records played at once (default: one a processor)\n"
           "  --queue N           records waiting beyond those (default 64); past it: 503\n"
           "  --per-minute N      records one address may send a minute (default 20; 0: no\n"
           "                      limit, for behind a proxy that limits them itself)\n"
           "\n"
           "The API (JSON but a record's bytes):\n"
           "  POST   /api/records?name=NAME   body: a record file; 201 {id, rank, score, frames,\n"
           "                                  rules, token}, or 422 {error} (damaged, not proved,\n"
           "                                  other rules, past this board's caps, a bad name),\n"
           "                                  413 too large, 409 already on the board, 429 too\n"
           "                                  many from one address, 503 busy or no database\n"
           "  GET    /api/board?limit=N&offset=M[&rules=ID]\n"
           "                                  {rules, entries: [{rank, id, name, score, frames,\n"
           "                                  playedOn, submitted}]}, best first\n"
           "  GET    /api/records/ID          the record file\n"
           "  DELETE /api/records/ID          with Authorization: Bearer TOKEN: withdrawn\n"
           "  GET    /health                  200 when up with its database reachable\n"
           "\n"
           "A name is 1 to 12 letters, digits, spaces, '-', '_' and '.'.\n"
           "A record proves that its round could be played by these rules, not that a person\n"
           "played it at full speed: a round played slowed down or by a program passes too.\n";
}

// Reads the verb, then the record's ID for hide and unhide, then options in pairs of name and
// value. An option given twice keeps its last value.
bool ParseBoardCommand(int argc, const char* const* argv, BoardCommand* command, std::string* why) {
    // Filled in locally and copied out only on success, so a refused command line leaves *command
    // as it was.
    BoardCommand got;
    if (argc < 2) {
        *why = "no command given";
        return false;
    }
    const std::string verb = argv[1];
    // The next argument to read: argv[1] was the verb, so options start at 2, or at 3 once an ID
    // is taken.
    int at = 2;
    if (verb == "--help" || verb == "-h" || verb == "help") {
        got.action = BoardCommand::Action::Help;
        *command = got;
        return true;
    }
    if (verb == "serve") {
        got.action = BoardCommand::Action::Serve;
    } else if (verb == "hide" || verb == "unhide") {
        got.action = verb == "hide" ? BoardCommand::Action::Hide : BoardCommand::Action::Unhide;
        // The ID comes straight after the verb, before any option: in "hide 7 --db URL", argv[2]
        // is the 7. IDs start at 1, so 0 is refused.
        if (at >= argc || !ParseCount(argv[at], 1, INT64_MAX, &got.recordId)) {
            *why = verb + " needs the record's ID, a whole number";
            return false;
        }
        ++at;
    } else {
        *why = "no command " + verb + " (serve, hide, unhide or --help)";
        return false;
    }
    // Each turn uses up two arguments, one step here and one at the foot of the loop. For "serve
    // --queue 8 --db URL" at goes 2, 4, 6 and stops at argc, 6.
    for (; at < argc; ++at) {
        const std::string option = argv[at];
        const char* value = at + 1 < argc ? argv[at + 1] : nullptr;
        const bool serving = got.action == BoardCommand::Action::Serve;
        std::int64_t number = 0;
        // Tested before the value because help takes none. It replaces the verb's action, and the
        // arguments after it are not read.
        if (option == "--help" || option == "-h") {
            got.action = BoardCommand::Action::Help;
            *command = got;
            return true;
        }
        // Each option below needs a value, so a missing one is settled here and the branches can
        // use value without a null test.
        if (value == nullptr) {
            *why = option == "--db" || serving ? option + " needs a value"
                                               : "no option " + option + " for " + verb;
            return false;
        }
        // The one option that hide and unhide share with serve. The others also ask for serving,
        // so "hide 7 --workers 2" falls through to the last branch and is refused.
        if (option == "--db") {
            got.database = value;
        } else if (serving && option == "--listen") {
            got.listen = value;
        } else if (serving && option == "--site") {
            got.site = value;
        } else if (serving && option == "--origin") {
            // It goes into every answer's headers as it is written.
            got.origin = value;
            // A line break would end the header early and begin another. Empty is refused because
            // an empty origin already means that none was given.
            if (got.origin.empty() || got.origin.find_first_of(" \t\r\n") != std::string::npos) {
                *why = "--origin takes an origin such as https://game.example.org";
                return false;
            }
        } else if (serving && option == "--workers") {
            // Starts at 1 because 0 is the default that stands for one a core; it is had by
            // leaving the option out.
            if (!ParseCount(value, 1, 256, &number)) {
                *why = "--workers takes a number from 1 to 256";
                return false;
            }
            // The range check above keeps the number within an int, so the cast loses nothing.
            got.workers = static_cast<int>(number);
        } else if (serving && option == "--queue") {
            // 0 is allowed here: no record then waits beyond those being played.
            if (!ParseCount(value, 0, 100000, &number)) {
                *why = "--queue takes a number from 0 to 100000";
                return false;
            }
            got.queue = static_cast<int>(number);
        } else if (serving && option == "--per-minute") {
            if (!ParseCount(value, 0, 1000000, &number)) {
                *why = "--per-minute takes a number from 0 to 1000000";
                return false;
            }
            got.perMinute = static_cast<int>(number);
        } else {
            *why = "no option " + option + " for " + verb;
            return false;
        }
        // Steps over the value just used; without it the value would be read as the next option.
        ++at;
    }
    *command = got;
    return true;
}

}  // namespace board
