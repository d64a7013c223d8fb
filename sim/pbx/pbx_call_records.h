#pragma once

#include "base/json_read.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace sim::pbx {

// The answer to a checked "CDR_MORE" request over the user's records (newest
// first): "RECENTS" the newest rowsPerPage rows, "MISSED" the newest
// rowsPerPage rows whose disposition is not "ANSWERED" (when own is given,
// only those whose "dst" is own: the calls that rang it), "ALL" the page
// "pagenum" (from 1) of rowsPerPage rows with "total", "pagenum",
// "pagecount" and "rowsperpage". An unknown group is 400.
Json answerCallRecords(const std::vector<Json> &records, const Json &request, int rowsPerPage, const QString &own = {});

// count call records of the extension own, newest first, one minute apart
// from newest back: calls to and from 2000 + (i % 100) ("Peer <n>", user
// "peer<n>"), every third one missed, every fifth one a video call,
// durations i * 7 seconds.
std::vector<Json> sampleCallRecords(int count, const QString &own, const QDateTime &newest);

} // namespace sim::pbx
