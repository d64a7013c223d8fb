#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/models/myPhone/pbxCDRModel.h"
#include "app/models/myPhone/qvUserModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;
class SipJoinModel;
class SipModel;
class ZKEmptyLine;

// The call records of the selected join's PBX for the signed-in user, in
// three tabs: "Recent", "Missed" and "All" (paged). A tap on a row calls the
// other party back. The page is made with the user's own extension number,
// which tells outgoing rows (src is it) from incoming ones.
class PBXCDRPage final : public QWidget {
    Q_OBJECT
public:
    enum Tab { recent = 0, missed = 1, all = 2 };

    explicit PBXCDRPage(QString selectedExtensionNumber, QWidget *parent = nullptr);
    ~PBXCDRPage() override;

    // The user's own extension number, copied once when the page was made.
    const QString extensionNumber;

    [[nodiscard]] const std::vector<PBXCDRModel> &rows() const { return _rows; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] int tabIndex() const { return _tabIndex; }
    [[nodiscard]] qint64 total() const { return _total; }
    [[nodiscard]] qint64 pageCount() const { return _pagecount; }
    [[nodiscard]] qint64 pageNumber() const { return _pagenum; }
    [[nodiscard]] QAbstractButton *tabButton(int index) const { return _tabs.value(index); }
    // The paging arrows; null while not shown.
    [[nodiscard]] QAbstractButton *backArrow() const { return _back; }
    [[nodiscard]] QAbstractButton *forwardArrow() const { return _forward; }
    [[nodiscard]] QAbstractButton *dialpadButton() const { return _dialpad; }
    // One card per shown row, in order.
    [[nodiscard]] QList<QWidget *> rowCards() const { return _cards; }
    // The line that says the shown tab has no records; hidden otherwise.
    [[nodiscard]] ZKEmptyLine *emptyLine() const { return _empty; }

    // The row's action: calls the other party back.
    void callBack(const PBXCDRModel &record);

    // A stand-in for the PBX users page of a join and account, awaited until
    // it closes with the user picked (none: closed without one). Unset, the
    // users page itself opens, and it picks no user.
    using UsersPage = std::function<QCoro::Task<std::optional<QvUserModel>>(std::shared_ptr<SipJoinModel>,
                                                                            std::shared_ptr<SipModel>)>;
    static inline UsersPage usersPage;

private:
    void _reload();
    void _load();
    void _selectTab(int index);
    void _loadPage(qint64 page);
    [[nodiscard]] QCoro::Task<void> _loadRows(int tab, qint64 page, std::uint64_t generation);
    void _finishLoad(std::uint64_t generation);
    void _onMainMessage(const QString &text);
    [[nodiscard]] QCoro::Task<void> _showUsers();
    [[nodiscard]] QCoro::Task<void> _callBack(PBXCDRModel record);
    void _openDialpad();

    void _rebuild();
    QWidget *_buildRow(const PBXCDRModel &record);
    void _buildPaging();
    [[nodiscard]] std::shared_ptr<SipJoinModel> _sipj() const;
    [[nodiscard]] QString _pictureAddressOf(const PBXCDRModel &record) const;

    std::vector<PBXCDRModel> _rows;
    bool _busy = false;
    QString _q;
    qint64 _total = 0;
    qint64 _pagecount = 0;
    qint64 _pagenum = 0;
    int _tabIndex = recent;
    BroadcastStream::Subscription _mainSubscription;
    // Loads may overlap (a tab tap while one runs): only the newest one shows.
    std::uint64_t _loadGeneration = 0;
    // Until a load ends, an empty list only means "not yet".
    bool _loadEnded = false;

    QList<QAbstractButton *> _tabs;
    QList<QWidget *> _underlines;
    QVBoxLayout *_list = nullptr;
    QList<QWidget *> _cards;
    ZKEmptyLine *_empty = nullptr;
    QWidget *_paging = nullptr;
    QPointer<QAbstractButton> _back;
    QPointer<QAbstractButton> _forward;
    QAbstractButton *_dialpad = nullptr;
};
