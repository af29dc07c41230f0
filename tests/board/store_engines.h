// The store engines the store table runs on: each opens a store of its own kind for a test.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/store.h"

namespace boardtest {

struct StoreEngine {
    std::string name;  // the test's parameter name
    // The --db URL of a fresh, empty database of this engine for one test whose scratch folder
    // is dir; empty with *notRun saying why when the engine cannot run here (its server missing).
    // The URL stays the same database for the whole test, so opening it again reopens it.
    std::function<std::string(const std::string& dir, std::string* notRun)> database;
};

// How a test's name shows its engine.
inline void PrintTo(const StoreEngine& engine, std::ostream* out) {
    *out << engine.name;
}

// Every engine; an engine joins the table by adding itself here.
const std::vector<StoreEngine>& StoreEngines();

}  // namespace boardtest
