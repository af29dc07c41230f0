// `brakka-replay --send URL [FILE] --name NAME`: sends a record to a world board and says what
// the board answered.
#pragma once

#include <cstdio>
#include <string>

// The exit statuses: on the board, refused or not reached, a command or file that is wrong.
constexpr int kSendOnBoard = 0;
constexpr int kSendRefused = 1;
constexpr int kSendMalformed = 2;

// Sends the record at path (vorn.rep in the working folder when empty) under name to the board
// at url; prints the rank, or the board's refusal, to out (errors to stderr).
int SendRecordCommand(const std::string& url, const std::string& path, const std::string& name,
                      std::FILE* out);
