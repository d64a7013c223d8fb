#pragma once

#include <QWidget>

class AppThemeButton;
class BaseText;
class ZKImage1;

// The welcome page, shown while the app starts and while nobody is signed
// in: the splash picture from the upload server under a gradient, and a
// panel with the app-start title and "Login", which asks the root page for
// the sign-in page ("action=show_login"). "Login" is the page's default:
// it holds the focus, so Enter or Space goes on to the sign-in page.
class AskForLoginHotelBookingTemplate1 final : public QWidget {
    Q_OBJECT
public:
    explicit AskForLoginHotelBookingTemplate1(QWidget *parent = nullptr);

    [[nodiscard]] BaseText *heading() const { return _heading; }
    [[nodiscard]] AppThemeButton *loginButton() const { return _login; }
    [[nodiscard]] ZKImage1 *picture() const { return _picture; }
    [[nodiscard]] QWidget *panel() const { return _panel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_background;
    QSize _veilSize;
    ZKImage1 *_picture;
    QWidget *_panel;
    BaseText *_heading;
    AppThemeButton *_login;
};
