#pragma once

#include <QString>

// The states of a join as the PBX writes them, and the two the app gives a
// join itself: "DISCONNECTED" for a server that cannot be reached, "REMOVED"
// for one the user left.
namespace JoinStatus {
#define QV_JOIN_STATUS(name, text) inline const QString name = QStringLiteral(text);
QV_JOIN_STATUS(approved, "APPROVED")
QV_JOIN_STATUS(rejected, "REJECTED")
QV_JOIN_STATUS(waitingApproval, "WAITING_APPROVAL")
QV_JOIN_STATUS(disconnected, "DISCONNECTED")
QV_JOIN_STATUS(removed, "REMOVED")
#undef QV_JOIN_STATUS
} // namespace JoinStatus
