#pragma once
// The request runner: every request to the game's web services goes through here. A request
// runs as a frame-stepped task on this component: it carries the services' fixed headers and,
// when a record is given, that record's JSON as a POST body; it checks once per second of game
// time whether the answer has come, for at most `timeout` checks after the first, and hands
// the reply text (or absent text, when none came in time) to the callback.
//
// A callback that throws is called once more with absent text, after "Error: " and
// "Data Received: " lines; a throw from that second call ends the task, and the frame loop
// logs it. Tasks stop with this component: no callback, no more log lines.
//
// Callbacks that belong to a component should hold it through an engine::Ref, so that a reply
// arriving after the component has gone raises (and is logged) instead of touching freed memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/task/Task.h"
#include "protocol/Wire.h"
#include "src/core/Singleton.h"
#include "src/online/Messages.h"

namespace vantrel {

class BaseOnline : public SingletonMono<BaseOnline> {
public:
    // The reply body as text, or absent when no reply is available.
    using FinishPost = std::function<void(const OptString& recData)>;

    int32_t timeout = 30;

    // A record makes a POST with its JSON as the body; a record with a content type of its own
    // (a replay) sends its body() as it is, with that type.
    template <class R>
    void SendData(const std::string& url, const R& data, FinishPost callback) {
        auto copy = std::make_shared<R>(data);
        if constexpr (requires { R::kContentType; })
            send(url, Outgoing{R::kTypeName, [copy] { return std::string(copy->body()); }, R::kContentType},
                 std::move(callback));
        else
            send(url, Outgoing{R::kTypeName, [copy] { return Json::write(*copy); }}, std::move(callback));
    }
    // No record: a GET.
    void SendData(const std::string& url, std::nullptr_t, FinishPost callback) {
        send(url, std::nullopt, std::move(callback));
    }

    // The five headers every request carries, in order.
    static std::vector<std::pair<std::string, std::string>> requestHeaders();
    // "3" for 3, "2.5" for 2.5: the shortest text that reads back as the same number.
    static std::string shortest(float value);

private:
    struct Outgoing {
        std::string typeName;
        std::function<std::string()> toJson;
        std::string contentType = protocol::kJsonContentType;
    };
    void send(const std::string& url, std::optional<Outgoing> data, FinishPost callback);
    // Made here, started by send(): the task does nothing until it is started.
    engine::Task Post(std::string url, std::optional<Outgoing> data, FinishPost callback);
};

}  // namespace vantrel
