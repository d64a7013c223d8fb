#pragma once

#include <QImage>

namespace e2e {

// Mean brightness of a video frame, 0 (black) to 255; -1 for no frame.
inline int brightness(const QImage &frame)
{
    if (frame.isNull())
        return -1;
    const QImage small = frame.scaled(16, 16).convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += qGray(small.pixel(x, y));
    return int(sum / (small.width() * small.height()));
}

} // namespace e2e
