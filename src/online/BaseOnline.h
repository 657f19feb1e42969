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
//
// A reply that is JSON is best read with ReadAs: the reading runs on one of the engine's workers
// as soon as the reply is in, so that a large or deeply nested reply never holds up a frame,
// and the callback gets the record on the main loop, at a check as usual. A reply whose reading
// is not finished at a check counts as not come yet at that check: it is handed over at the
// next one, a second later; one still being read at the last check times out like a reply that
// never came. Headless runs wait for the reading at the check instead, so they repeat exactly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/task/Task.h"
#include "protocol/Wire.h"
#include "src/core/Singleton.h"
#include "src/online/Messages.h"
#include "src/online/Parsed.h"

namespace vantrel {

class BaseOnline : public SingletonMono<BaseOnline> {
public:
    // The reply body as text, or absent when no reply is available.
    using FinishPost = std::function<void(const OptString& recData)>;

    // The reply text read as the record R, as Json::read does.
    template <class R>
    static R readRecord(const OptString& recData) {
        return Json::read<R>(recData);
    }

    // A reply read as R off the frame (see above); `callback` gets the record, or what reading
    // raised, and may be empty. Absent text (no reply in time) is read on the main loop: there
    // is nothing to read, and `read` raises at once.
    template <class R>
    struct ReadAs {
        std::function<void(const Parsed<R>& reply)> callback;
        // A plain function, not a closure: it runs while the frame goes on, so it may reach
        // nothing but its text.
        R (*read)(const OptString& recData) = &readRecord<R>;
    };

    int32_t timeout = 30;

    // A record makes a POST with its JSON as the body; a record with a content type of its own
    // (a replay) sends its body() as it is, with that type.
    template <class R>
    void SendData(const std::string& url, const R& data, FinishPost callback) {
        send(url, outgoing(data), Receiver{std::move(callback), {}});
    }
    // No record: a GET.
    void SendData(const std::string& url, std::nullptr_t, FinishPost callback) {
        send(url, std::nullopt, Receiver{std::move(callback), {}});
    }
    // A GET whose reply is read as R off the frame.
    template <class R>
    void SendData(const std::string& url, std::nullptr_t, ReadAs<R> reading) {
        send(url, std::nullopt, receiver(std::move(reading)));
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
    // How a reply reaches its caller: `callback` gets the text, or absent; `readBody`, when
    // there is one, works on the text on a worker first.
    struct Receiver {
        FinishPost callback;
        std::function<void(const std::string& body)> readBody;
    };

    template <class R>
    static Outgoing outgoing(const R& data) {
        auto copy = std::make_shared<R>(data);
        if constexpr (requires { R::kContentType; })
            return Outgoing{R::kTypeName, [copy] { return std::string(copy->body()); }, R::kContentType};
        else
            return Outgoing{R::kTypeName, [copy] { return Json::write(*copy); }};
    }
    template <class R>
    static Receiver receiver(ReadAs<R> reading) {
        if (!reading.callback) return {};
        // Filled on the worker; read here only once the request is done, which the worker's
        // finishing comes before.
        auto slot = std::make_shared<std::optional<Parsed<R>>>();
        const auto read = reading.read;
        Receiver r;
        r.readBody = [slot, read](const std::string& body) {
            slot->emplace(Parsed<R>::of([&] { return read(OptString(body)); }));
        };
        r.callback = [slot, read, callback = std::move(reading.callback)](const OptString& text) {
            if (text && *slot) callback(**slot);
            else callback(Parsed<R>::of([&] { return read(text); }));
        };
        return r;
    }

    void send(const std::string& url, std::optional<Outgoing> data, Receiver receiver);
    // Made here, started by send(): the task does nothing until it is started.
    engine::Task Post(std::string url, std::optional<Outgoing> data, Receiver receiver);
};

}  // namespace vantrel
