/*
 * Builds a page around one replaceable preview. A button starts a detached coroutine that waits
 * for the platform's picker, stores what came back in the page's members and calls build(), which
 * chooses the preview from those members. Pictures come through _pickImage(), while _playVideo()
 * serves both a picked video and the existing one. confirm() hands the first stored path to the
 * opener. The page can be deleted while a coroutine waits, so each holds a QPointer to it and
 * tests that before it touches a member again.
 */
#include "app/widgets/uploads/myImagePickerPage.h"

#include "app/ui/alertDialog.h"
#include "app/ui/components/backButton.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/pageResult.h"
#include "app/widgets/uploads/storedPicture.h"
#include "base/async.h"
#include "base/console.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t photoGlyph = 0xe410;
constexpr char32_t cameraGlyph = 0xe412;
constexpr char32_t videoLibraryGlyph = 0xe04a;
constexpr char32_t videocamGlyph = 0xe04b;
// Picture mode treats a shorter address as no picture: one of 15 characters leads to the "not yet
// picked" text, one of 16 is fetched. Video mode tests only for an empty address.
constexpr qsizetype existingAddressMin = 16;

// Plain text keeps markup in a title or an error message from being interpreted: "<b>" appears as
// those three characters.
QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The controller is borrowed, not owned: the page keeps it. Each updated signal schedules a
// repaint; qOverload<>() picks the update() without arguments.
AspectRatioVideo::AspectRatioVideo(platform::VideoController *controller, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AspectRatioVideo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->createView(this));
    connect(controller, &platform::VideoController::updated, this, qOverload<>(&QWidget::update));
}

