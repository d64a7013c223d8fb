#include "app/callWindows.h"

#include "base/console.h"

namespace {

// Until the call screen exists, a call gets no window: each action is only
// noted on the console.
class NoCallWindows final : public CallWindows {
public:
    void openOutgoing(const QString &uuid, const QString &, const QString &, const QString &) override
    {
        print(QStringLiteral("call windows: no window for outgoing ") + uuid);
    }
    void openIncoming(const QString &uuid) override
    {
        print(QStringLiteral("call windows: no window for incoming ") + uuid);
    }
    void minimize(const QString &) override {}
    void maximize(const QString &) override {}
    void remove(const QString &) override {}
    QCoro::Task<void> startAttendedTransfer(QString, QString) override { co_return; }
    void redial() override {}
    void layOut() override {}
};

callWindows::Factory &factory()
{
    static callWindows::Factory f;
    return f;
}

} // namespace

namespace callWindows {

void setFactory(Factory f)
{
    factory() = std::move(f);
}

std::unique_ptr<CallWindows> create(QWidget *shell)
{
    if (factory())
        return factory()(shell);
    return std::make_unique<NoCallWindows>();
}

} // namespace callWindows
