#include "app/widgets/uploads/myDriveFilePicker.h"

#include "app/services/myDrive.h"
#include "app/ui/alertDialog.h"
#include "app/ui/components/backButton.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/pageResult.h"
#include "app/widgets/players/simpleRecorder.h"
#include "app/widgets/uploads/myImagePickerPage.h"
#include "app/widgets/uploads/storedPicture.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/helper/accessible_names.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"
#include "platform/window/window_manager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr char32_t removeGlyph = 0xe15b;
constexpr int searchFieldFrom = 10; // more files than this show the search field
constexpr int loadMoreDistance = 100;
constexpr int thumbnailSide = 150;

// A card that hands its file back on a tap.
class FileCard final : public QWidget {
public:
    FileCard(QString words, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _words(std::move(words)), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

    void tap() { _onTap(); }
    [[nodiscard]] QCheckBox *tick() const { return findChild<QCheckBox *>(QStringLiteral("select")); }
    [[nodiscard]] QString words() const
    {
        const QCheckBox *t = tick();
        return t && t->isChecked() ? _words + QStringLiteral(", ") + QObject::tr("selected") : _words;
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    QString _words;
    std::function<void()> _onTap;
};

// The cards as one stop of the Tab chain, as the directory's tiles are: the
// arrows move a current card (the focus look goes round it), Enter or
// Return opens it and Space ticks it.
class FileCardList final : public QWidget {
public:
    FileCardList(QScrollArea *scroll, QWidget *parent) : QWidget(parent), _scroll(scroll)
    {
        setObjectName(QStringLiteral("driveFiles"));
        // Reached by Tab only: a click opens a card and leaves the focus be.
        setFocusPolicy(Qt::TabFocus);
        ZKAccessible::setRole(this, QAccessible::List);
        setAccessibleName(tr("Files"));
    }

    [[nodiscard]] QList<FileCard *> cards() const
    {
        QList<FileCard *> out;
        for (int i = 0; layout() && i < layout()->count(); ++i) {
            if (auto *card = dynamic_cast<FileCard *>(layout()->itemAt(i)->widget()))
                out << card;
        }
        return out;
    }
    [[nodiscard]] FileCard *current() const
    {
        const QList<FileCard *> all = cards();
        return _current >= 0 && _current < all.size() ? all[_current] : nullptr;
    }

    // After the cards changed: the current card stays in the list.
    void follow()
    {
        const qsizetype count = cards().size();
        setCurrent(count == 0 ? -1 : std::min<int>(_current, int(count) - 1));
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        if (_current < 0 && !cards().isEmpty())
            setCurrent(0);
        QWidget::focusInEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int count = int(cards().size());
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (count == 0 || !plain) {
            QWidget::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            setCurrent(std::max(0, _current - 1));
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            setCurrent(std::min(count - 1, _current + 1));
            return;
        case Qt::Key_Home:
            setCurrent(0);
            return;
        case Qt::Key_End:
            setCurrent(count - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (FileCard *card = current(); card && !event->isAutoRepeat())
                card->tap();
            return;
        case Qt::Key_Space:
            if (FileCard *card = current(); card && card->tick() && !event->isAutoRepeat()) {
                card->tick()->toggle();
                setCurrent(_current);
            }
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // The ring follows the current card as the layout moves it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == current() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            placeRing();
        return QWidget::eventFilter(watched, event);
    }

private:
    void setCurrent(int index)
    {
        _current = index;
        FileCard *card = current();
        if (card)
            card->installEventFilter(this);
        placeRing();
        setAccessibleName(card ? card->words() : tr("Files"));
        if (card)
            _scroll->ensureWidgetVisible(card, 0, 8);
    }

    void placeRing()
    {
        FileCard *card = current();
        setProperty("zkFocusRect", card ? QVariant(QRectF(card->geometry()).adjusted(-4, -4, 4, 4)) : QVariant());
        setProperty("zkFocusRadius", 8.0);
        for (QWidget *ring : findChildren<QWidget *>(QStringLiteral("ZKFocusRing"), Qt::FindDirectChildrenOnly))
            ring->update();
    }

    QScrollArea *_scroll;
    int _current = -1;
};

QString thumbnailAddress(const FileModel &file)
{
    if (file.content_type == QLatin1String("video") || file.content_type == QLatin1String("audio"))
        return file.url + QStringLiteral(".png");
    return file.url;
}

} // namespace

MyDriveFilePicker::MyDriveFilePicker(DirectoryModel dir, QWidget *parent, Seams seams)
    : QWidget(parent), _dir(std::move(dir)), _seams(std::move(seams)), _rebuild(this, [this] { build(); })
{
    setObjectName(QStringLiteral("MyDriveFilePicker"));
    setAutoFillBackground(true);
    if (!_seams.pickPicture) {
        _seams.pickPicture = [](QWidget *) {
            return pageResult::open(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        };
    }
    if (!_seams.record)
        _seams.record = [](QWidget *) { return pageResult::open(new SimpleRecorder()); };

    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(backButton(this, this));
    auto *title = new QLabel(tr("Images"), this);
    title->setObjectName(QStringLiteral("driveTitle"));
    bar->addWidget(title, 1);
    column->addLayout(bar);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("driveSearch"));
    _search->setPlaceholderText(tr("Search"));
    _search->setFrame(false);
    connect(_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { detach(_loadMore(text, 0), QStringLiteral("drive")); });
    column->addWidget(_search);
    _empty = new ZKEmptyLine(QString(), this);
    _empty->hide();
    column->addWidget(_empty);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _list = new FileCardList(_scroll, _scroll);
    _cards = new QVBoxLayout(_list);
    _cards->addStretch();
    _scroll->setWidget(_list);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar *bar = _scroll->verticalScrollBar();
        if (!_busy && bar->maximum() - value <= loadMoreDistance)
            detach(_loadMore(_q, qint64(_files.size())), QStringLiteral("drive"));
    });
    column->addWidget(_scroll, 1);

    auto *buttons = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setSpacing(16);
    _add = new FloatingButton(PhoneGlyph::add, tr("Add"), [this] {
        QTimer::singleShot(0, this, [this] { detach(_showMyDriveUpload(), QStringLiteral("drive")); });
    });
    _add->setObjectName(QStringLiteral("add"));
    buttonColumn->addWidget(_add);
    _remove = new FloatingButton(removeGlyph, tr("Remove"), [this] { _showConfirmDeleteSelected(); });
    buttonColumn->addWidget(_remove);
    column->addWidget(buttons, 0, Qt::AlignRight);

    if (platform::AppLifecycle *lifecycle = platform::appLifecycle()) {
        connect(lifecycle, &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycleState state) {
            if (state != platform::AppLifecycleState::resumed)
                return;
            print(QStringLiteral("MyDriveFilePicker: ") + platform::lifecycleName(state));
            detach(_loadMore(QString(), 0), QStringLiteral("drive"));
        });
    }
    build();
    detach(_initPage(), QStringLiteral("drive"));
}