// The mode is fixed here for the page's life, and with it the pair of buttons. build() comes last
// because it puts the first preview into _previewArea, which must exist by then.
MyImagePickerPage::MyImagePickerPage(QString title, bool isVideo, QString existingUrl, QWidget *parent)
    : QWidget(parent), _isVideo(isVideo), _existingUrl(std::move(existingUrl))
{
    setObjectName(QStringLiteral("MyImagePickerPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 8, 20, 8);
    barRow->addWidget(backButton(this, bar));
    auto *heading = centredText(title, bar);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    barRow->addWidget(heading, 1);
    auto *check = new QToolButton(bar);
    check->setObjectName(QStringLiteral("confirm"));
    check->setText(QStringLiteral("✓"));
    check->setFixedSize(26, 26);
    connect(check, &QToolButton::clicked, this, &MyImagePickerPage::confirm);
    barRow->addWidget(check);
    column->addWidget(bar);

    auto *body = new QWidget(this);
    _previewArea = new QVBoxLayout(body);
    column->addWidget(body, 1);

    auto *buttons = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setSpacing(16);
    if (_isVideo) {
        buttonColumn->addWidget(new FloatingButton(videoLibraryGlyph, tr("Pick Video from gallery"), [this] {
            detach(pickVideo(platform::MediaPicker::Source::gallery), QStringLiteral("picker"));
        }));
        buttonColumn->addWidget(new FloatingButton(videocamGlyph, tr("Take a Video"), [this] {
            detach(pickVideo(platform::MediaPicker::Source::camera), QStringLiteral("picker"));
        }));
    } else {
        buttonColumn->addWidget(new FloatingButton(photoGlyph, tr("Pick Image from gallery"),
                                                   [this] { detach(pickFromGallery(), QStringLiteral("picker")); }));
        buttonColumn->addWidget(
            new FloatingButton(cameraGlyph, tr("Take a Photo"), [this] { _displayPickImageDialog(); }));
    }
    column->addWidget(buttons, 0, Qt::AlignRight | Qt::AlignBottom);
    build();
}

MyImagePickerPage::~MyImagePickerPage()
{
    _disposeVideoController();
}

// A pick that returned no file clears an earlier choice as well, so confirm() then does nothing
// until something is picked again.
void MyImagePickerPage::_imageFile(const std::optional<QString> &file)
{
    _imageFileList = file ? std::optional<QStringList>(QStringList{*file}) : std::nullopt;
}

QCoro::Task<void> MyImagePickerPage::pickFromGallery()
{
    return _pickImage(platform::MediaPicker::Source::gallery, {});
}

// The fields start with the texts of the last accepted "PICK", which pickWithCamera() stores in
// the page.
void MyImagePickerPage::_displayPickImageDialog()
{
    auto *form = new QWidget();
    auto *fields = new QFormLayout(form);
    auto field = [form, fields](const QString &hint, const QString &text) {
        auto *edit = new QLineEdit(text, form);
        edit->setPlaceholderText(hint);
        fields->addRow(edit);
        return edit;
    };
    QLineEdit *width = field(tr("Enter maxWidth if desired"), _maxWidth);
    QLineEdit *height = field(tr("Enter maxHeight if desired"), _maxHeight);
    QLineEdit *quality = field(tr("Enter quality if desired"), _quality);
    QPointer<MyImagePickerPage> self(this);
    AlertDialog::open(this, tr("Add optional parameters"), form,
                      {{tr("CANCEL"), [](AlertDialog *d) { d->dismiss(); }},
                       {tr("PICK"),
                        [self, width, height, quality](AlertDialog *d) {
                            // The dialog closes only when every filled field could be read, so a
                            // mistyped number can be corrected in place. The QPointer covers a
                            // page that is gone before the button is pressed.
                            if (self && self->pickWithCamera(width->text(), height->text(), quality->text()))
                                d->dismiss();
                        },
                        true}});
}

bool MyImagePickerPage::pickWithCamera(const QString &maxWidth, const QString &maxHeight, const QString &quality)
{
    platform::MediaPicker::ImageOptions options;
    // Each later field is read only while ok still holds, because a successful conversion would
    // set it back to true. With width "abc" and quality "80", the width fails, the quality is
    // skipped and the result is false. A blank field leaves its option at the default; quality
    // must be a whole number, so "80.5" is refused.
    bool ok = true;
    if (!maxWidth.trimmed().isEmpty())
        options.maxWidth = maxWidth.trimmed().toDouble(&ok);
    if (ok && !maxHeight.trimmed().isEmpty())
        options.maxHeight = maxHeight.trimmed().toDouble(&ok);
    if (ok && !quality.trimmed().isEmpty())
        options.quality = quality.trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Stored only after all fields passed, and as typed, so refused texts never become the
    // starting values of the next dialog.
    _maxWidth = maxWidth;
    _maxHeight = maxHeight;
    _quality = quality;
    // Not awaited: the dialog closes at once.
    detach(_pickImage(platform::MediaPicker::Source::camera, options), QStringLiteral("picker"));
    return true;
}

QCoro::Task<void> MyImagePickerPage::_pickImage(platform::MediaPicker::Source source,
                                                platform::MediaPicker::ImageOptions options)
{
    platform::MediaPicker *picker = platform::mediaPicker();
    if (!picker)
        co_return;
    // Taken before the wait, since this may be dangling afterwards. Both the normal and the
    // failing path test it before they write a member, and both end in build().
    QPointer<MyImagePickerPage> self(this);
    try {
        const std::optional<QString> file = co_await picker->pickImage(source, options, this);
        if (!self)
            co_return;
        _imageFile(file);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _pickImageError = QString::fromUtf8(e.what());
    }
    build();
}

QCoro::Task<void> MyImagePickerPage::pickVideo(platform::MediaPicker::Source source)
{
    platform::MediaPicker *picker = platform::mediaPicker();
    if (!picker)
        co_return;
    // The current clip is silenced while the picker is open; _playVideo() gives the next clip its
    // own volume.
    if (_controller)
        _controller->setVolume(0);
    QPointer<MyImagePickerPage> self(this);
    std::optional<QString> file;
    try {
        file = co_await picker->pickVideo(source, this);
    } catch (const std::exception &e) {
        print(QStringLiteral("Pick video error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // A page hidden in the meantime drops the picked file; otherwise the clip would start playing,
    // with sound, behind another page.
    if (!self || !file || !isVisible())
        co_return;
    co_await _playVideo(QUrl::fromLocalFile(*file), file);
}

void MyImagePickerPage::_disposeVideoController()
{
    // Disposed one replacement later: the view may still draw the old one.
    _toBeDisposed = std::move(_controller);
}

// Replaces the controller and plays source. file is the local path of a picked video, or none for
// the existing video, which therefore never enters the picked list and cannot be confirmed.
QCoro::Task<void> MyImagePickerPage::_playVideo(QUrl source, std::optional<QString> file)
{
    QPointer<MyImagePickerPage> self(this);
    _disposeVideoController();
    _controller = platform::createVideoController(source);
    if (!_controller)
        co_return;
    platform::VideoController *controller = _controller.get();
    controller->setVolume(1);
    try {
        co_await controller->initialize();
    } catch (const std::exception &e) {
        // Nothing of the page is used on this path, so it needs no test of self.
        print(QStringLiteral("Video error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // While this controller was initializing, another call may have put a new one in its place;
    // this call then stops, and the newer one finishes the work. self has to be tested first, as
    // _controller is a member of the page.
    if (!self || _controller.get() != controller)
        co_return;
    controller->setLooping(true);
    controller->play();
    if (file)
        _imageFile(file);
    build();
}

void MyImagePickerPage::_previewExisting()
{
    // build() queues this call for the existing video. isVisible() has to hold at that moment, or
    // playback is not started.
    if (_controller)
        _controller->setVolume(0);
    if (_isVideo && !_existingUrl.isEmpty() && isVisible())
        detach(_playVideo(QUrl(_existingUrl), std::nullopt), QStringLiteral("picker"));
}

QString MyImagePickerPage::previewText() const
{
    if (!_preview)
        return {};
    // The name goes first because the existing picture's box is itself a QLabel, whose text would
    // be empty. The plain messages carry no name and are found by their text.
    if (!_preview->objectName().isEmpty())
        return _preview->objectName();
    auto *label = qobject_cast<QLabel *>(_preview);
    return label ? label->text() : QString();
}

void MyImagePickerPage::build()
{
    // removeWidget() ends the layout's hold on a widget but leaves it a child of the body, so it
    // must also be hidden or deleted. The existing picture's box is hidden for later use; other
    // previews are deleted once control is back in the event loop.
    if (_preview) {
        _previewArea->removeWidget(_preview);
        if (_preview == _existingBox)
            _preview->hide();
        else
            _preview->deleteLater();
    }
    // The order of the cases decides what wins: in picture mode a picked file comes before an
    // error, an error before the existing picture, and the plain message is last.
    QWidget *shown = nullptr;
    if (_isVideo) {
        if (_controller) {
            auto *padded = new QWidget();
            auto *pad = new QVBoxLayout(padded);
            pad->setContentsMargins(10, 10, 10, 10);
            pad->addWidget(new AspectRatioVideo(_controller.get(), padded));
            // The name is set on the outer widget, since previewText() looks at _preview itself
            // and not at its children.
            padded->setObjectName(QStringLiteral("AspectRatioVideo"));
            shown = padded;
        } else if (_existingUrl.isEmpty()) {
            shown = centredText(tr("You have not yet picked a video"), this);
        } else {
            shown = centredText(tr("Loading..."), this);
            // Queued because the constructor's build() runs before the page is shown, when the
            // isVisible() test in _previewExisting() would fail. The flag keeps further builds
            // from starting the video a second time.
            if (!_existingStarted) {
                _existingStarted = true;
                QMetaObject::invokeMethod(
                    this, [this] { _previewExisting(); }, Qt::QueuedConnection);
            }
        }
    } else if (_imageFileList) {
        auto *list = new QScrollArea();
        auto *pictures = new QWidget(list);
        auto *rows = new QVBoxLayout(pictures);
        // A file that cannot be read as a picture gives a null pixmap, so its label stays blank.
        for (const QString &path : *_imageFileList) {
            auto *picture = new QLabel(pictures);
            picture->setAccessibleName(tr("Content image"));
            picture->setPixmap(QPixmap(path));
            rows->addWidget(picture, 0, Qt::AlignHCenter);
        }
        list->setWidget(pictures);
        list->setWidgetResizable(true);
        list->setObjectName(QStringLiteral("pickedImages"));
        shown = list;
    } else if (_pickImageError) {
        shown = centredText(tr("Pick image error: ") + *_pickImageError, this);
    } else if (_existingUrl.size() >= existingAddressMin) {
        if (!_existingBox) {
            auto *box = new QLabel();
            box->setObjectName(QStringLiteral("existingImage"));
            box->setAccessibleName(tr("Content image"));
            // The picture is stretched to the square without regard to its proportions: one of 300
            // by 150 is drawn 150 by 150. The grey shows until the fetch delivers something.
            box->setFixedSize(150, 150);
            box->setScaledContents(true);
            box->setStyleSheet(QStringLiteral("background: #e0e0e0"));
            _existingBox = box;
            showStoredPicture(box, _existingUrl, QStringLiteral("picker"));
        }
        _existingBox->show();
        shown = _existingBox;
    } else {
        shown = centredText(tr("You have not yet picked an image."), this);
    }
    // Adding the preview to the layout also gives it its parent, which the video, list and box
    // previews lack until here.
    _preview = shown;
    _previewArea->addWidget(_preview, 0, Qt::AlignCenter);
}

void MyImagePickerPage::confirm()
{
    if (!_imageFileList || _imageFileList->isEmpty())
        return;
    pageResult::close(this, _imageFileList->first());
}

// Playback stops with the page out of sight. Showing the page again does not resume it; play() is
// called only from _playVideo().
void MyImagePickerPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_controller) {
        _controller->setVolume(0);
        _controller->pause();
    }
}
