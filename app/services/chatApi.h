#pragma once

#include "app/globals/httpAnswer.h"
#include "app/models/myPhone/typeAheadContactModel.h"
#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class SipJoinModel;

// The chat's per-join requests: each is enciphered with the key and IV of the
// join it goes to and posted to that join's own PBX, without a time-out.
namespace chatApi {

// Fetches the join's key and IV when either is missing; false when either is
// still empty afterwards.
[[nodiscard]] QCoro::Task<bool> haveKeys(std::shared_ptr<SipJoinModel> join);

// POSTs {"data": the enciphered request} to "https://<join's host>:<port>/api".
// Raises when the join's host is not a host name, its key or IV does not
// cipher, or no HTTP answer came.
[[nodiscard]] QCoro::Task<common::HttpAnswer> post(std::shared_ptr<SipJoinModel> join, Json request);

// post, then the decoded answer on HTTP status 200 (okLine printed first
// when given); none for any other status and on every failure, printed as
// "419: ex=" and the error for an answer that is not JSON, else failTag and
// the error.
[[nodiscard]] QCoro::Task<std::optional<Json>> answerOf(std::shared_ptr<SipJoinModel> join, Json request,
                                                        QString okLine, QString failTag);

// Prints the failure to read an answer: "419: ex=" and the error.
void printReadFailure(const std::exception &e);

Json inboxMore(const QString &username);
Json messagesMore(const QString &username, qint64 skip);
Json newMessage(const QString &username, const QString &to, const QString &message);
Json typeaheadContacts(const QString &q, const QString &username);

// The contacts that match q ("TYPEAHEAD_CONTACTS" posted with the join's key
// and IV as they are); none when the PBX gave no list, and on a failure,
// printed as "419: ex=" and the error.
[[nodiscard]] QCoro::Task<std::optional<std::vector<TypeAheadContactModel>>>
typeaheadContactList(std::shared_ptr<SipJoinModel> join, QString q);

// The address a message's attachment is fetched from: one that begins with
// "/" lies on the maker's API server; anything else must be a whole https
// address. "" for an attachment that is fetched from nowhere (none, another
// scheme, no host).
QString attachmentAddress(const QString &attachment);

// The picture of a chat peer: the uploads server's picture of the user name,
// or its "no image" picture for an empty one.
QString avatarAddress(const QString &username);

// The relative time of a server time (UTC, written without a zone); "" when
// the text is not a time.
QString timeText(const QString &created);

} // namespace chatApi
