#pragma once
// The HTTP client: requests run in the background on libcurl's multi interface and the frame
// loop drives them, once per frame, without ever waiting on the network (names resolve on
// curl's own resolver threads). Starting a request, asking whether it has finished and reading
// its body never block. The client is event-driven: a frame asks the kernel, in one call,
// which of its sockets are ready, and curl only works on those and on its own due timers, so
// requests that wait on a silent server cost a frame next to nothing.
//
// Limits every request carries, because the addresses come from servers and settings:
//   - only http and https, also after a redirect; at most 5 redirects
//   - TLS peers and host names are verified
//   - a text body over 1 MiB, or an image body over 16 MiB, ends the transfer: the request
//     counts as finished, with the empty text and no texture
//   - an image whose width or height passes 4096 pixels is no texture (checked from its
//     header, before anything is decoded)
//   - a transfer (or a connection attempt) that makes no progress for 60 s ends as failed
//   - a header whose name or value holds a line break is refused: the request finishes at
//     once, failed, and nothing is sent
// Requests still running when the client goes (the engine quits) are dropped at once.
//
// What is made of a body once it has all come (an image decoded, a reply read by the caller's
// `readBody`) is made on the engine's workers when the client has them (JobQueue.h), and a
// request counts as done only when that is finished too: the frame that sees it done finds the
// texture, or the caller's reading, ready. Without workers it is made inside poll().
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/render/Texture.h"
#include "engine/task/JobQueue.h"

namespace engine::net {

struct Limits {
    size_t maxTextBytes = size_t{1} << 20;
    size_t maxImageBytes = size_t{16} << 20;
    int maxImageSide = 4096;
    long stallSeconds = 60;
    long maxRedirects = 5;
};

// What the body is for: it picks the size limit.
enum class BodyUse { Text, Image };

struct RequestOptions {
    std::string url;
    // Sent in this order, names exactly as given.
    std::vector<std::pair<std::string, std::string>> headers;
    // Present: a POST with these bytes. Absent: a GET.
    std::optional<std::string> body;
    // Sent after the given headers when there is a body; empty sends none.
    std::string contentType;
    BodyUse use = BodyUse::Text;
    // Called once with what text() will give (the empty text after a failure), on a worker,
    // before the request counts as done. It runs while the frame goes on, so it may use its
    // argument and what it owns, nothing else; what it raises is logged and dropped.
    std::function<void(const std::string& body)> readBody;
};

namespace detail {
struct Transfer;
}

// One request. Destroying it releases the transfer, finished or not.
class HttpRequest {
public:
    explicit HttpRequest(std::shared_ptr<detail::Transfer> t) : t_(std::move(t)) {}
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // The reply has come and what is made of its body is ready. Under JobQueue::Pickup::Wait
    // this waits for that work once the reply is in; otherwise it never waits.
    bool isDone() const;
    // The transfer completed without a transport error (any HTTP status).
    bool succeeded() const;
    long status() const;          // 0 when no reply came
    std::string error() const;    // the transport error, empty when none
    // The body as text: empty while running, after a failure, or when over the limit.
    const std::string& text() const;
    // For BodyUse::Image, the body decoded as a PNG or JPEG image; null until isDone(), after
    // a failure, over a limit, or when the bytes are no image.
    TexturePtr texture() const;

private:
    std::shared_ptr<detail::Transfer> t_;
};

using HttpRequestPtr = std::unique_ptr<HttpRequest>;

class HttpClient : public System {
public:
    // `jobs`, when given, must outlive the client; without it, bodies are worked on in poll().
    explicit HttpClient(Limits limits = {}, JobQueue* jobs = nullptr);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The engine's client; throws std::logic_error when the engine has none.
    static HttpClient& of(Engine& engine);

    HttpRequestPtr start(const RequestOptions& options);
    // Moves every transfer on as far as it can go without waiting; marks finished ones.
    void poll();
    size_t running() const { return active_.size(); }
    const Limits& limits() const { return limits_; }

    // Polled after the frame is drawn, also while the application is in the background.
    void renderPhase(Engine&) override { poll(); }

    // True when this libcurl resolves names without blocking the caller.
    static bool resolvesAsynchronously();

private:
    friend class HttpRequest;
    void drop(detail::Transfer& t);
    void finish(detail::Transfer& t, int code);
    void workOnBody(detail::Transfer& t);
    void collectFinished();
    static int onSocket(void* easy, int fd, int what, void* self, void* socketData);
    static int onTimer(void* multi, long timeoutMs, void* self);

    Limits limits_;
    JobQueue* jobs_ = nullptr;
    void* multi_ = nullptr;  // CURLM*, kept opaque so no curl header leaks out of the engine
    int epoll_ = -1;
    bool timerSet_ = false;
    std::chrono::steady_clock::time_point timerDue_;
    std::vector<std::shared_ptr<detail::Transfer>> active_;
};

// Width and height from a PNG or JPEG header without decoding; nullopt for anything else.
std::optional<std::pair<int, int>> imageSize(const std::vector<uint8_t>& bytes);

}  // namespace engine::net
