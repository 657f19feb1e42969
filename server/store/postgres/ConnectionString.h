// The --db connection string of the PostgreSQL store, read by libpq's own parser.
//
// The database password never travels in the string an operator types (a command line is
// readable by every user of the machine): it comes from a file or the environment and is added
// here, and the text kept for the log is built without it.
#pragma once

#include <string>

namespace vantrel::server {

// True for the locations that name a PostgreSQL database ("postgresql://…", "postgres://…").
bool isPostgresLocation(const std::string& location);

struct PostgresTarget {
    std::string conninfo;  // keyword=value form for libpq, with the password when one was given
    std::string display;   // the same without the password, for logs and messages
};

// Reads `uri`; `password`, when not empty, is added to the connection. Throws StoreError when
// the string cannot be read or carries a password of its own.
PostgresTarget postgresTarget(const std::string& uri, const std::string& password);

}  // namespace vantrel::server
