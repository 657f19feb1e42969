// A throwaway PostgreSQL cluster for the tests of this process: initdb into a fresh temporary
// folder (as the postgres user when the tests run as root), a server that listens only on a Unix
// socket in that folder, and a guard process that stops the server and removes the folder when
// this process ends, however it ends.
#pragma once

#include <string>

namespace vantrel::server::testing {

class PgCluster {
public:
    // The cluster of this test process, started at the first call. Throws when it cannot start.
    static PgCluster& shared();
    // Empty when the PostgreSQL server's programs are installed here, else why not.
    static std::string unavailable();

    // The role the stores log in as, and its password (it logs in by password only).
    static constexpr const char* kUser = "vantrel";
    static constexpr const char* kPassword = "t3st'pw \\ x";

    // A connection string, without the password, for a new empty database.
    std::string freshDatabase();
    const std::string& socketDir() const { return dir_; }
    // A libpq connection string for the superuser, to the database of `location` (one that
    // freshDatabase gave), for what a test does behind the store's back.
    std::string superuserOf(const std::string& location) const;

private:
    PgCluster();
    std::string dir_;
    int guardPipe_ = -1;
    int databases_ = 0;
};

}  // namespace vantrel::server::testing
