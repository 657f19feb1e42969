#include <gtest/gtest.h>

#include "server/http/AccessLog.h"

#include <cstdio>
#include <string>

namespace vantrel::server {
namespace {

std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    return out;
}

TEST(AccessLog, WritesEveryLineInOrderByTheTimeItIsDestroyed) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        AccessLog log(f);
        for (int i = 0; i < 1000; ++i) log.write("GET /healthz 200 " + std::to_string(i) + "us");
    }
    const std::string text = contents(f);
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "GET /healthz 200 " + std::to_string(i) + "us\n";
    EXPECT_EQ(text, expected);
    std::fclose(f);
}

TEST(AccessLog, DropsAndCountsLinesBeyondItsBuffer) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        AccessLog log(f, 16);
        log.write("0123456789");  // 11 bytes with its line break: kept
        log.write("0123456789");  // would pass 16: dropped
    }
    EXPECT_EQ(contents(f), "0123456789\nvantrel-server: 1 access lines dropped (the log is too slow)\n");
    std::fclose(f);
}

}  // namespace
}  // namespace vantrel::server
