#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace platform {
class AudioPlayer;
class AudioRecorder;
} // namespace platform

// The "Upload Audio" page: record a voice note or pick an audio file, listen
// to it and hand its path back to the opener.
class SimpleRecorder final : public QWidget {
    Q_OBJECT
public:
    // What the page asks of its surroundings; tests replace them.
    struct Seams {
        // One audio file picked by the user ("mp4", "wav", "webm"); "" when cancelled.
        std::function<QString(QWidget *parent)> pickFile;
    };

    explicit SimpleRecorder(QWidget *parent = nullptr, Seams seams = {});
    ~SimpleRecorder() override;

    // The name the recorder writes, in the app's own data folder.
    static inline const QString recordingName = QStringLiteral("tau_file.mp4");

    // The path handed back: the file last recorded or picked, "" before either.
    [[nodiscard]] QString resultPath() const { return _resultPath; }
    [[nodiscard]] bool playerReady() const { return _playerIsInited; }
    [[nodiscard]] bool recorderReady() const { return _recorderIsInited; }
    [[nodiscard]] bool playbackReady() const { return _playbackReady; }

    // The controls as last built (tests tap and read them).
    [[nodiscard]] QPushButton *recordButton() const { return _recordButton; }
    [[nodiscard]] QLabel *recorderText() const { return _recorderText; }
    [[nodiscard]] QPushButton *playButton() const { return _playButton; }
    [[nodiscard]] QLabel *playerText() const { return _playerText; }
    [[nodiscard]] QWidget *confirmButton() const { return _confirm; }
    [[nodiscard]] QWidget *backButton() const { return _back; }
    [[nodiscard]] QPushButton *pickButton() const { return _pick; }

    void rebuild();

Q_SIGNALS:
    // Confirmed with the check icon: the result path ("" when nothing was
    // recorded or picked). Leaving by the back arrow closes without it.
    void finished(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<void> openTheRecorder();
    [[nodiscard]] QCoro::Task<void> record();
    [[nodiscard]] QCoro::Task<void> stopRecorder();
    [[nodiscard]] QCoro::Task<void> play(QString path);
    [[nodiscard]] QCoro::Task<void> stopPlayer();
    [[nodiscard]] QCoro::Task<void> pick();
    void close(bool withResult);
    void placePickButton();
    friend class TestSimpleRecorder;

    Seams _seams;
    std::unique_ptr<platform::AudioPlayer> _mPlayer;
    std::unique_ptr<platform::AudioRecorder> _mRecorder;
    bool _playerIsInited = false;
    bool _recorderIsInited = false;
    bool _playbackReady = false;
    QString _resultPath;
    // Counts picks and recordings, so that the one that came last wins when
    // their waits overlap.
    int _resultSerial = 0;

    QVBoxLayout *_cards = nullptr;
    QPointer<QWidget> _recorderCard;
    QPointer<QWidget> _playerCard;
    QPushButton *_recordButton = nullptr;
    QLabel *_recorderText = nullptr;
    QPushButton *_playButton = nullptr;
    QLabel *_playerText = nullptr;
    QWidget *_confirm = nullptr;
    QWidget *_back = nullptr;
    QPushButton *_pick = nullptr;
};
