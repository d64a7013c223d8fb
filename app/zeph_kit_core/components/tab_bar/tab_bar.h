#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The selected tab, shared by a tab bar and the page's tab views.
class ZKTabController : public QObject {
    Q_OBJECT
public:
    explicit ZKTabController(int length, int initialIndex = 0, QObject *parent = nullptr);

    [[nodiscard]] int length() const { return _length; }
    [[nodiscard]] int index() const { return _index; }
    void setIndex(int index);

Q_SIGNALS:
    void indexChanged(int index);

private:
    int _length;
    int _index;
};

// A text tab bar: one tab per title, equal widths, no scrolling. The
// selected tab is in accent with a 3-thick accent underline inset 16 from
// its sides; the others are slate; a 1-high divider runs under the bar.
// Every tap on a tab also takes the keyboard focus away from where it is
// (which closes an on-screen keyboard), then selects the tab.
class ZKTextTabBar : public QWidget {
    Q_OBJECT
public:
    ZKTextTabBar(ZKTabController *controller, const QStringList &titles, QWidget *parent = nullptr);

    [[nodiscard]] ZKTabController *controller() const { return _controller; }
    [[nodiscard]] QStringList titles() const { return _titles; }
    [[nodiscard]] QRectF tabRect(int index) const;
    [[nodiscard]] QRectF indicatorRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A stop of the Tab chain: Left and Right choose the tab beside.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void nameByTab();

    QPointer<ZKTabController> _controller;
    QStringList _titles;
};

// The text tab bar of a controller and titles.
ZKTextTabBar *getTextTabBar(ZKTabController *controller, const QStringList &titles);

// Shows exactly getTextTabBar's view. The two flags are kept as given; they
// change nothing in the bar.
class ZKTabBar : public QWidget {
    Q_OBJECT
public:
    ZKTabBar(ZKTabController *controller, const QStringList &titles, bool flag1, bool flag2, QWidget *parent = nullptr);

    [[nodiscard]] ZKTextTabBar *bar() const { return _bar; }
    [[nodiscard]] bool flag1() const { return _flag1; }
    [[nodiscard]] bool flag2() const { return _flag2; }

private:
    ZKTextTabBar *_bar;
    bool _flag1;
    bool _flag2;
};
