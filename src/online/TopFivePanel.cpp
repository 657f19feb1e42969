/*
 * Serves both top-five panels: fetch shows the local best score and requests the list, and the
 * panel's reply handler passes the result to fill, which turns a failed read into a log line.
 * bindName stands apart and ties the name field to the stored player name.
 */
#include "src/online/TopFivePanel.h"

#include <exception>

#include "engine/core/Error.h"
#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"
#include "src/core/TagDefine.h"
#include "src/game/GameContainer.h"
#include "src/online/BaseOnline.h"
#include "src/online/Identity.h"
#include "src/online/ScoreMessages.h"

namespace vantrel::topfive {

void fetch(engine::Text& score, std::function<void(const Parsed<HighscoreResponseMessage>&)> onReply) {
    const int32_t best = GameContainer::Instance().BestScore;
    score.text = std::to_string(best);
    const GetTopScore request;
    // The score is appended with "&", so the address must already contain a query string.
    BaseOnline::Instance().SendData(*request.url + "&" + protocol::kScoreKey + "=" + std::to_string(best), nullptr,
                                    BaseOnline::ReadAs<HighscoreResponseMessage>{std::move(onReply)});
}

void fill(std::vector<engine::Ref<HighscoreItem>>& rows, const Parsed<HighscoreResponseMessage>& recMess) {
    try {
        // Raises what reading the reply raised, before a row is touched.
        const HighscoreResponseMessage& reply = recMess.record();
        // With 3 entries for 5 rows, three rows are filled and the fourth raises; entries beyond
        // the rows are ignored.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i >= reply.highscore.size())
                throw engine::IndexError("the list has " + std::to_string(reply.highscore.size()) + " entries for " +
                                         std::to_string(rows.size()) + " rows");
            const HighscoreBindingModel& entry = reply.highscore[i];
            rows[i]->SetHighScore(entry.username.value_or(""), entry.score);
        }
    } catch (const std::exception& e) {
        engine::logError(std::string("HighScore Error: ") + e.what());
    }
}

void bindName(engine::InputField& field) {
    field.setText(Identity::playerName());
    // Bound after the text is filled in, so filling it stores nothing.
    engine::Ref<engine::InputField> me(&field);
    // The listener keeps a handle, so a change after the field has gone stores nothing.
    field.onValueChanged.addListener([me](const std::string&) {
        if (engine::InputField* f = me.tryGet()) engine::Prefs::instance().setString(TagDefine::PlayerName, f->text());
    });
}

}  // namespace vantrel::topfive
