#pragma once

#include "app/globals/coalescedBuild.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The about page: the product name with the running version, the update
// check against the web site, and the download, check and start of the
// newer version's installer.
class AboutPage final : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    // What the page holds; tests read it.
    [[nodiscard]] std::optional<QString> currentVersion() const { return _currentVersion; }
    [[nodiscard]] bool checking() const { return _checking; }
    [[nodiscard]] bool updateAvailable() const { return _updateAvailable; }
    [[nodiscard]] bool downloading() const { return _downloading; }
    [[nodiscard]] std::optional<double> progress() const { return _progress; }

    // What stands under the bar while downloading: the share done ("42%"),
    // or "Downloading..." when the length is not known.
    [[nodiscard]] static QString progressText(std::optional<double> progress);

    // The button actions, for the buttons and for tests.
    [[nodiscard]] QCoro::Task<void> checkForUpdates();
    [[nodiscard]] QCoro::Task<void> downloadAndInstall();

private:
    void _loadCurrentVersion();
    void _showDialog(const QString &title, const QString &text);
    void build();

    std::optional<QString> _currentVersion;
    bool _checking = false;
    bool _updateAvailable = false;
    bool _downloading = false;
    std::optional<double> _progress;
    std::optional<QString> _latestVersion;
    std::optional<QString> _releaseNotes;
    std::optional<QString> _downloadUrl;
    std::optional<QString> _expectedSha256;

    QLabel *_title = nullptr;
    QPushButton *_checkButton = nullptr;
    QProgressBar *_checkBusy = nullptr;
    QWidget *_update = nullptr;
    QLabel *_newVersion = nullptr;
    QLabel *_notes = nullptr;
    QProgressBar *_bar = nullptr;
    QLabel *_percent = nullptr;
    QPushButton *_installButton = nullptr;
    CoalescedBuild _rebuild;
};
