// The SQLite engine of the board's store: one file, written ahead (WAL), every commit synced.
#pragma once

#include <memory>
#include <string>

#include "board/store.h"

namespace board {

// Opens or creates the database file at path and brings its schema up to date; null with *why.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* why);

}  // namespace board
