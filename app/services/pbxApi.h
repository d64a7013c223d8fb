#pragma once

#include "app/models/myPhone/pbxCDRModel.h"
#include "app/models/myPhone/typeAheadExtensionModel.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class SipJoinModel;

// The screens' requests to a join's own PBX. Each one prints its failure
// and gives the neutral result; none raises a transport failure.
namespace pbxApi {

// The PBX of hostname answers its ping (common::httpQvPing): false at once
// for an empty host or when offline.
[[nodiscard]] QCoro::Task<bool> reachable(QString hostname);

// One answer of "CDR_MORE": the records read (none when the request failed or
// its answer is no success), and with a page of all records its paging numbers.
struct CdrPage {
    std::optional<std::vector<PBXCDRModel>> rows;
    std::optional<qint64> total;
    std::optional<qint64> pagenum;
    std::optional<qint64> pagecount;
};

// The newest records of group ("RECENTS", "MISSED"), or with pagenum the page
// of all records ("ALL") that match q. func names the request in the
// time-out's "http_timeout".
[[nodiscard]] QCoro::Task<CdrPage> cdrMore(std::shared_ptr<SipJoinModel> join, QString group, QString q,
                                           std::optional<qint64> pagenum, QString func);

// The extensions whose names or numbers begin with q ("TYPEAHEAD_EXTENSIONS"),
// with the join's key and IV as they are; none when the PBX gave no list.
[[nodiscard]] QCoro::Task<std::optional<std::vector<TypeAheadExtensionModel>>>
typeaheadExtensions(std::shared_ptr<SipJoinModel> join, QString q);

// The administrator's and the user's requests about a PBX user; true when
// the PBX answered with status 200.
[[nodiscard]] QCoro::Task<bool> adminDeleteUser(std::shared_ptr<SipJoinModel> join, QString username);
[[nodiscard]] QCoro::Task<bool> blockUser(std::shared_ptr<SipJoinModel> join, QString username, bool blocked);
[[nodiscard]] QCoro::Task<bool> deleteUserExtension(std::shared_ptr<SipJoinModel> join, QString username,
                                                    QString number);

} // namespace pbxApi
