/*
 * Runs HTTP transfers on curl's multi interface without blocking the caller. start() sets up a
 * transfer, shared between the request handed out and the client's active list. Curl says through
 * onSocket() and onTimer() what it waits for, and poll() feeds it the ready sockets and the
 * expired timer. Body bytes gather in onBody(); finish() then passes them on to be decoded or
 * read, on the job queue if there is one, and a request is done only when that work is too.
 * Nothing here locks the client's state, so its calls and the destruction of requests belong on
 * one thread.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/codec/Image.h"
#include "engine/codec/ImageHeader.h"
#include "engine/core/Log.h"

namespace engine::net {

namespace detail {

// Curl holds raw pointers to this object and to its error buffer, so it must neither move nor die
// while the easy handle lives; shared pointers keep it in place.
struct Transfer {
    HttpClient* client = nullptr;  // null once the transfer has left the client
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string data;  // the body as it comes in; moved to `body` at the end
    size_t limit = 0;
    int maxSide = 0;
    BodyUse use = BodyUse::Text;
    bool overLimit = false;
    bool done = false;
    bool ok = false;
    long status = 0;
    std::string error;
    char errbuf[CURL_ERROR_SIZE] = {};

    // Once done: what text() gives, shared with the work on it so that neither has to wait
    // for the other to let go of it.
    std::shared_ptr<const std::string> body;
    std::function<void(const std::string&)> readBody;
    Job<TexturePtr> decoding;
    Job<void> reading;
    TexturePtr texture;

    // May be called repeatedly, since both pointers are cleared. The easy handle goes first
    // because it refers to the header list, and it must have left the multi handle by then.
    void releaseCurl() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        easy = nullptr;
        headers = nullptr;
    }
    ~Transfer() { releaseCurl(); }
};

}  // namespace detail

namespace {

using detail::Transfer;

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t onBody(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // With a limit of 100 and 90 bytes held, 20 more are refused, while 10 would just fit. Curl
    // has already decompressed these bytes, so the limit holds for the unpacked size.
    if (t->data.size() + n > t->limit) {
        t->overLimit = true;
        return 0;  // ends the transfer with a write error
    }
    t->data.append(ptr, n);
    return n;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

const std::string& emptyText() {
    // Static because text() returns a reference, which needs something that outlives the call.
    static const std::string empty;
    return empty;
}

// On a worker, or inside poll() for a client without workers.
TexturePtr decodeBody(const std::string& body, int maxSide) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    const auto size = imageSize(bytes);
    // Checked from the header first, so that an image declaring too large a size is never decoded
    // at all.
    if (!size || size->first > maxSide || size->second > maxSide) return nullptr;
    codec::DecodeResult r = codec::decodeImage(bytes);
    // The header may lie about the size; the decoded pixels are what counts.
    if (!r.texture || r.texture->width() > maxSide || r.texture->height() > maxSide) return nullptr;
    return std::move(r.texture);
}

void readerFailed(const std::string& why) { logError("An HTTP reply's reader failed: " + why); }

// Takes what the workers made of the body, once all of it is there.
bool bodyReady(Transfer& t) {
    if (t.decoding) {
        // Never waits: an unfinished job gives false, and a later isDone() asks again.
        if (!t.decoding.ready()) return false;
        try {
            t.texture = t.decoding.take();
        } catch (const std::exception&) {
            t.texture = nullptr;  // abandoned at quit
        }
    }
    if (t.reading) {
        if (!t.reading.ready()) return false;
        try {
            // A reader that threw is logged, and the request still counts as done.
            t.reading.take();
        } catch (const std::exception& e) {
            readerFailed(e.what());
        }
    }
    return true;
}

}  // namespace

std::optional<std::pair<int, int>> imageSize(const std::vector<uint8_t>& b) {
    const auto s = codec::readImageSize(b.data(), b.size());
    // A side above 0x7fffffff would not fit in an int, so it is refused before the casts.
    if (!s || s->width == 0 || s->height == 0 || s->width > 0x7fffffffu || s->height > 0x7fffffffu) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(s->width), static_cast<int>(s->height));
}

HttpRequest::~HttpRequest() {
    // Destroying a request still under way cancels it. The client pointer is null after finishing
    // or after the client's own end, so neither case reaches into the client.
    if (t_ && t_->client) t_->client->drop(*t_);
}

bool HttpRequest::isDone() const { return t_->done && bodyReady(*t_); }
// Speaks for the transfer alone: a 404 reply that arrived whole succeeds, and so does an image
// that could not be decoded.
bool HttpRequest::succeeded() const { return t_->done && t_->ok; }
long HttpRequest::status() const { return t_->status; }
std::string HttpRequest::error() const { return t_->error; }

const std::string& HttpRequest::text() const {
    if (!t_->done || !t_->ok || t_->overLimit || !t_->body) return emptyText();
    return *t_->body;
}

TexturePtr HttpRequest::texture() const {
    // Going through isDone() also collects the worker's texture, which would otherwise still sit
    // in the job.
    if (!isDone()) return nullptr;
    return t_->texture;
}

HttpClient::HttpClient(Limits limits, JobQueue* jobs) : limits_(limits), jobs_(jobs) {
    globalInit();
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    multi_ = curl_multi_init();
    if (!multi_ || epoll_ < 0) {
        // A constructor that throws gets no destructor call, so whichever half was created is
        // released here.
        if (multi_) curl_multi_cleanup(multiOf(multi_));
        if (epoll_ >= 0) ::close(epoll_);
        throw std::runtime_error("the HTTP client could not be created");
    }
    curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETFUNCTION, &HttpClient::onSocket);
    curl_multi_setopt(multiOf(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERFUNCTION, &HttpClient::onTimer);
    curl_multi_setopt(multiOf(multi_), CURLMOPT_TIMERDATA, this);
}

int HttpClient::onSocket(void*, int fd, int what, void* self, void*) {
    auto* c = static_cast<HttpClient*>(self);
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(c->epoll_, EPOLL_CTL_DEL, fd, nullptr);
        return 0;
    }
    epoll_event ev{};
    ev.data.fd = fd;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) ev.events |= EPOLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) ev.events |= EPOLLOUT;
    // Curl calls this both for new sockets and for changed ones. Modifying fails for a descriptor
    // epoll does not know, and then it is added.
    if (::epoll_ctl(c->epoll_, EPOLL_CTL_MOD, fd, &ev) != 0) ::epoll_ctl(c->epoll_, EPOLL_CTL_ADD, fd, &ev);
    return 0;
}

int HttpClient::onTimer(void*, long timeoutMs, void* self) {
    auto* c = static_cast<HttpClient*>(self);
    // A negative timeout means curl wants no timer. The deadline is only noted here; poll() acts
    // on it.
    c->timerSet_ = timeoutMs >= 0;
    if (c->timerSet_) c->timerDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

HttpClient::~HttpClient() {
    for (auto& t : active_) {
        // Each easy handle leaves the multi handle before it is freed. Requests still held by
        // callers keep their transfer, with no client left to call.
        if (t->easy) curl_multi_remove_handle(multiOf(multi_), t->easy);
        t->releaseCurl();
        t->client = nullptr;
    }
    active_.clear();
    // Curl may still call onSocket() while it closes kept connections, so the epoll descriptor is
    // closed only afterwards.
    curl_multi_cleanup(multiOf(multi_));
    ::close(epoll_);
}

HttpClient& HttpClient::of(Engine& engine) {
    HttpClient* c = engine.system<HttpClient>();
    if (!c) throw std::logic_error("The engine has no HTTP client.");
    return *c;
}

bool HttpClient::resolvesAsynchronously() {
    globalInit();
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    return v && (v->features & CURL_VERSION_ASYNCHDNS) != 0;
}

HttpRequestPtr HttpClient::start(const RequestOptions& options) {
    auto t = std::make_shared<Transfer>();
    t->limit = options.use == BodyUse::Image ? limits_.maxImageBytes : limits_.maxTextBytes;
    t->maxSide = limits_.maxImageSide;
    t->use = options.use;
    t->readBody = options.readBody;
    // Gives back a request that is already finished, with the reason as its error. A reader still
    // runs, on an empty body. The client pointer is not set yet, so destroying the request does
    // not call drop().
    auto failNow = [&](std::string why) {
        t->done = true;
        t->error = std::move(why);
        t->releaseCurl();
        workOnBody(*t);
        return std::make_unique<HttpRequest>(t);
    };

    // A line break would let a header value write headers of its own.
    for (const auto& [name, value] : options.headers)
        if (hasLineBreak(name) || hasLineBreak(value) || name.empty() || name.find(':') != std::string::npos)
            return failNow("a request header is malformed");
    if (hasLineBreak(options.contentType)) return failNow("the content type is malformed");

    t->easy = curl_easy_init();
    if (!t->easy) return failNow("the request could not be created");
    CURL* e = t->easy;
    for (const auto& [name, value] : options.headers) {
        // "Name;" is how curl is told to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (options.body) {
        // A header with no value makes curl leave out the form content type it would otherwise add
        // to a POST.
        const std::string type = options.contentType.empty() ? "Content-Type:" : "Content-Type: " + options.contentType;
        t->headers = curl_slist_append(t->headers, type.c_str());
        t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip
    }

    curl_easy_setopt(e, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Keeps curl from using signals for timeouts, which do not mix with a program of several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops a redirect from leading to another scheme, such as file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits_.maxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits_.stallSeconds);
    // Ends a transfer that stays below 1 byte a second for stallSeconds. There is no limit on the
    // total time, so a slow but steady download may go on.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds);
    // Decodes what the server compresses; a header the caller gives still wins.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (options.body) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // Must come before the copy below, which would otherwise take the length from the first
        // zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body->size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, options.body->data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    // Adding the handle makes curl set its timer, and that is what gets the transfer moving at a
    // later poll().
    if (curl_multi_add_handle(multiOf(multi_), e) != CURLM_OK) return failNow("the request could not be started");
    t->client = this;
    active_.push_back(t);
    return std::make_unique<HttpRequest>(t);
}

void HttpClient::poll() {
    if (active_.empty()) return;
    int stillRunning = 0;
    epoll_event events[16];
    // A timeout of 0 returns at once. Sockets beyond the 16 stay ready for the next poll(), and an
    // error gives -1, which skips the loop.
    const int n = ::epoll_wait(epoll_, events, 16, 0);
    for (int i = 0; i < n; ++i) {
        int flags = 0;
        if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
        if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
        if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
        curl_multi_socket_action(multiOf(multi_), events[i].data.fd, flags, &stillRunning);
    }
    if (timerSet_ && std::chrono::steady_clock::now() >= timerDue_) {
        // Cleared before the call, because curl may set a new deadline through onTimer() during
        // it.
        timerSet_ = false;
        curl_multi_socket_action(multiOf(multi_), CURL_SOCKET_TIMEOUT, 0, &stillRunning);
    }
    collectFinished();
}

void HttpClient::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        // The result is read before finish() removes the handle, after which the message is no
        // longer valid.
        if (t) finish(*t, static_cast<int>(msg->data.result));
    }
}

void HttpClient::finish(Transfer& t, int code) {
    const auto result = static_cast<CURLcode>(code);
    // Read now, since drop() frees the easy handle. It stays 0 when no response came.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    t.ok = result == CURLE_OK;
    if (!t.ok) {
        // The size limit is asked about first, as curl itself would only report a failed write.
        t.error = t.overLimit ? std::string("the reply passed the size limit")
                              : (t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(result)));
        t.data.clear();
    }
    t.done = true;
    workOnBody(t);
    drop(t);
}

void HttpClient::workOnBody(Transfer& t) {
    // A failed transfer gets an empty body, not a null one, so the reader can be called either
    // way.
    t.body = std::make_shared<const std::string>(t.ok && !t.overLimit ? std::move(t.data) : std::string());
    t.data = std::string();
    const bool image = t.use == BodyUse::Image && t.ok && !t.overLimit;
    // Moved out so that it runs once and what it captured is not kept by the transfer.
    std::function<void(const std::string&)> reader = std::move(t.readBody);
    t.readBody = nullptr;
    if (!jobs_) {
        if (image) t.texture = decodeBody(*t.body, t.maxSide);
        if (reader) {
            try {
                reader(*t.body);
            } catch (const std::exception& e) {
                readerFailed(e.what());
            }
        }
        return;
    }
    // The jobs share the body and never touch the transfer, so a request may be destroyed while
    // they run. Both only read the string and can work side by side.
    if (image) t.decoding = jobs_->submit([body = t.body, side = t.maxSide] { return decodeBody(*body, side); });
    if (reader) t.reading = jobs_->submit([body = t.body, reader = std::move(reader)] { reader(*body); });
}

void HttpClient::drop(Transfer& t) {
    if (t.easy) curl_multi_remove_handle(multiOf(multi_), t.easy);
    t.releaseCurl();
    t.client = nullptr;
    // Erased last: the list may hold the only other owner of the transfer.
    auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& p) { return p.get() == &t; });
    if (it != active_.end()) {
        // Holds the transfer until the erase is over; after this block `t` may be gone.
        auto keep = std::move(*it);
        active_.erase(it);
    }
}

}  // namespace engine::net
