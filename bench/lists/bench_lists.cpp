// bench_lists: how quickly the extension directory shows 2,000 extensions
// (--extensions N for another count) and how long the event loop stalls at
// most while 1,000 presence reports arrive, each beside a bare window of as
// many plain labels doing the same in this run; and how quickly the chat
// inbox shows 10,000 conversations (--inbox N) and the resident memory it
// adds, beside the directory shown in the same run. With --scale N the
// directory of N extensions (100,000 is the largest) beside that of 20,000:
// shown and the resident memory each adds.
// The app's console is on, as in the program (a line and a flush per
// presence report), written to a file (--console FILE, a temporary one by
// default) so that the terminal's speed is not measured. Prints its
// figures; never a pass/fail test.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/chat/qvChatInbox2Page.h"
#include "app/widgets/myPhone/extensionTileGrid.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_directory.h"
#include "sim/pbx/pbx_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Set once from the command line, before anything runs.
int kExtensions = 2000;
int kConversations = 10000;
constexpr int kUpdates = 1000;
constexpr int kRuns = 5;

// Spins the loop until the window has been painted once more.
void settle(QWidget *window)
{
    static_cast<void>(QTest::qWaitForWindowExposed(window));
    window->repaint();
    QCoreApplication::processEvents();
}

// The longest gap between two turns of the event loop while work() runs its
// course (it calls done() at its end), in milliseconds.
double longestStall(const std::function<void(std::function<void()> done)> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    bool finished = false;
    ticker.start();
    work([&finished] { finished = true; });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    return worst / 1e6;
}

// Delivers count updates, one per millisecond timer tick.
void everyTick(int count, std::function<void(int)> update, std::function<void()> done)
{
    auto *timer = new QTimer();
    timer->setInterval(1);
    auto *sent = new int(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        update((*sent)++);
        if (*sent == count) {
            timer->stop();
            timer->deleteLater();
            delete sent;
            QTimer::singleShot(20, done);
        }
    });
    timer->start();
}

// This process's resident memory.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

struct Figures {
    double showMs = 0;
    double stallMs = 0;
};

Figures bareWindow()
{
    Figures f;
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget();
    auto *grid = new QGridLayout(holder);
    std::vector<QLabel *> labels;
    for (int i = 0; i < kExtensions; ++i) {
        auto *label = new QLabel(QStringLiteral("User %1").arg(1000 + i), holder);
        grid->addWidget(label, i / 6, i % 6);
        labels.push_back(label);
    }
    scroll->setWidget(holder);
    column->addWidget(scroll);
    window.resize(900, 700);
    window.show();
    settle(&window);
    f.showMs = clock.nsecsElapsed() / 1e6;
    f.stallMs = longestStall([&](std::function<void()> done) {
        everyTick(
            kUpdates,
            [&](int i) {
                labels[std::size_t(i % kExtensions)]->setText(i % 2 ? QStringLiteral("away") : QStringLiteral("here"));
            },
            done);
    });
    return f;
}

struct Directory {
    std::unique_ptr<sim::Simulator> sim;
    sim::PbxServer *pbx = nullptr;
    QTemporaryDir state;
    platform::FakePreferences prefs;

    bool start()
    {
        sim = std::make_unique<sim::Simulator>();
        if (!sim->start() || !sim->configureClient(state.path()))
            return false;
        for (int attempt = 0; attempt < 20 && !pbx; ++attempt) {
            auto *random = QRandomGenerator::global();
            const QHostAddress address(QStringLiteral("127.%1.%2.%3")
                                           .arg(random->bounded(1, 255))
                                           .arg(random->bounded(0, 256))
                                           .arg(random->bounded(2, 255)));
            const auto port = quint16(random->bounded(20000, 60000));
            pbx = sim->state<sim::PbxServers>().add(*sim, address, port, QStringLiteral("bench-key-0123456789"),
                                                    QStringLiteral("bench-iv-9876543210"));
            if (pbx)
                qputenv("QUORVEL_PBX_PORT", QByteArray::number(port));
        }
        if (!pbx)
            return false;
        pbx->extensions = sim::pbx::sampleDirectory(kExtensions, 1000);
        Globals::prefs = &prefs;
        auto session = SessionModel::init();
        session->sessionId = QStringLiteral("bench-session");
        session->user.username = QStringLiteral("bench");
        Globals::session = session;
        auto join = std::make_shared<SipJoinModel>(pbx->host(), QStringLiteral("APPROVED"));
        join->kiv_key = pbx->kivKey;
        join->kiv_iv = pbx->kivIv;
        Globals::sip_joins.insert(pbx->host(), join);
        Globals::sipjoinSelected = join;
        return true;
    }

