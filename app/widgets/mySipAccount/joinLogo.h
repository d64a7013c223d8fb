#pragma once

#include <QString>
#include <QWidget>

// A join's 50 x 50 logo: the picture at its address once the picture cache
// has it, else (while it is asked for, and when there is none or the address
// is empty) the app's no-image picture.
class JoinLogo final : public QWidget {
    Q_OBJECT
public:
    explicit JoinLogo(QString address, QWidget *parent = nullptr);

    [[nodiscard]] QString address() const { return _address; }
    [[nodiscard]] bool showsPicture() const;

    static constexpr int side = 50;
    static inline const QString noImage = QStringLiteral(":/assets/images/no-image.png");

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _address;
};
