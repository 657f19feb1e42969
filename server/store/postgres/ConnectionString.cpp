/*
 * Rewrites a PostgreSQL URI as libpq's keyword=value form, in two versions built side by side.
 * libpq parses the URI, and each option it found is quoted and appended to both `conninfo` and
 * `display`. The separately given password joins `conninfo` alone, after the loop.
 */
#include "server/store/postgres/ConnectionString.h"

#include "server/store/Store.h"

#include <libpq-fe.h>

#include <memory>

namespace vantrel::server {
namespace {

// A keyword=value value in single quotes, so spaces, quotes and backslashes stay data.
std::string quoted(const char* value) {
    // The value it's becomes 'it\'s'. Without the escape, the inner quote would end the value and
    // the rest would be read as further options.
    std::string out = "'";
    for (const char* p = value; *p; ++p) {
        if (*p == '\'' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "'";
}

void append(std::string& to, const char* keyword, const char* value) {
    if (!to.empty()) to += ' ';
    to += keyword;
    to += '=';
    to += quoted(value);
}

}  // namespace

// The match is case-sensitive and covers URIs only: "host=db dbname=games" returns false, and
// `openStore` then treats it as a file path.
bool isPostgresLocation(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

PostgresTarget postgresTarget(const std::string& uri, const std::string& password) {
    char* error = nullptr;
    // Owns libpq's array, so it is freed on the throwing paths as well.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(uri.c_str(), &error), &PQconninfoFree);
    // libpq's message may quote pieces of the string, which can hold a password: not repeated.
    PQfreemem(error);
    if (!options) throw StoreError("the database connection string cannot be read (expected postgresql://USER@HOST/DATABASE)");

    PostgresTarget target;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        // Options the URI does not set have no value here; leaving them out lets libpq fall back
        // on its own defaults and environment.
        if (!o->val || !*o->val) continue;
        if (std::string_view(o->keyword) == "password") {
            throw StoreError("the database connection string holds a password; give it with "
                             "--db-password-file, VANTREL_DB_PASSWORD or PGPASSWORD instead");
        }
        append(target.conninfo, o->keyword, o->val);
        append(target.display, o->keyword, o->val);
    }
    if (!password.empty()) append(target.conninfo, "password", password.c_str());
    return target;
}

}  // namespace vantrel::server
