// The PostgreSQL engine of the board's store: one database that several board servers share,
// each of them holding nothing of its own.
#pragma once

#include <memory>
#include <string>

#include "board/store.h"

namespace board {

// Connects to the database a postgresql:// URL names and brings its schema up to date (one
// server at a time, under a lock); null with *why when it cannot.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string* why);

}  // namespace board
