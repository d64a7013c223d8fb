#include "app/ui/pageResult.h"

#include "app/zeph_kit_core/helper/navigation_service.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

class Outcome final : public QObject {
    Q_OBJECT
public:
    std::optional<QString> result;
    bool closed = false;
Q_SIGNALS:
    void closedChanged();
};

// Rides on the page as its child: it goes when the page goes, and tells the
// opener on the next turn, so that the opener never runs inside the page's
// destruction.
class Watch final : public QObject {
    Q_OBJECT
public:
    Watch(QWidget *page, std::shared_ptr<Outcome> outcome) : QObject(page), outcome(std::move(outcome))
    {
        setObjectName(QStringLiteral("pageResult::Watch"));
    }
    ~Watch() override
    {
        std::shared_ptr<Outcome> o = outcome;
        QTimer::singleShot(0, o.get(), [o] {
            o->closed = true;
            Q_EMIT o->closedChanged();
        });
    }
    std::shared_ptr<Outcome> outcome;
};

} // namespace

namespace pageResult {

QCoro::Task<std::optional<QString>> open(QWidget *page)
{
    if (!page)
        co_return std::nullopt;
    auto outcome = std::make_shared<Outcome>();
    new Watch(page, outcome);
    NavigationService::instance().navigate(page);
    if (!outcome->closed)
        co_await qCoro(outcome.get(), &Outcome::closedChanged);
    co_return outcome->result;
}

void close(QWidget *page, const QString &result)
{
    if (!page)
        return;
    if (auto *watch = page->findChild<Watch *>(QStringLiteral("pageResult::Watch"), Qt::FindDirectChildrenOnly))
        watch->outcome->result = result;
    NavigationService::instance().closePopup(page);
}

} // namespace pageResult

#include "pageResult.moc"
