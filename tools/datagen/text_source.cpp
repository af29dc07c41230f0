// Reading the generator's text sources: lines, words, comments and errors that name their place.
#include "text_source.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace datagen {
namespace {

// Loads a whole source when constructed, trimming each line, then hands it out through one forward
// position, nextLine. NextCommand is built on NextRow, so a reader can switch between commands and
// block rows at any point without missing or repeating a line. The parsing methods take the
// SourceLine a word came from, so that a bad value ends in Fail, which throws a CDataError naming
// path and line.
std::string TrimRight(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return text.substr(0, end);
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        // Only a '#' at the start of a word ends the line: "a#b #c d" gives the single word "a#b".
        if (word[0] == '#') {
            break;
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

CSourceFile::CSourceFile(const std::string& sourcePath) : path(sourcePath) {
    std::ifstream file(path);
    if (!file) {
        throw CDataError(path + ": cannot open the source");
    }
    std::string text;
    while (std::getline(file, text)) {
        lines.push_back(TrimRight(text));
    }
}

// When it returns false, *line may still hold the last blank or comment row it passed over, so go
// by the result alone.
bool CSourceFile::NextCommand(SourceLine* line) {
    while (NextRow(line)) {
        if (!line->words.empty()) {
            return true;
        }
    }
    return false;
}

bool CSourceFile::NextRow(SourceLine* line) {
    if (nextLine >= lines.size()) {
        return false;
    }
    line->number = static_cast<int>(nextLine) + 1;
    line->raw = lines[nextLine];
    line->words = SplitWords(line->raw);
    ++nextLine;
    return true;
}

void CSourceFile::Fail(const SourceLine& line, const std::string& message) const {
    throw CDataError(path + ":" + std::to_string(line.number) + ": " + message);
}

void CSourceFile::FailAtEnd(const std::string& message) const {
    throw CDataError(path + ": at the end: " + message);
}

int CSourceFile::ParseInt(const SourceLine& line, const std::string& word) const {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // An empty word needs its own test, because strtol then leaves end on the terminator and the
    // "*end" test passes. "12x" fails there. The limits of a thousand million either way keep the
    // cast to int lossless.
    if (word.empty() || *end != '\0' || errno != 0 || value < -1000000000L || value > 1000000000L) {
        Fail(line, "'" + word + "' is not a whole number");
    }
    return static_cast<int>(value);
}

int CSourceFile::ParsePositive(const SourceLine& line, const std::string& word) const {
    const int value = ParseInt(line, word);
    if (value <= 0) {
        Fail(line, "'" + word + "' must be above zero");
    }
    return value;
}

// The line must have at least one word, since the message quotes words[0]. A count of 3 is
// reported as "takes 2 values".
void CSourceFile::ExpectWords(const SourceLine& line, std::size_t count) const {
    if (line.words.size() != count) {
        Fail(line, "'" + line.words[0] + "' takes " + std::to_string(count - 1) + " values");
    }
}

double CSourceFile::ParseNumber(const SourceLine& line, const std::string& word) const {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || errno != 0) {
        Fail(line, "'" + word + "' is not a number");
    }
    return value;
}

}  // namespace datagen
