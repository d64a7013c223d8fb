#include "platform/prefs/system_preferences.h"

#include "base/console.h"

#include <QHash>
#include <QSettings>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

const QString kNamesKey = QStringLiteral("names");

struct KeychainReply {
    enum class Kind { ok, notFound, failed };
    Kind kind = Kind::failed;
    QString text;
    QString error;
};

// Runs one keychain job to its end or to the time-out. The job deletes itself
// when it finishes; one that never answers is left alone (QtKeychain may still
// call back into it), and the store is given up by the caller.
QCoro::Task<KeychainReply> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Read the outcome in the job's own finish: it is deleted soon after.
    auto reply = std::make_shared<KeychainReply>();
    QObject::connect(job, &QKeychain::Job::finished, job, [reply](QKeychain::Job *done) {
        switch (done->error()) {
        case QKeychain::NoError:
            reply->kind = KeychainReply::Kind::ok;
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                reply->text = read->textData();
            break;
        case QKeychain::EntryNotFound:
            reply->kind = KeychainReply::Kind::notFound;
            break;
        default:
            reply->kind = KeychainReply::Kind::failed;
            reply->error = done->errorString();
            break;
        }
    });
    job->start(); // queued: the finish cannot come before the wait below
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished)
        co_return KeychainReply{
            KeychainReply::Kind::failed, {}, QStringLiteral("no answer within %1 ms").arg(timeout.count())};
    co_return *reply;
}

} // namespace

struct SystemPreferences::State {
    explicit State(SystemPreferencesOptions o)
        : options(std::move(o)),
          settings(QSettings::IniFormat, QSettings::UserScope, options.application, QStringLiteral("preferences")),
          names(QSettings::IniFormat, QSettings::UserScope, options.application, QStringLiteral("secret-names"))
    {
    }

    SystemPreferencesOptions options;
    QSettings settings;
    QSettings names;
    QHash<QString, QString> memory;
    bool memoryOnly = false;
    bool unsavedSaid = false;

    // Writes store's changes to its file. A file that cannot be written (a
    // full disk, a folder without write access) keeps this run's values in
    // memory; one console line says so, the first time only.
    void save(QSettings &store)
    {
        store.sync();
        if (store.status() == QSettings::NoError || unsavedSaid)
            return;
        unsavedSaid = true;
        print(QStringLiteral("Settings cannot be written to %1: changes are kept for this run only and are not "
                             "being saved.")
                  .arg(store.fileName()));
    }

    void giveUpKeychain(const QString &reason)
    {
        if (memoryOnly)
            return;
        memoryOnly = true;
        print(QStringLiteral("No protected store answers (%1): secrets are kept in memory for this run only "
                             "and will not be kept.")
                  .arg(reason));
    }

    std::optional<QString> plain(const QString &key) const
    {
        const QVariant v = settings.value(key);
        if (!v.isValid())
            return std::nullopt;
        return v.toString();
    }

    void removePlain(const QString &key)
    {
        if (!settings.contains(key))
            return;
        settings.remove(key);
        save(settings);
    }

    QStringList secretNames() const { return names.value(kNamesKey).toStringList(); }

    void rememberName(const QString &key)
    {
        QStringList list = secretNames();
        if (list.contains(key))
            return;
        list.append(key);
        names.setValue(kNamesKey, list);
        save(names);
    }

    void forgetName(const QString &key)
    {
        QStringList list = secretNames();
        if (list.removeAll(key) == 0)
            return;
        if (list.isEmpty())
            names.remove(kNamesKey);
        else
            names.setValue(kNamesKey, list);
        save(names);
    }

    QCoro::Task<KeychainReply> readJob(const QString &key)
    {
        auto *job = new QKeychain::ReadPasswordJob(options.application);
        job->setKey(key);
        return runJob(job, options.keychainTimeout);
    }

    QCoro::Task<KeychainReply> writeJob(const QString &key, const QString &value)
    {
        auto *job = new QKeychain::WritePasswordJob(options.application);
        job->setKey(key);
        job->setTextData(value);
        return runJob(job, options.keychainTimeout);
    }

    QCoro::Task<KeychainReply> deleteJob(const QString &key)
    {
        auto *job = new QKeychain::DeletePasswordJob(options.application);
        job->setKey(key);
        return runJob(job, options.keychainTimeout);
    }

