#include "app/widgets/players/simpleRecorder.h"

#include "app/ui/snackBar.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/audio/audio_recorder.h"
#include "platform/permissions/permissions.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr char32_t checkCircleGlyph = 0xe86c;
constexpr char32_t arrowBackGlyph = 0xe5c4;
constexpr char32_t videoLibraryGlyph = 0xe04a;

QString errorText(const std::exception &e)
{
    return QString::fromStdString(e.what());
}

SimpleRecorder::Seams withDefaults(SimpleRecorder::Seams seams)
{
    if (!seams.pickFile)
        seams.pickFile = [](QWidget *parent) {
            return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                QStringLiteral("Audio (*.mp4 *.wav *.webm)"));
        };
    return seams;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SimpleRecorder::SimpleRecorder(QWidget *parent, Seams seams)
    : QWidget(parent), _seams(withDefaults(std::move(seams))), _mPlayer(platform::createAudioPlayer()),
      _mRecorder(platform::createAudioRecorder())
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(60);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    _back = new ZKTapTarget(
        new MaterialGlyphView({arrowBackGlyph}, 24, Qt::black), [] { NavigationService::instance().goBack(); }, bar);
    barRow->addWidget(_back);
    auto *title = plainLabel(tr("Upload Audio"), bar);
    QFont titleFont = title->font();
    titleFont.setPointSize(18);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    _confirm = new ZKTapTarget(
        new MaterialGlyphView({checkCircleGlyph}, 26, Qt::black), [this] { close(true); }, bar);
    barRow->addWidget(_confirm);
    column->addWidget(bar);

    auto *body = new QWidget(this);
    _cards = new QVBoxLayout(body);
    _cards->setContentsMargins(16, 20, 16, 0); // the 20 px gap above the recorder card
    _cards->setSpacing(20);                    // and between the two cards
    _cards->addStretch(1);
    column->addWidget(body, 1);

    _pick = new QPushButton(this);
    _pick->setToolTip(tr("Pick Audio from gallery"));
    _pick->setFixedSize(56, 56);
    _pick->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 28px; }").arg(ZKPalette::css(ZKPalette::red)));
    auto *pickIcon = new MaterialGlyphView({videoLibraryGlyph}, 24, Qt::white, _pick);
    pickIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    pickIcon->setGeometry(16, 16, 24, 24);
    connect(_pick, &QPushButton::clicked, this, [this] { detach(pick(), QStringLiteral("recorder pick")); });
    placePickButton();

    rebuild();

    QTimer::singleShot(0, this, [this] {
        QPointer<SimpleRecorder> page(this);
        detach(
            [](QPointer<SimpleRecorder> page) -> QCoro::Task<void> {
                co_await page->_mPlayer->open();
                if (!page)
                    co_return;
                page->_playerIsInited = true;
                page->rebuild();
                co_await page->openTheRecorder();
            }(page),
            QStringLiteral("recorder open"));
    });
}

SimpleRecorder::~SimpleRecorder()
{
    _mPlayer->close();
    _mRecorder->close();
}

QCoro::Task<void> SimpleRecorder::openTheRecorder()
{
    QPointer<SimpleRecorder> self(this);
    try {
        auto *permissions = platform::permissions();
        platform::PermissionStatus status = platform::PermissionStatus::denied;
        if (permissions)
            status = co_await permissions->request(platform::Permission::microphone);
        if (!self)
            co_return;
        if (status != platform::PermissionStatus::granted)
            throw platform::AudioError("Microphone permission not granted");
        co_await _mRecorder->open();
        if (!self)
            co_return;
        (void)_mRecorder->isEncoderSupported(platform::AudioCodec::aacMP4);
        // A desktop has no audio session to set up for speech.
        _recorderIsInited = true;
    } catch (const std::exception &e) {
        print(QStringLiteral("178: openTheRecorder() exception ") + errorText(e));
    }
    if (self)
        rebuild();
}

QCoro::Task<void> SimpleRecorder::record()
{
    QPointer<SimpleRecorder> self(this);
    try {
        co_await _mRecorder->startRecorder(recordingName, platform::AudioCodec::aacMP4);
    } catch (const std::exception &e) {
        if (self)
            SnackBar::show(this, errorText(e));
    }
    if (self)
        rebuild();
}

