/*
 * Follows a growing log file and turns its lines into signals. A timer calls poll, which reads the
 * bytes added since the last offset, cuts them into whole lines and offers each to parseCall and
 * then to parseContacts; a line that neither accepts is dropped. Both parsers split the line with
 * kamailioFields and decode its texts with kamailioUnhex. The offset and the unfinished last line
 * are kept between polls.
 */
#include "sim/pbx/kamailio_events.h"

#include <QMap>

namespace sim {

namespace {

// The key=value words after marker in line; empty when the marker is not there.
QMap<QString, QString> kamailioFields(const QString &line, QLatin1String marker, QString *first)
{
    // For "CALL-EVENT invite ts=1700000000 callid=6162", *first becomes "invite" and the fields
    // are ts and callid, whose "6162" kamailioUnhex later turns into "ab". Without the marker
    // *first stays untouched, which parseCall relies on.
    QMap<QString, QString> fields;
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return fields;
    const QStringList words = line.mid(at + marker.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // Splits at the first '=', so a value may hold more of them.
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq > 0)
            fields.insert(word.left(eq), word.mid(eq + 1));
        else if (first && first->isEmpty())
            *first = word;
    }
    return fields;
}

// Kamailio's hex encoding of a SIP text; "" for what does not decode
// (Kamailio's "<null>" for a missing value among it).
QString kamailioUnhex(const QString &hex)
{
    const QByteArray bytes = hex.toLatin1();
    // Checked by hand because fromHex skips characters that are not hex digits instead of failing.
    for (char c : bytes) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return QString::fromUtf8(QByteArray::fromHex(bytes));
}

} // namespace

KamailioEvents::KamailioEvents(QString logPath, QObject *parent) : QObject(parent), _log(std::move(logPath))
{
    connect(&_timer, &QTimer::timeout, this, &KamailioEvents::poll);
    _timer.start(200);
}

void KamailioEvents::poll()
{
    // A log that does not exist yet is no error: the next tick tries to open it again.
    if (!_log.isOpen() && !_log.open(QIODevice::ReadOnly))
        return;
    if (_log.size() < _offset) {
        // Started again from an empty file.
        _offset = 0;
        _partial.clear();
    }
    _log.seek(_offset);
    const QByteArray added = _log.readAll();
    _offset += added.size();
    // Kept as bytes until the newline arrives, so a line or a UTF-8 character split between two
    // reads is decoded whole.
    _partial += added;
    qsizetype end;
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_partial.left(end));
        // Removed before the signals go out, so a slot that calls poll again does not meet the
        // same line twice.
        _partial.remove(0, end + 1);
        CallEvent call;
        QString user;
        int count = 0;
        if (parseCall(line, &call))
            Q_EMIT callEvent(call);
        else if (parseContacts(line, &user, &count))
            Q_EMIT contactsChanged(user, count);
    }
}

bool KamailioEvents::parseCall(const QString &line, CallEvent *event)
{
    QString kind;
    const QMap<QString, QString> f = kamailioFields(line, QLatin1String("CALL-EVENT "), &kind);
    if (kind.isEmpty() || !f.contains(QStringLiteral("callid")))
        return false;
    bool ok = false;
    event->kind = kind;
    event->at = f.value(QStringLiteral("ts")).toLongLong(&ok);
    event->callId = kamailioUnhex(f.value(QStringLiteral("callid")));
    // Without a time or a call id the event is useless to a call log that keys its calls by id.
    // *event is partly filled by then, so callers must ignore it on false.
    if (!ok || event->callId.isEmpty())
        return false;
    event->from = kamailioUnhex(f.value(QStringLiteral("from")));
    event->fromName = kamailioUnhex(f.value(QStringLiteral("fromname")));
    // What Kamailio writes for a From without a display name.
    if (event->fromName == QLatin1String("<null>"))
        event->fromName.clear();
    // A display name may come quoted.
    if (event->fromName.size() >= 2 && event->fromName.startsWith(QLatin1Char('"')) &&
        event->fromName.endsWith(QLatin1Char('"')))
        event->fromName = event->fromName.mid(1, event->fromName.size() - 2);
    event->to = kamailioUnhex(f.value(QStringLiteral("to")));
    event->video = f.value(QStringLiteral("video")) == QLatin1String("1");
    // A missing or unreadable code gives 0, as for the kinds that carry none.
    event->code = f.value(QStringLiteral("code")).toInt();
    return true;
}

bool KamailioEvents::parseContacts(const QString &line, QString *user, int *count)
{
    const QMap<QString, QString> f = kamailioFields(line, QLatin1String("CONTACTS "), nullptr);
    bool ok = false;
    *user = kamailioUnhex(f.value(QStringLiteral("user")));
    *count = f.value(QStringLiteral("count")).toInt(&ok);
    // A missing count fails here through ok, so it is not mistaken for a real count of 0.
    return ok && !user->isEmpty();
}

} // namespace sim
