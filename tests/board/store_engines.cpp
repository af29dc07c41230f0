// The store engines of the store table.
#include "tests/board/store_engines.h"

#include "tests/board/service/postgres_server.h"

namespace boardtest {

// Builds the table on the first call and returns that same list afterwards; the sqlite row ignores
// notRun, while the postgresql row passes it on and needs no folder.
const std::vector<StoreEngine>& StoreEngines() {
    static const std::vector<StoreEngine> engines = {
        {"sqlite",
         [](const std::string& dir, std::string*) { return "sqlite:" + dir + "/board.db"; }},
        {"postgresql",
         [](const std::string&, std::string* notRun) { return NewPostgresDatabase(notRun); }},
    };
    return engines;
}

}  // namespace boardtest
