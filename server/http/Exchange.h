// A request as the server's handlers see it, and the reply they fill. Neither knows the
// connection layer: its glue (in Service.cpp) fills a Request from what arrived and writes the
// Response back. The views in a Request point into the connection layer's request and are valid
// only while the handler runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::server {

struct Request {
    using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

    std::string_view method;
    std::string_view path;  // percent-decoded, without the query
    // For a route that serves every path below a prefix: what follows the prefix.
    std::string_view rest;
    std::string_view body;
    std::string_view remoteAddress;
    Pairs query;  // decoded; a key given twice appears twice
    Pairs headers;

    // How many times query key `key` was given.
    std::size_t count(std::string_view key) const;
    // The first value of query key `key`, if given.
    std::optional<std::string_view> param(std::string_view key) const;
    // The first value of header `name`, whose case does not matter; empty when absent.
    std::string_view header(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
};

}  // namespace vantrel::server
