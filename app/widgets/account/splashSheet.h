#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;
class QVBoxLayout;

// The look of the account pages: the splash picture covering the page behind
// a darkening layer, and a white sheet along the bottom, a share of the
// page's height high, whose scrolling content is centred and at most
// maxWidth wide.
class SplashSheet final : public QWidget {
    Q_OBJECT
public:
    SplashSheet(double heightShare, int maxWidth, QWidget *parent = nullptr);

    // Takes the sheet's rows.
    [[nodiscard]] QVBoxLayout *content() const { return _content; }
    [[nodiscard]] QWidget *sheet() const { return _sheet; }

    // The splash covering area, centred with its overflow cut off, behind the darkening layer.
    static void paintSplash(QPainter &painter, const QPixmap &splash, const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double _share;
    QPixmap _splash;
    QWidget *_sheet = nullptr;
    QVBoxLayout *_content = nullptr;
};
