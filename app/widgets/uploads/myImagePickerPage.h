#pragma once

#include "platform/files/media_picker.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QVBoxLayout;

// The video preview: follows the controller it is given and shows its view.
class AspectRatioVideo final : public QWidget {
    Q_OBJECT
public:
    AspectRatioVideo(platform::VideoController *controller, QWidget *parent = nullptr);
};

// A full page on which the user takes or chooses one picture (or, in video
// mode, one video), sees it and confirms it; the page then closes and hands
// the file's path to its opener.
class MyImagePickerPage final : public QWidget {
    Q_OBJECT
public:
    MyImagePickerPage(QString title, bool isVideo, QString existingUrl, QWidget *parent = nullptr);
    ~MyImagePickerPage() override;

    // What the page holds; tests read it.
    [[nodiscard]] std::optional<QStringList> pickedFiles() const { return _imageFileList; }
    [[nodiscard]] QString previewText() const;
    [[nodiscard]] platform::VideoController *videoController() const { return _controller.get(); }

    // The actions of the buttons, for the buttons and for tests.
    [[nodiscard]] QCoro::Task<void> pickFromGallery();
    // "PICK" of the optional-parameters dialog: false (and nothing picked)
    // when a field holds no number.
    bool pickWithCamera(const QString &maxWidth, const QString &maxHeight, const QString &quality);
    [[nodiscard]] QCoro::Task<void> pickVideo(platform::MediaPicker::Source source);
    // The check icon: hands back the first picked file; nothing when none.
    void confirm();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void _imageFile(const std::optional<QString> &file);
    // One picture from source: kept as the picked file, or its error shown.
    QCoro::Task<void> _pickImage(platform::MediaPicker::Source source, platform::MediaPicker::ImageOptions options);
    void _displayPickImageDialog();
    void _disposeVideoController();
    QCoro::Task<void> _playVideo(QUrl source, std::optional<QString> file);
    void _previewExisting();
    void build();

    bool _isVideo;
    QString _existingUrl;
    std::optional<QStringList> _imageFileList;
    std::optional<QString> _pickImageError;
    std::unique_ptr<platform::VideoController> _controller;
    std::unique_ptr<platform::VideoController> _toBeDisposed;
    bool _existingStarted = false;
    bool _existingConfirmed = false;
    QString _maxWidth;
    QString _maxHeight;
    QString _quality;
    QVBoxLayout *_previewArea = nullptr;
    QWidget *_preview = nullptr;
    // The existing picture's box, fetched once and kept across builds: a pick
    // that is cancelled shows it again.
    QPointer<QLabel> _existingBox;
};
