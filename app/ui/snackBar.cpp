#include "app/ui/snackBar.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/process_reset.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {
constexpr int kMargin = 8;
constexpr int kMaxWidth = 600;
} // namespace

SnackBar &SnackBar::instance()
{
    static SnackBar *bar = new SnackBar(); // lives for the whole run, like the app's window
    [[maybe_unused]] static const bool reset = processReset::add([] { dismiss(); });
    return *bar;
}

SnackBar::SnackBar()
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [] { dismiss(); });
}

void SnackBar::show(const QWidget *context, const QString &text)
{
    SnackBar &self = instance();
    QWidget *window = context ? context->window() : nullptr;
    if (!window || !window->isVisible())
        window = QApplication::activeWindow();
    dismiss();
    if (window) {
        auto *bar = new QLabel(window);
        bar->setObjectName(QStringLiteral("SnackBar"));
        bar->setTextFormat(Qt::PlainText);
        bar->setWordWrap(true);
        bar->setText(text);
        bar->setFont(ZKFonts::appDefault(14));
        bar->setMargin(14);
        bar->setStyleSheet(
            QStringLiteral("QLabel#SnackBar { background: #323232; color: white; border-radius: 4px; }"));
        self._bar = bar;
        self._window = window;
        window->installEventFilter(&self);
        self.place();
        bar->show();
        bar->raise();
    } else {
        // No window to show it on: the message still counts as shown for its time.
        self._bar = nullptr;
        self._window = nullptr;
    }
    self._current = text;
    self._showing = true;
    self._timer.start(duration);
    Q_EMIT self.shown(text);
}

bool SnackBar::dismiss()
{
    SnackBar &self = instance();
    const bool wasShown = self._showing;
    self._showing = false;
    self._timer.stop();
    self._current.clear();
    if (self._window)
        self._window->removeEventFilter(&self);
    if (self._bar) {
        self._bar->hide();
        self._bar->deleteLater();
    }
    self._bar = nullptr;
    self._window = nullptr;
    return wasShown;
}

QString SnackBar::currentText()
{
    return instance()._current;
}

void SnackBar::place()
{
    if (!_bar || !_window)
        return;
    const int width = std::min(kMaxWidth, _window->width() - 2 * kMargin);
    const int height = _bar->heightForWidth(width);
    _bar->setGeometry((_window->width() - width) / 2, _window->height() - height - kMargin, width, height);
    _bar->raise();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