QCoro::Task<void> SimpleRecorder::stopRecorder()
{
    QPointer<SimpleRecorder> self(this);
    const int serial = ++_resultSerial;
    const QString path = co_await _mRecorder->stopRecorder();
    if (!self)
        co_return;
    // A pick made while the recorder was stopping came later and stays.
    if (serial == _resultSerial && !path.isEmpty()) {
        _resultPath = path;
        _playbackReady = true;
    }
    rebuild();
}

QCoro::Task<void> SimpleRecorder::play(QString path)
{
    QPointer<SimpleRecorder> self(this);
    try {
        // Named first: g++ 12 destroys a temporary argument of co_await twice.
        std::function<void()> whenFinished = [self] {
            if (self)
                self->rebuild();
        };
        co_await _mPlayer->startPlayer(path, std::move(whenFinished));
    } catch (const std::exception &e) {
        if (self)
            SnackBar::show(this, errorText(e));
    }
    if (self)
        rebuild();
}

QCoro::Task<void> SimpleRecorder::stopPlayer()
{
    QPointer<SimpleRecorder> self(this);
    co_await _mPlayer->stopPlayer();
    if (self)
        rebuild();
}

QCoro::Task<void> SimpleRecorder::pick()
{
    QPointer<SimpleRecorder> self(this);
    const QString path = _seams.pickFile(this);
    if (!self || path.isEmpty())
        co_return;
    _resultPath = path;
    const int serial = ++_resultSerial;
    if (_mPlayer->state() != platform::PlayerState::stopped)
        co_await _mPlayer->stopPlayer();
    if (!self)
        co_return;
    // The recording stops; the picked file, which came last, stays the result.
    if (_mRecorder->state() != platform::RecorderState::stopped)
        co_await _mRecorder->stopRecorder();
    if (!self || serial != _resultSerial)
        co_return;
    _playbackReady = true;
    co_await play(_resultPath);
}

void SimpleRecorder::close(bool withResult)
{
    if (withResult)
        Q_EMIT finished(_resultPath);
    if (auto *navigator = ZKNavigator::of(this))
        navigator->popRouteOf(this);
}

void SimpleRecorder::rebuild()
{
    // A card's button may be the one whose tap got here: drop the old cards later.
    for (QWidget *old : {_recorderCard.data(), _playerCard.data()}) {
        if (!old)
            continue;
        _cards->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    _recordButton = nullptr;
    _recorderText = nullptr;

    const bool recording = _mRecorder->state() == platform::RecorderState::recording;
    const bool playing = _mPlayer->state() == platform::PlayerState::playing;

    _recorderCard = new QFrame;
    auto *recorderRow = new QHBoxLayout(_recorderCard);
    if (!_recorderIsInited) {
        _recorderText = plainLabel(tr("Go to settings to enable audio recording. "), _recorderCard);
        recorderRow->addWidget(_recorderText);
    } else {
        _recordButton = new QPushButton(recording ? tr("Stop") : tr("Record"), _recorderCard);
        _recordButton->setEnabled(!playing);
        connect(_recordButton, &QPushButton::clicked, this, [this, recording] {
            if (recording)
                detach(stopRecorder(), QStringLiteral("recorder stop"));
            else
                detach(record(), QStringLiteral("recorder record"));
        });
        recorderRow->addWidget(_recordButton);
        _recorderText = plainLabel(recording ? tr("Recording in progress") : tr("Recorder is stopped"), _recorderCard);
        recorderRow->addWidget(_recorderText, 1);
    }

    _playerCard = new QFrame;
    auto *playerRow = new QHBoxLayout(_playerCard);
    _playButton = new QPushButton(playing ? tr("   Stop  ") : tr("   Play "), _playerCard);
    _playButton->setEnabled(_playerIsInited && _playbackReady && !recording);
    connect(_playButton, &QPushButton::clicked, this, [this, playing] {
        if (playing)
            detach(stopPlayer(), QStringLiteral("player stop"));
        else
            detach(play(_resultPath), QStringLiteral("player play"));
    });
    playerRow->addWidget(_playButton);
    _playerText = plainLabel(playing ? tr("Playback in progress") : tr("Player is stopped"), _playerCard);
    playerRow->addWidget(_playerText, 1);

    _cards->insertWidget(0, _recorderCard);
    _cards->insertWidget(1, _playerCard);
    _pick->raise();
}

void SimpleRecorder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePickButton();
}

void SimpleRecorder::placePickButton()
{
    _pick->move(width() - _pick->width() - 16, height() - _pick->height() - 16);
    _pick->raise();
}
