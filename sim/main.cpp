// quorvel-sim: the local service simulator as a program. Scripts and tests
// start it with --state-dir DIR, wait for DIR/env, read the client's settings
// from it, and stop it with SIGTERM.
#include "base/console.h"
#include "base/quit_on_signals.h"
#include "sim/core/simulator.h"
#include "sim/pbx/demo_pbx.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

// Runs the simulator until the event loop is told to quit: the options are checked, signals are
// watched, the servers start, the demo is added if asked for, and then the state folder is
// written. That write follows the other steps because whoever waits for DIR/env takes it as the
// sign that they are done. A missing --state-dir returns 2 and a failed set-up step 1; otherwise
// the event loop's own code is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local service simulator of Quorvel."));
    parser.addHelpOption();
    const QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                      QStringLiteral("Folder for ca.pem and env (the client's settings)."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print every request line."));
    const QCommandLineOption demoPbx(
        QStringLiteral("demo-pbx"),
        QStringLiteral("Serve the demo user's PBX on QUORVEL_DEMO_ADDRESS (127.0.0.2) and write "
                       "the config of its Kamailio to DIR/kamailio/."));
    parser.addOption(stateDir);
    parser.addOption(verbose);
    parser.addOption(demoPbx);
    // Ends the process itself on --help or an unknown option, so the checks below see only a
    // command line that parsed.
    parser.process(app);
    if (!parser.isSet(stateDir)) {
        print(QStringLiteral("quorvel-sim: --state-dir DIR is required"));
        return 2;
    }
    if (!quitOnSignals(app)) {
        print(QStringLiteral("quorvel-sim: cannot watch for SIGTERM"));
        return 1;
    }

    sim::Simulator simulator;
    if (!simulator.start()) {
        print(QStringLiteral("quorvel-sim: a server could not listen"));
        return 1;
    }
    if (parser.isSet(verbose)) {
        // The path only: query strings and bodies may carry session ids.
        QObject::connect(&simulator.log(), &sim::RequestLog::appended, &app, [](const sim::Request &r) {
            print(QStringLiteral("quorvel-sim: ") + r.server + QLatin1Char(' ') + QString::fromLatin1(r.method) +
                  QLatin1Char(' ') + r.path);
        });
    }
    // Made absolute so that the ca.pem path printed below holds whatever folder its reader works
    // in.
    const QString dir = QDir(parser.value(stateDir)).absolutePath();
    QString error;
    // Must come before writeStateDir: it adds QUORVEL_PBX_PORT to the client's settings, which
    // would otherwise be missing when they are written. Without --demo-pbx the && skips the call.
    if (parser.isSet(demoPbx) && !sim::DemoPbx::install(simulator, dir, &error)) {
        print(QStringLiteral("quorvel-sim: ") + error);
        return 1;
    }
    if (!simulator.writeStateDir(dir)) {
        print(QStringLiteral("quorvel-sim: cannot write ") + dir);
        return 1;
    }
    for (const auto &[name, value] : simulator.environment(dir + QStringLiteral("/ca.pem")))
        print(QStringLiteral("quorvel-sim: ") + name + QLatin1Char('=') + value);

    const int rc = app.exec();
    simulator.stop();
    print(QStringLiteral("quorvel-sim: stopped"));
    return rc;
}
