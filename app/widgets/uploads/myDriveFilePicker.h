#pragma once

#include "app/globals/coalescedBuild.h"
#include "app/models/directoryModel.h"
#include "app/models/fileModel.h"
#include "app/models/myDriveFilePickerSettings.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class FloatingButton;
class ZKEmptyLine;

// A full page listing the files of one drive folder: a tap on a file closes
// the page and hands the file (as its JSON text) to the opener; "Add"
// uploads a new one; files ticked on their cards are removed with "Remove".
class MyDriveFilePicker final : public QWidget {
    Q_OBJECT
public:
    // The pages it opens to add a file; tests replace them.
    struct Seams {
        // The picture picker's file path, none when left without one.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *opener)> pickPicture;
        // The recorder's result, none or "" when nothing was recorded.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *opener)> record;
    };

    explicit MyDriveFilePicker(DirectoryModel dir, QWidget *parent = nullptr, Seams seams = {});

    [[nodiscard]] const std::vector<FileModel> &files() const { return _files; }
    [[nodiscard]] const DirectoryModel &dir() const { return _dir; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QStringList selection() const { return _selection; }
    [[nodiscard]] const MyDriveFilePickerSettings &settings() const { return _settings; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    // The line that says the folder (or the search in it) holds no file.
    [[nodiscard]] ZKEmptyLine *emptyLine() const { return _empty; }
    [[nodiscard]] FloatingButton *addButton() const { return _add; }

    // The page's actions, for its controls and for tests.
    [[nodiscard]] QCoro::Task<void> _loadMore(QString q, qint64 skip);
    [[nodiscard]] QCoro::Task<void> _showMyDriveUpload();
    [[nodiscard]] QCoro::Task<void> _handle_delete_files();
    void toggleSelected(const QString &id);
    // The file's JSON text, as the page hands it back.
    [[nodiscard]] static QString resultOf(const FileModel &file);

    static inline const QString notSupported = QStringLiteral("Not supported.");

private:
    QCoro::Task<void> _initPage();
    QCoro::Task<void> _uploadAndReload(QString path);
    void _showConfirmDeleteSelected();
    void build();
    QWidget *card(const FileModel &file);

    DirectoryModel _dir;
    Seams _seams;
    std::vector<FileModel> _files;
    bool _busy = true;
    QString _q;
    QStringList _selection;
    MyDriveFilePickerSettings _settings = MyDriveFilePickerSettings::empty();
    QLineEdit *_search = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_cards = nullptr;
    ZKEmptyLine *_empty = nullptr;
    // The cards shown, by the file they show (its JSON text, and its place
    // among equal ones): a rebuild keeps a file's card and its picture.
    QHash<QString, QPointer<QWidget>> _cardOf;
    FloatingButton *_add = nullptr;
    FloatingButton *_remove = nullptr;
    CoalescedBuild _rebuild;
};
