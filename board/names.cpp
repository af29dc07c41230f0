// Names: plain ASCII of a cabinet's keys, so nothing a player types can show as anything else.
#include "board/names.h"

namespace board {

namespace {

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '.';
}

}  // namespace

std::string NameProblem(const std::string& name) {
    if (name.empty()) {
        return "a name is needed: 1 to 12 letters, digits, spaces, '-', '_' or '.'";
    }
    for (char c : name) {
        if (!NameCharacter(c)) {
            return "a name has only letters, digits, spaces, '-', '_' and '.'";
        }
    }
    // Plain ASCII by now: a byte is a character.
    if (name.size() > kMaxNameLength) {
        return "the name is " + std::to_string(name.size()) +
               " characters long; a name has at most 12";
    }
    return std::string();
}

}  // namespace board