QCoro::Task<void> MyDriveFilePicker::_initPage()
{
    QPointer<MyDriveFilePicker> self(this);
    _busy = true;
    co_await nextTurn();
    if (!self)
        co_return;
    try {
        const MyDriveFilePickerSettings settings = co_await myDrive::initFilePicker(_dir);
        if (!self)
            co_return;
        if (settings.loaded) {
            _settings = settings;
            co_await _loadMore(QString(), 0);
        } else {
            _busy = false;
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("1068: ") + QString::fromUtf8(e.what()));
        if (self)
            _busy = false;
    }
    if (self)
        _rebuild.request();
}

QCoro::Task<void> MyDriveFilePicker::_loadMore(QString q, qint64 skip)
{
    QPointer<MyDriveFilePicker> self(this);
    _q = q;
    _busy = true;
    co_await nextTurn();
    if (!self)
        co_return;
    const std::optional<myDrive::FolderPage> page = co_await myDrive::moreFolderFiles(_dir, q, skip);
    if (!self)
        co_return;
    if (page) {
        if (skip == 0)
            _files.clear();
        for (const FileModel &f : page->files)
            _files.push_back(f);
        if (page->size)
            _dir.size = *page->size;
        if (page->count)
            _dir.count = *page->count;
    }
    _busy = false;
    _rebuild.request();
}

QCoro::Task<void> MyDriveFilePicker::_showMyDriveUpload()
{
    QPointer<MyDriveFilePicker> self(this);
    std::optional<QString> path;
    if (_dir.content_type == QLatin1String("image") || _dir.content_type == QLatin1String("video")) {
        path = co_await _seams.pickPicture(this);
    } else if (_dir.content_type == QLatin1String("audio")) {
        path = co_await _seams.record(this);
        if (path && (path->isEmpty() || path->startsWith(QLatin1String("http"))))
            path.reset();
    } else {
        print(notSupported);
        co_return;
    }
    if (!self || !path || path->isEmpty())
        co_return;
    co_await _uploadAndReload(*path);
}

QCoro::Task<void> MyDriveFilePicker::_uploadAndReload(QString path)
{
    QPointer<MyDriveFilePicker> self(this);
    // Until the list shows the new file, "Add" waits with it.
    ZKBusyScope busy(_add);
    const Json result = co_await myDrive::uploadFile(path, _settings);
    print(QStringLiteral("Upload: ") + QString::fromStdString(result.dump()));
    if (self)
        co_await _loadMore(QString(), 0);
}

