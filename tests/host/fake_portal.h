#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace hosttest {

// The desktop portal's settings on a test bus: "org.freedesktop.appearance"
// "color-scheme" holds the value given (doubly wrapped, as the portal answers
// Read); an invalid value answers that the key is not there.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QDBusConnection bus);
    ~FakePortal() override;

    // Takes the portal's name and object on the bus; false when it cannot.
    [[nodiscard]] bool serve();
    void setColorScheme(const QVariant &value) { _value = value; }
    // Changes the value and tells every listener, as the portal does.
    void changeColorScheme(const QVariant &value);
    [[nodiscard]] int reads() const { return _reads; }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString &nameSpace, const QString &key);

private:
    QDBusConnection _bus;
    QVariant _value;
    int _reads = 0;
};

} // namespace hosttest
