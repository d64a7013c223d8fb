#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A browser softphone as a test peer: Debian's Chromium (over the DevTools
// protocol) or Firefox ESR (over WebDriver BiDi), headless, with a fake
// microphone (a pure tone) and camera, running pages of ours on a
// JavaScript SIP library, driven by a small node program
// (tests/interop/browser/driver.cjs). Each page is one extension;
// what a page's phone can do is tests/interop/browser/phone.js. Everything
// it starts it stops, also when the test dies.
namespace interop {

struct BrowserReply {
    bool ok = false;
    QJsonValue value;
    QString error;
};

// One event of a page's phone ("incoming", "confirmed", "ended", ...).
struct BrowserEvent {
    QString page;
    QJsonObject data;
    [[nodiscard]] QString type() const { return data.value(QStringLiteral("type")).toString(); }
    [[nodiscard]] int call() const { return data.value(QStringLiteral("call")).toInt(-1); }
};

class BrowserPeer final : public QObject {
    Q_OBJECT
public:
    BrowserPeer();
    ~BrowserPeer() override;
    BrowserPeer(const BrowserPeer &) = delete;
    BrowserPeer &operator=(const BrowserPeer &) = delete;

    // The browser engine of this run: "firefox" when QUORVEL_BROWSER says
    // so, else "chromium".
    static QString engine();
    // That browser on PATH (or QUORVEL_CHROMIUM, QUORVEL_FIREFOX), and the
    // folder of the pinned node packages (QUORVEL_BROWSER_MODULES, else
    // where scripts/setup.sh puts them). Empty when missing.
    static QString executable();
    static QString modules();

    // Starts the driver and the browser, which trusts trustedCert (PEM) as a
    // server certificate for this run only. False, with error(), when it is
    // not up within the bound.
    bool start(const QString &trustedCert, std::chrono::milliseconds bound = std::chrono::seconds(60));
    // Asks the driver to close the browser, then ends its process group.
    void stop();

    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QString version() const { return _version; }
    [[nodiscard]] double toneHz() const { return _toneHz; } // the fake microphone's tone
    // What the driver and the pages printed (the pages' console).
    [[nodiscard]] QString log() const { return QString::fromUtf8(_log); }

    // A new page (an extension yet to register) named `page`.
    BrowserReply open(const QString &page, std::chrono::milliseconds bound = std::chrono::seconds(30));
    // window.phone[fn](...args) on a page, awaited.
    BrowserReply call(const QString &page, const QString &fn, const QJsonArray &args = {},
                      std::chrono::milliseconds bound = std::chrono::seconds(30));

    [[nodiscard]] QList<BrowserEvent> events(const QString &page) const;
    // The events of a page's calls, as "type@call" ("confirmed@0"), for
    // failure messages.
    [[nodiscard]] QString summary(const QString &page) const;
    [[nodiscard]] int count(const QString &page, const QString &type, int call = -1) const;
    // Waits until a page reported `type` (of that call, or of any) at least
    // `times` times.
    bool waitFor(const QString &page, const QString &type, int call = -1, int times = 1,
                 std::chrono::milliseconds bound = std::chrono::seconds(20));
    // The last event of that type of a page's call, empty if none.
    [[nodiscard]] QJsonObject last(const QString &page, const QString &type, int call = -1) const;

private:
    BrowserReply request(QJsonObject message, std::chrono::milliseconds bound, const QString &what);
    void readLines();

    QTemporaryDir _dir;
    QProcess _process;
    QByteArray _buffer;
    QByteArray _log;
    QHash<int, QJsonObject> _replies;
    QList<BrowserEvent> _events;
    int _nextId = 1;
    bool _ready = false;
    QString _version;
    double _toneHz = 0;
    QString _error;
};

} // namespace interop
