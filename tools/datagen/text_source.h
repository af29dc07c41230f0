// Reading the generator's text sources: lines, words, comments and errors that name their place.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace datagen {

// A fault in a source or an output; the message already names the file and line.
class CDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One line of a source file.
struct SourceLine {
    int number = 0;
    std::string raw;                 // the line as written, trailing blanks removed
    std::vector<std::string> words;  // the blank-separated words before any comment
};

// A whole source file held in memory and read front to back. A '#' that starts a word begins a
// comment; the rows inside a block are taken as they stand, so they may hold '#'.
class CSourceFile {
  public:
    explicit CSourceFile(const std::string& path);

    // The next line holding a command; blank and comment lines are skipped. False at the end.
    bool NextCommand(SourceLine* line);
    // The next line as it stands, for the rows of a block. False at the end.
    bool NextRow(SourceLine* line);

    [[noreturn]] void Fail(const SourceLine& line, const std::string& message) const;
    [[noreturn]] void FailAtEnd(const std::string& message) const;

    int ParseInt(const SourceLine& line, const std::string& word) const;
    // A whole number above zero.
    int ParsePositive(const SourceLine& line, const std::string& word) const;
    // Fails unless the command has exactly count words, its name included.
    void ExpectWords(const SourceLine& line, std::size_t count) const;
    double ParseNumber(const SourceLine& line, const std::string& word) const;

    const std::string& Path() const { return path; }

  private:
    std::string path;
    std::vector<std::string> lines;
    std::size_t nextLine = 0;
};

}  // namespace datagen