    // The inbox of kConversations shown: the time to its first cards on
    // screen (the load over TLS included) and the resident memory it adds.
    struct Inbox {
        double showMs = 0;
        double addedMiB = 0;
    };
    Inbox inbox()
    {
        pbx->inbox.clear();
        for (int i = 0; i < kConversations; ++i) {
            const std::string peer = "peer" + std::to_string(i);
            pbx->inbox.push_back({{"id", "bench"},
                                  {"created", "2026-12-16T10:00:00"},
                                  {"from", peer},
                                  {"fromname", peer + " N"},
                                  {"to", "bench"},
                                  {"toname", "bench N"},
                                  {"message", "The message of conversation " + std::to_string(i)}});
        }
        Inbox f;
        const double before = residentMiB();
        QElapsedTimer clock;
        clock.start();
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *page = new QvChatInbox2Page();
        auto *navigator = new ZKNavigator(page, &window);
        column->addWidget(navigator);
        NavigationService::instance().bind(navigator);
        window.resize(1280, 720);
        window.show();
        while ((page->isBusy() || page->rowCards().isEmpty()) && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(&window);
        f.showMs = clock.nsecsElapsed() / 1e6;
        f.addedMiB = residentMiB() - before;
        pbx->inbox.clear();
        return f;
    }

    Figures run()
    {
        Figures f;
        Globals::more_extensions.items.clear();
        QElapsedTimer clock;
        clock.start();
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *page = new ExtensionsGridView();
        auto *navigator = new ZKNavigator(page, &window);
        column->addWidget(navigator);
        NavigationService::instance().bind(navigator);
        window.resize(900, 700);
        window.show();
        while (page->grid()->directoryItems().size() < std::size_t(kExtensions) && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(&window);
        f.showMs = clock.nsecsElapsed() / 1e6;
        // The visible tiles' pictures are probed 500 ms after they show; the
        // simulator answering them runs in this process, so let that pass.
        QTest::qWait(1500);
        f.stallMs = longestStall([&](std::function<void()> done) {
            everyTick(
                kUpdates,
                [&](int i) {
                    const QString number = QString::number(1000 + (i * 7) % kExtensions);
                    const Json frame = sim::pbx::setPresence(
                        *pbx, number, i % 2 ? QStringLiteral("Unavailable") : QStringLiteral("Reachable"));
                    // What the app WebSocket does with a CONTACT_STATUS frame.
                    Globals::more_extensions.updateStatus(frame["data"]);
                    Globals::app().mainStreamController.post(busMessage(BusAction::contact_status));
                },
                done);
        });
        return f;
    }
};

// The tiles alone: the records already in memory put on screen.
double tilesAlone()
{
    std::vector<ExtensionModel> records;
    for (const Json &e : sim::pbx::sampleDirectory(kExtensions, 1000))
        records.push_back(ExtensionModel::fromJson(e));
    QElapsedTimer clock;
    clock.start();
    QScrollArea window;
    window.setWidgetResizable(true);
    auto *grid = new ExtensionTileGrid([](const ExtensionModel &e) { return e.number; }, nullptr);
    grid->setSections({}, records);
    window.setWidget(grid);
    window.resize(900, 700);
    window.show();
    settle(&window);
    return clock.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype consoleArg = args.indexOf(QStringLiteral("--console"));
    const qsizetype extensionsArg = args.indexOf(QStringLiteral("--extensions"));
    const qsizetype inboxArg = args.indexOf(QStringLiteral("--inbox"));
    const qsizetype scaleArg = args.indexOf(QStringLiteral("--scale"));
    int scale = 0;
    if (scaleArg > 0 && scaleArg + 1 < args.size())
        scale = args[scaleArg + 1].toInt();
    if (inboxArg > 0 && inboxArg + 1 < args.size()) {
        bool ok = false;
        kConversations = args[inboxArg + 1].toInt(&ok);
        if (!ok || kConversations < 1) {
            std::fprintf(stderr, "bench_lists: --inbox takes a positive count\n");
            return 1;
        }
    }
    if (extensionsArg > 0 && extensionsArg + 1 < args.size()) {
        bool ok = false;
        kExtensions = args[extensionsArg + 1].toInt(&ok);
        if (!ok || kExtensions < 1) {
            std::fprintf(stderr, "bench_lists: --extensions takes a positive count\n");
            return 1;
        }
    }
    const QString consolePath = consoleArg > 0 && consoleArg + 1 < args.size()
                                    ? args[consoleArg + 1]
                                    : QDir::temp().absoluteFilePath(QStringLiteral("bench_lists-console.txt"));
    // The figures keep the terminal; the app's console (standard output, as
    // in the program) goes to the file.
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen(consolePath.toLocal8Bit().constData(), "w", stdout)) {
        std::fprintf(stderr, "bench_lists: cannot write the console to %s\n", qPrintable(consolePath));
        return 1;
    }

    Directory directory;
    if (!directory.start()) {
        std::fprintf(stderr, "bench_lists: the simulator could not start\n");
        return 1;
    }
    if (scale > 0) {
        // The large directory against the directory of 20,000: a bare window
        // of that many labels is no reference here (Qt's grid layout of them
        // grows faster than the count).
        struct Row {
            int count;
            double showMs;
            double addedMiB;
        };
        std::vector<Row> rows;
        for (const int count : {20000, scale}) {
            kExtensions = count;
            directory.pbx->extensions = sim::pbx::sampleDirectory(count, 1000);
            const double before = residentMiB();
            const Figures f = directory.run();
            rows.push_back({count, f.showMs, residentMiB() - before});
        }
        directory.pbx->extensions.clear();
        const Row &small = rows[0], &large = rows[1];
        const double linear = double(large.count) / small.count;
        std::fprintf(out,
                     "bench_lists: directory of %d shown in %.1f ms (load over TLS included), +%.1f MiB resident; "
                     "20,000: %.1f ms, +%.1f MiB; ratio %.2f and %.2f where linear is %.2f (aim: at most 5 s, "
                     "at most 120 MiB)\n",
                     large.count, large.showMs, large.addedMiB, small.showMs, small.addedMiB,
                     large.showMs / small.showMs, small.addedMiB > 0 ? large.addedMiB / small.addedMiB : -1.0, linear);
        std::fclose(out);
        return 0;
    }
    std::vector<double> bareShow, bareStall, dirShow, dirStall, tiles;
    for (int run = 0; run < kRuns; ++run) {
        const Figures bare = bareWindow();
        bareShow.push_back(bare.showMs);
        bareStall.push_back(bare.stallMs);
        const Figures dir = directory.run();
        dirShow.push_back(dir.showMs);
        dirStall.push_back(dir.stallMs);
        tiles.push_back(tilesAlone());
    }
    // Once, last: what it adds stays in the allocator's hands.
    const Directory::Inbox inbox = directory.inbox();
    const double reference = median(dirShow);
    std::fprintf(out, "bench_lists: %d extensions, %d presence updates, median of %d runs\n", kExtensions, kUpdates,
                 kRuns);
    std::fprintf(out, "  bare window of %d labels: shown in %.1f ms, longest stall %.2f ms\n", kExtensions,
                 median(bareShow), median(bareStall));
    std::fprintf(out, "  extension directory:      shown in %.1f ms (load over TLS included), longest stall %.2f ms\n",
                 median(dirShow), median(dirStall));
    std::fprintf(out, "  the tiles alone:          shown in %.1f ms (records already in memory)\n", median(tiles));
    std::fprintf(out, "  ratio directory/bare:     show %.2f, stall %.2f\n", median(dirShow) / median(bareShow),
                 median(dirStall) / median(bareStall));
    std::fprintf(out,
                 "  chat inbox of %d conversations: shown in %.1f ms (load over TLS included), +%.1f MiB resident; "
                 "the directory of %d above %.1f ms, ratio %.2f (aim: at most 1 s, at most 30 MiB)\n",
                 kConversations, inbox.showMs, inbox.addedMiB, kExtensions, reference, inbox.showMs / reference);
    std::fflush(stdout);
    std::fprintf(out, "  console lines written to %s: %lld bytes\n", qPrintable(consolePath),
                 static_cast<long long>(QFileInfo(consolePath).size()));
    std::fclose(out);
    return 0;
}
