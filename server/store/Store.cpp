#include "server/store/Store.h"

#include "server/store/sqlite/SqliteStore.h"

namespace vantrel::server {

std::unique_ptr<Store> openStore(const std::string& location) {
    if (location.empty()) throw StoreError("no database given");
    return std::make_unique<SqliteStore>(location);
}

}  // namespace vantrel::server