    // Deletes a secret from the keychain; its name leaves the list only once it is gone.
    static QCoro::Task<void> deleteListed(std::shared_ptr<State> s, QString key)
    {
        const KeychainReply removed = co_await s->deleteJob(key);
        if (removed.kind == KeychainReply::Kind::failed)
            s->giveUpKeychain(removed.error);
        else
            s->forgetName(key);
    }
};

namespace {

using State = SystemPreferences::State;
using Kind = KeychainReply::Kind;

QCoro::Task<std::optional<QString>> readSecretIn(std::shared_ptr<State> s, QString key)
{
    if (!s->memoryOnly) {
        const KeychainReply read = co_await s->readJob(key);
        if (read.kind == Kind::ok) {
            // The protected copy is the newer one; a plain leftover only exposes an old value.
            s->removePlain(key);
            s->rememberName(key);
            co_return read.text;
        }
        if (read.kind == Kind::notFound) {
            const std::optional<QString> legacy = s->plain(key);
            if (!legacy)
                co_return std::nullopt;
            s->rememberName(key);
            const KeychainReply moved = co_await s->writeJob(key, *legacy);
            if (moved.kind == Kind::ok) {
                s->removePlain(key);
                co_return legacy;
            }
            s->giveUpKeychain(moved.error);
        } else {
            s->giveUpKeychain(read.error);
        }
    }
    if (auto it = s->memory.constFind(key); it != s->memory.cend())
        co_return *it;
    // With nowhere safer to put it, an old plain value stays where it is, so
    // that a later run with a protected store can still move it.
    const std::optional<QString> legacy = s->plain(key);
    if (legacy)
        s->memory.insert(key, *legacy);
    co_return legacy;
}

QCoro::Task<bool> writeSecretIn(std::shared_ptr<State> s, QString key, QString value)
{
    if (!s->memoryOnly) {
        // The name goes first: a write that lands after a crash can still be cleared.
        s->rememberName(key);
        const KeychainReply written = co_await s->writeJob(key, value);
        if (written.kind == Kind::ok) {
            s->memory.remove(key);
            s->removePlain(key);
            co_return true;
        }
        s->giveUpKeychain(written.error);
    }
    s->memory.insert(key, value);
    s->removePlain(key);
    co_return false;
}

QCoro::Task<void> removeSecretIn(std::shared_ptr<State> s, QString key)
{
    s->memory.remove(key);
    s->removePlain(key);
    if (!s->memoryOnly)
        co_await State::deleteListed(s, key);
}

QCoro::Task<void> clearIn(std::shared_ptr<State> s)
{
    s->settings.clear();
    s->save(s->settings);
    s->memory.clear();
    // Names whose removal failed stay listed, for a later run's clear().
    for (const QString &key : s->secretNames()) {
        if (s->memoryOnly)
            break;
        co_await State::deleteListed(s, key);
    }
}

} // namespace

SystemPreferences::SystemPreferences() : SystemPreferences(SystemPreferencesOptions{}) {}

SystemPreferences::SystemPreferences(SystemPreferencesOptions options)
    : _state(std::make_shared<State>(std::move(options)))
{
}

SystemPreferences::~SystemPreferences() = default;

std::optional<QString> SystemPreferences::getString(const QString &key) const
{
    return _state->plain(key);
}

void SystemPreferences::setString(const QString &key, const QString &value)
{
    _state->settings.setValue(key, value);
    _state->save(_state->settings);
}

void SystemPreferences::remove(const QString &key)
{
    _state->removePlain(key);
}

QStringList SystemPreferences::keys() const
{
    return _state->settings.allKeys();
}

QCoro::Task<std::optional<QString>> SystemPreferences::readSecret(QString key)
{
    return readSecretIn(_state, std::move(key));
}

QCoro::Task<bool> SystemPreferences::writeSecret(QString key, QString value)
{
    return writeSecretIn(_state, std::move(key), std::move(value));
}

QCoro::Task<void> SystemPreferences::removeSecret(QString key)
{
    return removeSecretIn(_state, std::move(key));
}

QCoro::Task<void> SystemPreferences::clear()
{
    return clearIn(_state);
}

QString SystemPreferences::fileName() const
{
    return _state->settings.fileName();
}

QString SystemPreferences::secretNamesFileName() const
{
    return _state->names.fileName();
}

bool SystemPreferences::secretsInMemoryOnly() const
{
    return _state->memoryOnly;
}

std::unique_ptr<Preferences> createSystemPreferences()
{
    return std::make_unique<SystemPreferences>();
}

} // namespace platform
