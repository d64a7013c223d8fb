/*
 * Exercises the simulator's HTTPS servers over real loopback connections, with client and servers
 * sharing one thread and one event loop, so a wait has to keep that loop running. Each test
 * function, and each data row, gets a fresh simulator and network manager, so routes, scripted
 * answers and log counts start from nothing. A typical test sets up a server, awaits a request and
 * compares the reply, then often looks in the simulator's shared log for what arrived. Where the
 * exact bytes matter, rawExchange() goes round the HTTP client and speaks over a bare TLS socket.
 */
#include "sim/core/simulator.h"
#include "sim/uploads/upload_images.h"
#include "tests/sim/sim_client.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace std::chrono_literals;
using simtest::request;

namespace {

// The two strings are joined as they stand, so pathAndQuery has to bring its own leading slash and
// any percent-encoding it needs.
QUrl at(sim::HttpsServer &server, const QString &pathAndQuery)
{
    return QUrl(server.url() + pathAndQuery);
}

// Sends raw bytes over TLS and gives what came back until the server closed
// or the time ran out.
QByteArray rawExchange(sim::HttpsServer &server, const QByteArray &bytes, int waitMs = 3000)
{
    QSslSocket socket;
    socket.connectToHostEncrypted(server.address().toString(), server.port());
    // The server runs on this thread: wait on the event loop, not in a blocking call.
    if (!QTest::qWaitFor([&socket] { return socket.isEncrypted(); }, 3000))
        return "no TLS: " + socket.errorString().toUtf8();
    // This only queues the bytes; they leave while the wait below runs the event loop.
    socket.write(bytes);
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll drains the socket before looking at its state. A timeout is no error here:
            // the caller gets whatever came and its comparison shows what is lacking. The last
            // readAll() picks up bytes that arrived together with the close.
            received += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        waitMs);
    return received + socket.readAll();
}

} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once for
// each row.
class TestSimServer final : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, unlike the two members below, so every configureClient()
    // call gets the same folder.
    QTemporaryDir _state;
    std::unique_ptr<sim::Simulator> _sim;
    std::unique_ptr<QNetworkAccessManager> _nam;

