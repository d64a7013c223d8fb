#pragma once

#include <QWidget>

// The password reset page. This stand-in only closes again; the reset steps
// come with the account pages. On success the real page leaves the user name
// and the new password in Globals::login and closes.
class PwdResetPage final : public QWidget {
    Q_OBJECT
public:
    explicit PwdResetPage(QWidget *parent = nullptr);
};
