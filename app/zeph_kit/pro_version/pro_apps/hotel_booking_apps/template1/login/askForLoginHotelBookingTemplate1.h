#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The welcome page: the app-start title and one "Login" button, which asks
// the root page for the sign-in page ("action=show_login").
class AskForLoginHotelBookingTemplate1 final : public QWidget {
    Q_OBJECT
public:
    explicit AskForLoginHotelBookingTemplate1(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *heading() const { return _heading; }
    [[nodiscard]] QPushButton *loginButton() const { return _login; }

private:
    QLabel *_heading;
    QPushButton *_login;
};
