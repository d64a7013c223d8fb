#include "app/widgets/about/aboutPage.h"

#include "app/services/selfUpdate.h"
#include "app/ui/alertDialog.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/string_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "platform/installer/installer_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <cmath>

AboutPage::AboutPage(QWidget *parent) : QWidget(parent), _rebuild(this, [this] { build(); })
{
    setObjectName(QStringLiteral("AboutPage"));
    auto *column = new QVBoxLayout(this);
    column->addStretch();

    _title = makeAppText(tr("Loading..."), 24, 700, ZKPalette::darkText);
    _title->setObjectName(QStringLiteral("aboutTitle"));
    _title->setAlignment(Qt::AlignCenter);
    column->addWidget(_title);
    column->addSpacing(20);

    _checkButton = new QPushButton(tr("Check for Updates"), this);
    _checkButton->setObjectName(QStringLiteral("checkForUpdates"));
    connect(_checkButton, &QPushButton::clicked, this, [this] { detach(checkForUpdates(), QStringLiteral("about")); });
    column->addWidget(_checkButton, 0, Qt::AlignHCenter);
    _checkBusy = new QProgressBar(this);
    _checkBusy->setRange(0, 0);
    _checkBusy->setTextVisible(false);
    _checkBusy->setFixedWidth(160);
    _checkBusy->setObjectName(QStringLiteral("checkingForUpdates"));
    _checkBusy->setAccessibleName(tr("Checking for updates"));
    column->addWidget(_checkBusy, 0, Qt::AlignHCenter);

    _update = new QWidget(this);
    auto *update = new QVBoxLayout(_update);
    _newVersion = makeAppText(QString(), 16, 700, ZKPalette::darkText);
    _newVersion->setAlignment(Qt::AlignCenter);
    update->addWidget(_newVersion);
    // Release notes come from the web site: plain text only.
    _notes = makeAppText(QString(), 14, 400, ZKPalette::darkText);
    _notes->setAlignment(Qt::AlignCenter);
    _notes->setWordWrap(true);
    update->addWidget(_notes);
    _bar = new QProgressBar(_update);
    _bar->setTextVisible(false);
    _bar->setFixedWidth(320);
    update->addWidget(_bar, 0, Qt::AlignHCenter);
    _percent = makeAppText(QString(), 14, 400, ZKPalette::darkText);
    _percent->setObjectName(QStringLiteral("downloadProgress"));
    _percent->setAlignment(Qt::AlignCenter);
    update->addWidget(_percent);
    _installButton = new QPushButton(ZKStringExtension::withoutMnemonic(tr("Download & Install")), _update);
    _installButton->setObjectName(QStringLiteral("downloadAndInstall"));
    connect(_installButton, &QPushButton::clicked, this,
            [this] { detach(downloadAndInstall(), QStringLiteral("about")); });
    update->addWidget(_installButton, 0, Qt::AlignHCenter);
    column->addWidget(_update);
    column->addSpacing(20);

    auto *support = new QLabel(this);
    support->setTextFormat(Qt::RichText);
    support->setTextInteractionFlags(Qt::NoTextInteraction);
    support->setWordWrap(true);
    support->setAlignment(Qt::AlignCenter);
    support->setText(tr("For support or inquiries, please reach out to our team at ").toHtmlEscaped() +
                     QStringLiteral("<span style=\"color:%1\">%2</span>.")
                         .arg(ZKPalette::blue.name(), Endpoints::supportEmail().toHtmlEscaped()));
    column->addWidget(support);
    column->addStretch();

    _loadCurrentVersion();
    build();
}

void AboutPage::_loadCurrentVersion()
{
    // The program's version carries its build number after "+" (as a
    // package's version and build number); the page shows the version alone.
    const QString version = QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0);
    if (!version.isEmpty())
        _currentVersion = version;
}

void AboutPage::_showDialog(const QString &title, const QString &text)
{
    AlertDialog::open(this, title, text, {{tr("OK"), [](AlertDialog *dialog) { dialog->dismiss(); }}});
}

