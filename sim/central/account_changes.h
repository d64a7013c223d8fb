#pragma once

#include "base/json_read.h"

namespace sim {

// Applies the "data" of a "POST_UPDATE_MYACCOUNT" (the editor's changes map)
// to an account in the form "GET_EDIT" answers, so that the next load shows
// what was saved. Keys the map does not carry keep their values; the
// password keys are not part of the account record and are left to the
// caller.
void applyAccountChanges(Json &account, const Json &changes);

} // namespace sim
