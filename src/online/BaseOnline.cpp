#include "src/online/BaseOnline.h"

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "protocol/Wire.h"
#include "src/core/Settings.h"
#include "src/online/Failure.h"

namespace vantrel {

std::vector<std::pair<std::string, std::string>> BaseOnline::requestHeaders() {
    return protocol::requestHeaders(Settings::instance().servicePassword());
}

std::string BaseOnline::shortest(float value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

void BaseOnline::send(const std::string& url, std::optional<Outgoing> data, Receiver receiver) {
    if (data) engine::log("Data to send: " + data->typeName);
    startTask(Post(url, std::move(data), std::move(receiver)));
}

engine::Task BaseOnline::Post(std::string url, std::optional<Outgoing> data, Receiver receiver) {
    const FinishPost callback = std::move(receiver.callback);
    engine::log("Request: " + url);
    bool haveData = false;
    float timeset = 0;
    std::string dataSend;
    if (data) dataSend = data->toJson();

    engine::net::RequestOptions options;
    options.url = url;
    options.headers = requestHeaders();
    if (data) {
        options.body = std::move(dataSend);
        options.contentType = data->contentType;
    }
    // Read as soon as it is in, not at the check: what the check finds done is read already.
    options.readBody = std::move(receiver.readBody);
    engine::net::HttpRequestPtr www = engine::net::HttpClient::of(engine::Engine::current()).start(options);

    for (;;) {
        if (timeset > static_cast<float>(timeout)) break;
        timeset += 1;
        // Done means read, too: a reply still being read waits for the next check.
        if (www->isDone()) {
            haveData = true;
            break;
        }
        co_await engine::WaitForSeconds{1.0};
        engine::log("Waiting " + shortest(timeset));
    }

    if (callback) {
        const auto error = failureOf([&] {
            if (haveData) callback(OptString(www->text()));
            else callback(std::nullopt);
        });
        if (error) {
            engine::logError("Error: " + *error);
            engine::log("Data Received: " + www->text());
            callback(std::nullopt);  // a throw from here ends the task; the frame loop logs it
        }
    }
    www.reset();
}

}  // namespace vantrel
