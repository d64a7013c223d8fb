/*
 * Lets the user pick whom to write to, and hands the choice back to the coroutine that opened the
 * page. Each change of the text runs _loadMore and then _request, whose contacts _rebuild shows as
 * cards. A tap on a card goes to _pick, which closes the page with the contact packed as JSON
 * text; open(), waiting on that result, unpacks it with contactOf. The counter _sent ties an
 * answer to the text it was asked for.
 */
#include "app/widgets/chat/qvComposeMsgWidget.h"

#include "app/globals/joins.h"
#include "app/models/qvContactModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/chatApi.h"
#include "app/ui/components/listParts.h"
#include "app/ui/pageResult.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

QvComposeMsgWidget::QvComposeMsgWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QvComposeMsgWidget"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BackNavigationBar(QStringLiteral("New Message"), true, ZKSizes::backBarHeight, this));
    _to = listParts::searchInput(
        QStringLiteral("To:"), QStringLiteral("composeTo"), [this](const QString &text) { _loadMore(text); }, this);
    column->addWidget(_to);
    // scrollingColumn fills in _list, which _rebuild needs for its cards.
    column->addWidget(listParts::scrollingColumn(this, &_list), 1);
}

QvComposeMsgWidget::~QvComposeMsgWidget() = default;

QCoro::Task<std::optional<QvContactModel>> QvComposeMsgWidget::open()
{
    const std::optional<QString> result = co_await pageResult::open(new QvComposeMsgWidget());
    if (!result)
        co_return std::nullopt;
    co_return contactOf(*result);
}

// Text that is no JSON object, or has no object under "data", gives no contact. A missing key in
// it becomes an empty string.
std::optional<QvContactModel> QvComposeMsgWidget::contactOf(const QString &result)
{
    const Json decoded = parseJsonOrDiscarded(result.toUtf8());
    if (!decoded.is_object() || !decoded.contains("data") || !decoded["data"].is_object())
        return std::nullopt;
    const Json &data = decoded["data"];
    return QvContactModel(qs(data.value("to", std::string())), qs(data.value("name", std::string())),
                          qs(data.value("photo", std::string())));
}

void QvComposeMsgWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _to->setFocus(Qt::OtherFocusReason);
}

void QvComposeMsgWidget::_loadMore(const QString &text)
{
    // Each text gets its own number. If "a" was number 4 and "al" is number 5, an answer for 4 no
    // longer equals _sent and is dropped.
    const std::uint64_t sequence = ++_sent;
    // With the page as context, the timer does not fire once the page is deleted.
    QTimer::singleShot(
        0, this, [this, text, sequence] { detach(_request(text, sequence), QStringLiteral("TYPEAHEAD_CONTACTS")); });
}

QCoro::Task<void> QvComposeMsgWidget::_request(QString text, std::uint64_t sequence)
{
    QPointer<QvComposeMsgWidget> self(this);
    // The join's keys as they are: this page fetches none.
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    // An empty result means failure and leaves the cards shown so far in place; an empty list of
    // contacts removes them.
    std::optional<std::vector<TypeAheadContactModel>> results = co_await chatApi::typeaheadContactList(join, text);
    // Only the answer to the newest text is shown: an older one that comes
    // late (the newest failed, or is still on its way) would list contacts
    // for a text no longer in the field.
    if (!self || !results || sequence != _sent)
        co_return;
    _results = std::move(*results);
    _rebuild();
}

void QvComposeMsgWidget::_rebuild()
{
    for (QWidget *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    int at = 0;
    for (const TypeAheadContactModel &contact : _results) {
        // The contact is captured by value, since the next answer replaces _results while a card
        // may still be on screen.
        QWidget *card = listParts::twoLineCard(contact.name, contact.info, QStringLiteral("composeResult"),
                                               [this, contact] { _pick(contact); });
        // New cards go in from index 0 in the order of the answer, which pushes old ones awaiting
        // deletion below them.
        _list->insertWidget(at++, card);
        _cards << card;
    }
}

void QvComposeMsgWidget::_pick(const TypeAheadContactModel &contact)
{
    const QvContactModel picked = QvContactModel::fromTypeAhead(contact);
    // The shape is {"data": {"to", "name", "photo"}}, exactly what contactOf reads, so the two
    // have to change together.
    Json data = Json::object();
    data["to"] = ss(picked.to);
    data["name"] = ss(picked.name);
    data["photo"] = ss(picked.photo);
    Json result = Json::object();
    result["data"] = std::move(data);
    pageResult::close(this, QString::fromUtf8(dumpJson(result)));
}
