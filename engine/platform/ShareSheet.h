#pragma once
// The phone's share sheet, as a desktop can do it: the text goes to the clipboard and a short
// notice says where the picture is, for the game to show. share() returns at once; nothing in
// it waits on the user or another program.
#include <string>

namespace engine {

class ShareSheet {
public:
    static ShareSheet& instance();

    // How long the notice is meant to stay up, in seconds of game time.
    static constexpr double kNoticeSeconds = 2.5;

    // Puts `text` on the clipboard (the engine's backend's when it has one, else an in-process one)
    // and sets the notice, naming `imagePath` when a picture is there. Logs one line.
    void share(const std::string& text, const std::string& imagePath);

    // The last text shared, whichever clipboard it went to.
    const std::string& clipboardText() const { return clipboard_; }
    const std::string& notice() const { return notice_; }
    // Game time until which the notice should show (0 before any share).
    double noticeUntil() const { return noticeUntil_; }

private:
    std::string clipboard_;
    std::string notice_;
    double noticeUntil_ = 0;
};

}  // namespace engine
