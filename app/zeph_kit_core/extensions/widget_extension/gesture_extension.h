#pragma once

#include <QWidget>

#include <functional>

// A view made a tap target: a press and a release inside it make one tap.
// Presses that a child takes (a button, a field) do not reach it; texts,
// icons and pictures let them through. Only taps are handled. A tap target
// is a control of the Tab chain: Enter, Return and Space tap it.
class ZKTapTarget : public QWidget {
    Q_OBJECT
public:
    ZKTapTarget(QWidget *child, std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return _child; }
    // The platform's tap feedback: a light veil while the press lasts.
    void setFeedback(bool on) { _feedback = on; }
    [[nodiscard]] bool isPressed() const { return _pressed; }

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tap();

    QWidget *_child;
    std::function<void()> _onTap;
    bool _feedback = false;
    bool _pressed = false;
};

namespace GestureExtension {

// Each tap on the returned view calls onTap with no arguments.
ZKTapTarget *tapGesture(QWidget *view, std::function<void()> onTap);

} // namespace GestureExtension
