#pragma once

#include <QWidget>

// The home shell. The shell's own pages come with its subsystem; until
// then it is an empty page that the root page shows to a signed-in user.
class HomePageWidget final : public QWidget {
    Q_OBJECT
public:
    explicit HomePageWidget(QWidget *parent = nullptr);
};
