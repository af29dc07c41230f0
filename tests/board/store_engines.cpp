// The store engines of the store table.
#include "tests/board/store_engines.h"

namespace boardtest {

const std::vector<StoreEngine>& StoreEngines() {
    static const std::vector<StoreEngine> engines = {
        {"sqlite",
         [](const std::string& dir, std::string*) { return "sqlite:" + dir + "/board.db"; }},
    };
    return engines;
}

}  // namespace boardtest
