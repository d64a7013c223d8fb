// A small program that runs preference commands in a process of its own, so
// that a test can choose its session bus (or none) and restart it between steps.
//
//   prefs_probe [--timeout-ms N] COMMAND...
//   write:KEY=VALUE  read:KEY  remove:KEY  plain:KEY=VALUE  getplain:KEY  clear  state
//
// Each command prints one line ("read KEY=VALUE", "read KEY none", "write KEY kept", ...).
#include "base/console.h"
#include "platform/prefs/system_preferences.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace {

QCoro::Task<int> run(platform::SystemPreferences &prefs, QStringList commands)
{
    for (const QString &command : commands) {
        const QString verb = command.section(QLatin1Char(':'), 0, 0);
        const QString rest = command.section(QLatin1Char(':'), 1);
        const QString key = rest.section(QLatin1Char('='), 0, 0);
        const QString value = rest.section(QLatin1Char('='), 1);
        if (verb == QLatin1String("write")) {
            const bool kept = co_await prefs.writeSecret(key, value);
            print(QStringLiteral("write ") + key + (kept ? QStringLiteral(" kept") : QStringLiteral(" memory")));
        } else if (verb == QLatin1String("read")) {
            const std::optional<QString> v = co_await prefs.readSecret(key);
            print(QStringLiteral("read ") + key + (v ? QStringLiteral("=") + *v : QStringLiteral(" none")));
        } else if (verb == QLatin1String("remove")) {
            co_await prefs.removeSecret(key);
            print(QStringLiteral("remove ") + key);
        } else if (verb == QLatin1String("plain")) {
            prefs.setString(key, value);
            print(QStringLiteral("plain ") + key);
        } else if (verb == QLatin1String("getplain")) {
            const std::optional<QString> v = prefs.getString(key);
            print(QStringLiteral("getplain ") + key + (v ? QStringLiteral("=") + *v : QStringLiteral(" none")));
        } else if (verb == QLatin1String("clear")) {
            co_await prefs.clear();
            print(QStringLiteral("clear"));
        } else if (verb == QLatin1String("state")) {
            print(QStringLiteral("state ") +
                  (prefs.secretsInMemoryOnly() ? QStringLiteral("memory") : QStringLiteral("protected")));
        } else {
            print(QStringLiteral("unknown command ") + command);
            co_return 2;
        }
    }
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    platform::SystemPreferencesOptions options;
    if (args.size() >= 2 && args.front() == QLatin1String("--timeout-ms")) {
        options.keychainTimeout = std::chrono::milliseconds(args.at(1).toInt());
        args = args.mid(2);
    }
    platform::SystemPreferences prefs(options);
    // The test that runs this program bounds it; an error ends it at once.
    int code = 1;
    auto commands = [](platform::SystemPreferences &p, QStringList list, int &result) -> QCoro::Task<void> {
        try {
            result = co_await run(p, std::move(list));
        } catch (const std::exception &e) {
            print(QStringLiteral("error ") + QString::fromUtf8(e.what()));
            result = 3;
        }
        QCoreApplication::quit();
    }(prefs, args, code);
    if (!commands.isReady())
        app.exec();
    return code;
}
