// The shipped nginx site in front of one instance: what it keeps from the instances, and what it
// tells them.
#include <gtest/gtest.h>

#include "protocol/AdsMessages.h"
#include "protocol/Json.h"
#include "support/InProcessServer.h"
#include "support/ServerProcess.h"
#include "support/TestNginx.h"

#include <chrono>
#include <thread>

namespace vantrel::server {
namespace {

using testing::gameHeaders;
using testing::kTestPassword;
using testing::ServerProcess;
using testing::TempDir;
using testing::TestNginx;

TEST(ShippedProxy, PassesNeitherTheConsoleNorTheMetricsAndTellsTheSchemeItself) {
    if (auto why = TestNginx::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ServerProcess instance(dir, {"--db", dir.file("scores.db"), "--ads", testing::writeAdsFolder(dir), "--trusted-proxy",
                                 "127.0.0.1", "--address-rate", "0"},
                           {{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
    ASSERT_TRUE(instance.listening()) << instance.log();
    TestNginx proxy(dir, {instance.port()});
    ASSERT_TRUE(proxy.running()) << proxy.errorLog();
    auto c = proxy.client();

    for (const char* path : {"/console", "/console/", "/console/login", "/metrics", "/metrics/x"}) {
        SCOPED_TRACE(path);
        const auto r = c.Get(path, gameHeaders());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
    }
    // A client's own word on the scheme does not get through: the proxy says it.
    httplib::Headers spoofed = gameHeaders();
    spoofed.emplace("X-Forwarded-Proto", "https");
    const auto ads = c.Get("/DataService.svc/json/GetAdsList?AppId=42", spoofed);
    ASSERT_TRUE(ads);
    ASSERT_EQ(ads->status, 200) << ads->body;
    const auto raw = protocol::Json::read<protocol::AdsRawData>(ads->body);
    const auto list = protocol::Json::read<protocol::AdsResponseMessage>(raw.GetAdsListResult);
    EXPECT_EQ(list.Data->Ads->front().Content.value_or(""),
              "http://127.0.0.1:" + std::to_string(proxy.port()) + "/ads/house.png");

    // The instance logged the ads list, and nothing of the operator's pages.
    std::string log;
    for (int i = 0; i < 200 && log.find("GetAdsList") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = instance.log();
    }
    EXPECT_NE(log.find("GET /DataService.svc/json/GetAdsList 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("/console"), std::string::npos) << log;
    EXPECT_EQ(log.find("/metrics"), std::string::npos) << log;
}

}  // namespace
}  // namespace vantrel::server