private Q_SLOTS:
    void init()
    {
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state.path()));
        // A new manager for each test carries over no kept-alive connection to the previous test's
        // servers.
        _nam = std::make_unique<QNetworkAccessManager>();
    }
    void cleanup()
    {
        // The client goes before the servers it is connected to, the reverse of the order in
        // init().
        _nam.reset();
        _sim.reset();
    }

    // One request checks two views of the same data: what the route handler is given and what the
    // log keeps. The path is percent-decoded in both (my%20phone becomes "my phone"), while the
    // logged query stays raw, with its plus sign.
    void routeParamsAndLog()
    {
        _sim->api().route("POST", QStringLiteral("/api/{service}"), [](const sim::Request &r) {
            return sim::Response::json(
                {{"service", ss(r.params.value(QStringLiteral("service")))}, {"echo", r.json()}});
        });
        const auto reply = testsupport::await(
            request(*_nam, "POST", at(_sim->api(), QStringLiteral("/api/my%20phone?x=1&y=a+b")), R"({"k":[1,2.0]})"),
            "the POST to the routed path");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("application/json"));
        // Compares bytes, not parsed JSON, so two details count: "service" stays ahead of "echo"
        // although sorting would swap them, and 2.0 is not shortened to 2.
        QCOMPARE(reply.body, QByteArray(R"({"service":"my phone","echo":{"k":[1,2.0]}})"));

        // Also guards the next line: a failed QCOMPARE leaves the function, so back() is not
        // called on an empty log.
        QCOMPARE(_sim->log().count(sim::servers::api), 1);
        const sim::Request &logged = _sim->log().entries().back();
        QCOMPARE(logged.server, sim::servers::api);
        QCOMPARE(logged.method, QByteArray("POST"));
        QCOMPARE(logged.path, QStringLiteral("/api/my phone"));
        QCOMPARE(logged.query, QByteArray("x=1&y=a+b"));
        QCOMPARE(logged.queryValue(QStringLiteral("x")), QStringLiteral("1"));
        QCOMPARE(logged.header("content-type"), QByteArray("application/json"));
        QCOMPARE(logged.body, QByteArray(R"({"k":[1,2.0]})"));
        // The log time is taken from the clock, so it can only be checked to within a few seconds.
        QVERIFY(qAbs(logged.time.secsTo(QDateTime::currentDateTime())) < 5);
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/api/*"), "POST"), 1);
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/api/*"), "GET"), 0);
        // All servers write to one log; the server name keeps their counts apart.
        QCOMPARE(_sim->log().count(sim::servers::uploads), 0);
    }

    void unknownPathIs404()
    {
        const auto reply = testsupport::await(request(*_nam, "GET", at(_sim->web(), QStringLiteral("/nothing"))),
                                              "the GET of an unknown path");
        // The client reports a 404 both ways, as a status and as a network error, so a test has to
        // expect the error even though a complete answer came.
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.error, QNetworkReply::ContentNotFoundError);
    }

    void scriptedAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error, html") << 503 << QByteArray("text/html") << QByteArray("<html>down</html>");
        // The body is sent as given: broken JSON under a JSON content type goes out unchanged,
        // which lets a test feed a client a malformed success.
        QTest::newRow("200 with a body that is not JSON")
            << 200 << QByteArray("application/json") << QByteArray("{oops");
        QTest::newRow("201 JSON") << 201 << QByteArray("application/json") << QByteArray(R"({"a":1})");
        // In this row and the next, the empty content type stands for an absent header, which the
        // client reads back as an empty value.
        QTest::newRow("204 without body") << 204 << QByteArray() << QByteArray();
        QTest::newRow("401 empty") << 401 << QByteArray() << QByteArray();
    }
    void scriptedAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The route lies beneath the scripted answer on the same path, so the two replies tell
        // which of them was used.
        _sim->api().route("GET", QStringLiteral("/a"),
                          [](const sim::Request &) { return sim::Response::text("route"); });
        _sim->api().answerOnce("GET", QStringLiteral("/a"), sim::Response::bytes(body, contentType, status));
        const auto first =
            testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/a"))), "the one-shot answer");
        QCOMPARE(first.status, status);
        QCOMPARE(first.body, body);
        QCOMPARE(first.contentType, contentType);
        // One-shot: the next request reaches the route again.
        const auto second = testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/a"))),
                                               "the route after the one-shot answer");
        QCOMPARE(second.status, 200);
        QCOMPARE(second.body, QByteArray("route"));
    }

    // Shows the order of precedence: one-shot answers first, in the order they were added, then
    // the sticky answer, then the route. A pattern's exactness does not matter: "*" as the method
    // and "/{any}" as the path take their turn like the others.
    void scriptedOrder()
    {
        auto &api = _sim->api();
        api.route("*", QStringLiteral("/b"), [](const sim::Request &) { return sim::Response::text("route"); });
        api.answerAlways("GET", QStringLiteral("/b"), sim::Response::text("sticky 1"));
        api.answerAlways("GET", QStringLiteral("/b"), sim::Response::text("sticky 2")); // replaces sticky 1
        api.answerOnce("*", QStringLiteral("/b"), sim::Response::text("once 1"));
        api.answerOnce("GET", QStringLiteral("/{any}"), sim::Response::text("once 2"));
        QStringList seen;
        // Four requests: two use up the one-shots, and two more show that the sticky answer is not
        // consumed.
        for (int i = 0; i < 4; ++i)
            seen << QString::fromUtf8(
                testsupport::await(request(*_nam, "GET", at(api, QStringLiteral("/b"))), "the GET of the answered path")
                    .body);
        QCOMPARE(seen, (QStringList{"once 1", "once 2", "sticky 2", "sticky 2"}));
        // A sticky GET answer does not take other methods.
        QCOMPARE(testsupport::await(request(*_nam, "PUT", at(api, QStringLiteral("/b")), "x"),
                                    "the PUT of the answered path")
                     .body,
                 QByteArray("route"));
        // Drops the scripted answers but leaves the routes, so GET falls through to the "*" route.
        api.clearAnswers();
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(api, QStringLiteral("/b"))),
                                    "the GET after clearing the answers")
                     .body,
                 QByteArray("route"));
    }

    void delayedAnswer()
    {
        _sim->api().answerOnce("GET", QStringLiteral("/slow"), sim::Response::text("late").after(300ms));
        QElapsedTimer clock;
        clock.start();
        const auto reply =
            testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/slow"))), "the delayed answer");
        QCOMPARE(reply.body, QByteArray("late"));
        // The bound lies 50 ms under the delay, to allow for a timer that fires slightly early.
        // There is no upper bound, because a busy machine may take longer.
        QVERIFY2(clock.elapsed() >= 250, "the answer came before its delay");
    }

    void stallPastTimeout()
    {
        _sim->api().answerOnce("GET", QStringLiteral("/stall"), sim::Response::stall());
        // The 300 ms are the client's own limit; the server never answers, so it is the client
        // that ends the wait.
        const auto stalled =
            testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/stall")), {}, 300ms),
                               "the stalled request's time-out");
        QVERIFY(stalled.error != QNetworkReply::NoError);
        // No status line arrived, hence 0. The request is in the log all the same, so logging does
        // not depend on an answer.
        QCOMPARE(stalled.status, 0);
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/stall")), 1);
        // The server goes on answering other connections.
        const auto next = testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/stall"))),
                                             "the request after the stall");
        // The stall was a one-shot and no route exists for the path, so the same URL now gives the
        // ordinary 404.
        QCOMPARE(next.status, 404);
    }

    void abruptClose()
    {
        // Sticky, because the HTTP client resends a request whose connection
        // dropped before any answer: a one-shot close is hidden by the resend.
        _sim->api().answerAlways("GET", QStringLiteral("/drop"), sim::Response::close());
        const auto reply = testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/drop"))),
                                              "the request on a closed connection");
        QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
        // At least one rather than exactly one, since a resend is logged as a further request.
        QVERIFY(_sim->log().count(sim::servers::api, QStringLiteral("/drop")) >= 1);
    }

    void rawHttp_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("expected");
        // Both requests go out in a single write. Only the second asks for the close, so only its
        // answer carries that header. HEAD announces the picture's 74 bytes but sends none, so the
        // expected text stops at the blank line.
        QTest::newRow("pipelined, answered in order")
            << QByteArray("GET /images/none.png HTTP/1.1\r\nHost: x\r\n\r\n"
                          "HEAD /images/sample.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArray(
                   "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n\r\n"
                   "not found"
                   "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 74\r\nConnection: close\r\n\r\n");
        // The chunks of 3 and 4 bytes join to the 7-byte body "abcdefg"; the extension after the
        // second size is ignored. The echo sets no content type, so the answer has no such header.
        QTest::newRow("chunked body")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                          "3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nabcdefg");
        // The request line lacks its HTTP version. After a request it cannot parse, the server
        // answers 400 and closes, without being asked to.
        QTest::newRow("broken request line")
            << QByteArray("GET /a\r\nHost: x\r\n\r\n")
            << QByteArray(
                   "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
                   "Connection: close\r\n\r\nBad Request");
        QTest::newRow("header without colon")
            << QByteArray("GET /a HTTP/1.1\r\nHost x\r\n\r\n")
            << QByteArray(
                   "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
                   "Connection: close\r\n\r\nBad Request");
        // HTTP/1.0 does not keep connections open by default, so the server closes without a
        // Connection header in the request; its answer still names HTTP/1.1.
        QTest::newRow("HTTP/1.0 closes after the answer")
            << QByteArray("GET /images/none.png HTTP/1.0\r\n\r\n")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
                          "Connection: close\r\n\r\nnot found");
    }
    void rawHttp()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, expected);
        _sim->uploads().route("POST", QStringLiteral("/echo"), [](const sim::Request &r) {
            sim::Response echo;
            echo.body = r.body;
            return echo;
        });
        // An exact match, header order included. In every row the last answer closes the
        // connection, so the exchange ends without using up its 3 s.
        QCOMPARE(rawExchange(_sim->uploads(), sent), expected);
    }

    void picturesFromTheUploadServer()
    {
        auto &uploads = _sim->uploads();
        const auto known = testsupport::await(request(*_nam, "GET", at(uploads, QStringLiteral("/images/sample.png"))),
                                              "the sample picture");
        QCOMPARE(known.status, 200);
        QCOMPARE(known.contentType, QByteArray("image/png"));
        QCOMPARE(known.body, sim::UploadImages::samplePng());
        // The comparison above would also hold for a wrong sample, as both sides come from the
        // simulator; the PNG signature checks the sample itself.
        QVERIFY(known.body.startsWith("\x89PNG\r\n\x1a\n"));

        // Changes the pictures while the server runs, and the next requests see it. The name holds
        // a slash, so a picture's name may span several path segments.
        _sim->state<sim::UploadImages>().pictures.insert(QStringLiteral("u/7.png"), "abc");
        _sim->state<sim::UploadImages>().pictures.remove(QStringLiteral("logo.png"));
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(uploads, QStringLiteral("/images/u/7.png"))),
                                    "the inserted picture")
                     .body,
                 QByteArray("abc"));
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(uploads, QStringLiteral("/images/logo.png"))),
                                    "the removed picture")
                     .status,
                 404);
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(uploads, QStringLiteral("/images/missing.png"))),
                                    "the missing picture")
                     .status,
                 404);
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(uploads, QStringLiteral("/images"))), "the picture folder")
                     .status,
                 404);
        QCOMPARE(_sim->log().count(sim::servers::uploads, QStringLiteral("/images/sample.png")), 1);
        // Five requests were made, but "/images" has no slash after it and does not match: sample,
        // u/7, logo and missing make 4.
        QCOMPARE(_sim->log().count(sim::servers::uploads, QStringLiteral("/images/*")), 4);
    }

    void serverOnItsOwnLoopbackAddress()
    {
        auto *rng = QRandomGenerator::global();
        const QHostAddress address(QStringLiteral("127.%1.%2.%3")
                                       .arg(rng->bounded(1, 255))
                                       .arg(rng->bounded(0, 255))
                                       .arg(rng->bounded(1, 255)));
        // The address text is also the server's name, the key for the log, removeServer() and
        // findServer() below.
        sim::HttpsServer *pbx = _sim->addServer(address.toString(), address);
        QVERIFY(pbx);
        pbx->route("GET", QStringLiteral("/join"), [](const sim::Request &) { return sim::Response::text("joined"); });
        const auto reply = testsupport::await(request(*_nam, "GET", at(*pbx, QStringLiteral("/join"))),
                                              "the GET on the PBX's own address");
        QCOMPARE(reply.error, QNetworkReply::NoError);
        QCOMPARE(reply.body, QByteArray("joined"));
        QCOMPARE(_sim->log().count(address.toString(), QStringLiteral("/join")), 1);
        _sim->removeServer(address.toString());
        QVERIFY(!_sim->findServer(address.toString()));
    }

    void upgradeIsHandedOver()
    {
        // Non-secure, because TLS already ended in the API server's socket. This server never
        // listens; it only does the WebSocket handshake on sockets handed to it and takes
        // ownership of them.
        QWebSocketServer sockets(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        _sim->api().setUpgradeHandler(
            [&sockets](QSslSocket *socket, const sim::Request &) { sockets.handleConnection(socket); });
        // Declared after the WebSocket server, so it is destroyed first; the server would
        // otherwise delete its child socket before this pointer does.
        std::unique_ptr<QWebSocket> serverSide;
        connect(&sockets, &QWebSocketServer::newConnection, this, [&] {
            serverSide.reset(sockets.nextPendingConnection());
            connect(
                serverSide.get(), &QWebSocket::textMessageReceived, serverSide.get(),
                [s = serverSide.get()](const QString &text) { s->sendTextMessage(QStringLiteral("echo ") + text); });
        });

        QWebSocket client;
        QSignalSpy received(&client, &QWebSocket::textMessageReceived);
        // Text can only be sent once the handshake is done, so the greeting waits for the
        // connected signal.
        connect(&client, &QWebSocket::connected, &client, [&client] { client.sendTextMessage(QStringLiteral("hi")); });
        client.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(_sim->api().port())));
        // Both ends live on this thread; the macro keeps the event loop turning until the echo is
        // back.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("echo hi"));
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/ws"), "GET"), 1);

        // Plain requests on the same server still get answers.
        QCOMPARE(testsupport::await(request(*_nam, "GET", at(_sim->api(), QStringLiteral("/x"))),
                                    "the plain request beside the WebSocket")
                     .status,
                 404);
        client.close();
    }

    void stateDir()
    {
        QTemporaryDir dir;
        QVERIFY(_sim->writeStateDir(dir.path()));
        QFile env(dir.filePath(QStringLiteral("env")));
        QVERIFY(env.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = env.readAll().split('\n');
        QStringList names;
        for (const QByteArray &line : lines) {
            // The file's final newline makes split() give an empty last element, which is no
            // setting.
            if (!line.isEmpty())
                names << QString::fromUtf8(line.left(line.indexOf('=')));
        }
        // Fixes the order as well as the names, which is what makes the indexes 1 and 5 below
        // point at the right lines.
        QCOMPARE(names,
                 (QStringList{"QUORVEL_API_URL", "QUORVEL_UPLOADS_URL", "QUORVEL_WEB_URL", "QUORVEL_GOOGLE_RELAY_URL",
                              "QUORVEL_APPLE_RELAY_URL", "QUORVEL_CA_FILE", "QUORVEL_APPLE_AUTH_URL"}));
        QCOMPARE(lines[1], "QUORVEL_UPLOADS_URL=" + _sim->uploads().url().toUtf8());
        QCOMPARE(lines[5], "QUORVEL_CA_FILE=" + dir.filePath(QStringLiteral("ca.pem")).toUtf8());
        QFile ca(dir.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        QCOMPARE(ca.readAll(), _sim->ca().caPem());
        // configureClient put the same settings into this process.
        QCOMPARE(qEnvironmentVariable("QUORVEL_APPLE_RELAY_URL"), _sim->appleRelay().url());
    }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// here, after the class.
QUORVEL_TEST_MAIN(TestSimServer)
#include "tst_sim_server.moc"
