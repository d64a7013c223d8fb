#pragma once

#include "app/zeph_kit_core/screens/empty_screens/empty_screen_data.h"

#include <QWidget>

#include <functional>

class ZKButton;

// A whole page for "nothing here": the accent page darkening to black, the
// picture (200 by 200, cropped to cover), the title and message in white,
// and two buttons: ok (accent) and back (white, accent title, dark frame).
// Ok always calls onOk; back calls onBack when one was given, else nothing.
// The texts are the caller's, shown as they are.
class ZKEmptyScreen5 : public QWidget {
    Q_OBJECT
public:
    ZKEmptyScreen5(const ZKEmptyScreenData &data, std::function<void()> onOk, std::function<void()> onBack = nullptr,
                   QWidget *parent = nullptr);

    [[nodiscard]] ZKButton *okButton() const { return _ok; }
    [[nodiscard]] ZKButton *backButton() const { return _back; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_background = nullptr;
    QWidget *_content = nullptr;
    ZKButton *_ok = nullptr;
    ZKButton *_back = nullptr;
};
