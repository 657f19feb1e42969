/*
 * Takes the top-list address from the configured score server when constructed.
 */
#include "src/online/ScoreMessages.h"

#include "src/core/Settings.h"

namespace vantrel {

GetTopScore::GetTopScore() : url(protocol::topListUrl(Settings::instance().scoreServerUrl())) {}

}  // namespace vantrel
