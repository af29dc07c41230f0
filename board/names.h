// The names a board takes, as an arcade cabinet would.
#pragma once

#include <string>

namespace board {

constexpr std::size_t kMaxNameLength = 12;

// Empty when name is 1 to 12 letters, digits, spaces, '-', '_' and '.'; otherwise why not.
std::string NameProblem(const std::string& name);

}  // namespace board