void MyDriveFilePicker::toggleSelected(const QString &id)
{
    if (_selection.contains(id))
        _selection.removeAll(id);
    else
        _selection.append(id);
    _rebuild.request();
}

void MyDriveFilePicker::_showConfirmDeleteSelected()
{
    QPointer<MyDriveFilePicker> self(this);
    AlertDialog::open(this, tr("Confirm"), tr("Remove selected file(s)?"),
                      {{tr("OK"),
                        [self](AlertDialog *d) {
                            d->dismiss();
                            if (self)
                                detach(self->_handle_delete_files(), QStringLiteral("drive"));
                        }},
                       {tr("Cancel"), [](AlertDialog *d) { d->dismiss(); }}});
}

QCoro::Task<void> MyDriveFilePicker::_handle_delete_files()
{
    if (_selection.isEmpty())
        co_return;
    QPointer<MyDriveFilePicker> self(this);
    const std::optional<std::vector<FileModel>> left = co_await myDrive::deleteFiles(_dir, _selection);
    if (!self || !left)
        co_return;
    _q.clear();
    _files = *left;
    // The removed files' ticks go with them.
    _selection.clear();
    _rebuild.request();
}

QString MyDriveFilePicker::resultOf(const FileModel &file)
{
    Json j = Json::object();
    j["id"] = ss(file.id);
    j["name"] = ss(file.name);
    j["url"] = ss(file.url);
    j["content_type"] = ss(file.content_type);
    j["size"] = file.size;
    return QString::fromUtf8(dumpJson(j));
}

QWidget *MyDriveFilePicker::card(const FileModel &file)
{
    QPointer<MyDriveFilePicker> self(this);
    auto *box = new FileCard(
        file.name,
        [self, file] {
            if (self)
                pageResult::close(self, resultOf(file));
        },
        _list);
    box->setObjectName(QStringLiteral("fileCard"));
    auto *row = new QHBoxLayout(box);
    auto *texts = new QVBoxLayout();
    if (!file.url.isEmpty()) {
        auto *thumb = new QLabel(box);
        thumb->setObjectName(QStringLiteral("thumbnail"));
        thumb->setFixedSize(thumbnailSide, thumbnailSide);
        thumb->setStyleSheet(QStringLiteral("background: #9e9e9e"));
        thumb->setAlignment(Qt::AlignCenter);
        texts->addWidget(thumb);
        showStoredPicture(thumb, thumbnailAddress(file), QStringLiteral("drive"), thumbnailSide);
    }
    auto *name = new QLabel(file.name + QLatin1Char('\n') + QString::number(file.size), box);
    name->setTextFormat(Qt::PlainText);
    QFont font = name->font();
    font.setPointSize(18);
    name->setFont(font);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    auto *tick = new QCheckBox(box);
    tick->setObjectName(QStringLiteral("select"));
    tick->setToolTip(tr("Select"));
    // Ticked by Space on the list, which is the files' one Tab stop.
    tick->setFocusPolicy(Qt::NoFocus);
    tick->setChecked(_selection.contains(file.id));
    connect(tick, &QCheckBox::toggled, this, [this, id = file.id] { toggleSelected(id); });
    row->addWidget(tick, 0, Qt::AlignTop);
    return box;
}

void MyDriveFilePicker::build()
{
    _search->setVisible(_dir.count > searchFieldFrom);
    _remove->setVisible(!_selection.isEmpty());
    _empty->setText(_q.trimmed().isEmpty() ? tr("No files") : tr("No results"));
    _empty->setVisible(!_busy && _files.empty());
    // The cards leave the list but stay; a file listed before keeps its card
    // (and the picture it fetched), only its tick follows the selection.
    while (_cards->count() > 1)
        delete _cards->takeAt(0);
    QHash<QString, QPointer<QWidget>> shown;
    QHash<QString, int> seen;
    int at = 0;
    for (const FileModel &f : _files) {
        const QString text = resultOf(f);
        const QString key = text + QLatin1Char('#') + QString::number(seen[text]++);
        QWidget *box = _cardOf.value(key);
        if (box) {
            if (auto *tick = box->findChild<QCheckBox *>(QStringLiteral("select"))) {
                const QSignalBlocker quiet(tick);
                tick->setChecked(_selection.contains(f.id));
            }
        } else {
            box = card(f);
        }
        _cards->insertWidget(at++, box);
        shown.insert(key, box);
    }
    for (auto it = _cardOf.cbegin(); it != _cardOf.cend(); ++it) {
        if (it.value() && !shown.contains(it.key()))
            it.value()->deleteLater();
    }
    _cardOf = std::move(shown);
    static_cast<FileCardList *>(_list)->follow();
}
