#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

namespace platform {

// What the calls of one registration have learnt of their STUN servers
// ("stun:host[:port]"): where a server's name leads and whether the server
// answers a binding request. ICE gathering asks it before it waits for a
// server: one whose name does not resolve or that refuses costs nothing, one
// that stays silent costs its wait once. Qt thread only.
class StunServers final : public QObject {
    Q_OBJECT
public:
    enum class State {
        unknown,   // not asked about yet
        resolving, // its name is being looked up
        checking,  // its address is known; a binding request is out
        answers,
        unusable, // its name does not resolve, or the address refuses
        silent,   // no answer within the wait
    };

    explicit StunServers(std::chrono::milliseconds answerWait = std::chrono::milliseconds(250),
                         QObject *parent = nullptr);
    ~StunServers() override;

    // Starts finding out about the server unless that is known or under way.
    void check(const QString &url);
    [[nodiscard]] State state(const QString &url) const;
    // Whether the server's fate is still open (being resolved or asked).
    [[nodiscard]] bool pending(const QString &url) const;
    // "address:port" with the address resolved (an IPv6 one in brackets);
    // "" until the name has resolved.
    [[nodiscard]] QString resolved(const QString &url) const;
    // A server that answered before but gave a gathering nothing in time.
    void markSilent(const QString &url);
    [[nodiscard]] std::chrono::milliseconds answerWait() const { return _answerWait; }

    // Host and port (3478 unless given) of a "stun:" URL; false for any other.
    static bool parseUrl(const QString &url, QString *host, quint16 *port);

Q_SIGNALS:
    // The server's state changed (resolved, answered, refused, fell silent).
    void changed(const QString &url);

private:
    struct Server;

    void ask(const QString &url);
    void settle(const QString &url, State state);

    std::chrono::milliseconds _answerWait;
    QHash<QString, Server *> _servers;
};

} // namespace platform