void AboutPage::build()
{
    _title->setText(_currentVersion ? QStringLiteral("Quorvel v") + *_currentVersion : tr("Loading..."));
    // The focus stays where the user is: on the busy bar that takes the
    // button's place while the check runs, and on the button after it.
    const bool buttonHadFocus = _checkButton->hasFocus();
    const bool busyHadFocus = _checkBusy->hasFocus();
    // What comes is shown first, so that the focus never passes elsewhere.
    QWidget *shown = _checking ? static_cast<QWidget *>(_checkBusy) : _checkButton;
    QWidget *hidden = _checking ? static_cast<QWidget *>(_checkButton) : _checkBusy;
    shown->setVisible(true);
    if (buttonHadFocus || busyHadFocus)
        shown->setFocus(Qt::OtherFocusReason);
    hidden->setVisible(false);
    _checkButton->setEnabled(_currentVersion.has_value());

    _update->setVisible(_updateAvailable);
    _newVersion->setText(tr("New version available: ") + _latestVersion.value_or(QString()));
    _notes->setText(_releaseNotes.value_or(QString()));
    _notes->setVisible(_releaseNotes.has_value());
    _bar->setVisible(_downloading);
    _percent->setVisible(_downloading);
    _installButton->setVisible(!_downloading);
    _percent->setText(progressText(_progress));
    if (_downloading) {
        if (_progress) {
            _bar->setRange(0, 1000);
            _bar->setValue(static_cast<int>(std::lround(std::clamp(*_progress, 0.0, 1.0) * 1000)));
        } else {
            _bar->setRange(0, 0); // moves without a value
        }
    }
}

QString AboutPage::progressText(std::optional<double> progress)
{
    if (!progress)
        return tr("Downloading...");
    return QString::number(std::lround(*progress * 100)) + QLatin1Char('%');
}

QCoro::Task<void> AboutPage::checkForUpdates()
{
    if (!_currentVersion || _checking)
        co_return;
    QPointer<AboutPage> self(this);
    const QString current = *_currentVersion;
    _checking = true;
    _updateAvailable = false;
    _rebuild.request();
    QString errorText;
    bool newer = false;
    try {
        const selfUpdate::UpdateInfo info = co_await selfUpdate::fetchUpdateInfo();
        if (!self)
            co_return;
        _latestVersion = info.latestVersion;
        _releaseNotes = info.releaseNotes;
        _downloadUrl = info.downloadUrl;
        _expectedSha256 = info.sha256;
        newer = selfUpdate::isNewer(info.latestVersion, current);
    } catch (const std::exception &e) {
        errorText = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _checking = false;
    // At once, so that the dialog below gives the focus back to the button.
    build();
    if (!errorText.isEmpty()) {
        print(QStringLiteral("Update check failed: ") + errorText);
        _showDialog(tr("Error"), errorText);
    } else if (newer) {
        _updateAvailable = true;
    } else {
        _showDialog(tr("Up to date"), tr("You have the latest version (") + current + QStringLiteral(")."));
    }
    _rebuild.request();
}

QCoro::Task<void> AboutPage::downloadAndInstall()
{
    if (!_downloadUrl || !_expectedSha256 || _downloading)
        co_return;
    QPointer<AboutPage> self(this);
    const QUrl url(*_downloadUrl);
    const QString expected = *_expectedSha256;
    _downloading = true;
    _progress = 0.0;
    _rebuild.request();
    QString installer;
    // The installer's folder goes when this ends, whichever way it ends.
    const auto removeInstaller = qScopeGuard([&installer] {
        if (!installer.isEmpty())
            QDir(QFileInfo(installer).absolutePath()).removeRecursively();
    });
    try {
        // Named first: g++ 12 destroys a temporary argument of co_await twice.
        selfUpdate::Progress progress = [self](qint64 received, qint64 length) {
            if (!self)
                return;
            self->_progress = length < 1 ? std::nullopt : std::optional<double>(double(received) / double(length));
            self->_rebuild.request();
        };
        const selfUpdate::DownloadedFile file = co_await selfUpdate::download(url, std::move(progress));
        installer = file.path;
        if (!self)
            co_return;
        if (!selfUpdate::digestMatches(file.sha256, expected)) {
            _downloading = false;
            _showDialog(tr("Error"), tr("Downloaded file is corrupted (checksum mismatch)."));
            _rebuild.request();
            co_return;
        }
        selfUpdate::makeRunnable(file);
        _downloading = false;
        _progress.reset();
        _showDialog(tr("Download complete"), tr("Preparing installer..."));
        _rebuild.request();
        platform::InstallerLauncher *launcher = platform::installerLauncher();
        if (!launcher)
            throw selfUpdate::UpdateError("No installer launcher on this platform");
        const int exitCode = co_await launcher->run(installer);
        print(QStringLiteral("Installer ended with exit code ") + QString::number(exitCode));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _downloading = false;
        _progress.reset();
        _showDialog(tr("Error"), QString::fromUtf8(e.what()));
        _rebuild.request();
    }
}
