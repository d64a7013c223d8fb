#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

class VideoRenderer;

// Paints a renderer's latest frame, scaled to fit and centred on black.
class VideoView final : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    void setRenderer(VideoRenderer *renderer);
    [[nodiscard]] VideoRenderer *renderer() const { return _renderer; }

    // Cover the widget (cropping) instead of fitting inside it.
    void setCover(bool cover);
    // Show the picture mirrored, as a local camera preview usually is.
    void setMirrored(bool mirrored);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VideoRenderer> _renderer;
    QMetaObject::Connection _frameConnection;
    bool _cover = false;
    bool _mirrored = false;
};

} // namespace platform
