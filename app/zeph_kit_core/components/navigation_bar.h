#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QString>
#include <QWidget>

#include <optional>

class BaseText;
class ZKTapTarget;

// The app bar with a back arrow (and an optional title); tapping the arrow
// or the title goes back one route. The row sits 60 below the bar's top and
// 16 in from both sides; the bar grows to show the whole row.
class BackNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit BackNavigationBar(std::optional<QString> title = std::nullopt, bool centerTitle = true,
                               int preferredHeight = ZKSizes::backBarHeight, QWidget *parent = nullptr);

    // What the bar asks of the page frame that hosts it.
    [[nodiscard]] int preferredHeight() const { return _preferredHeight; }
    [[nodiscard]] ZKTapTarget *backArrow() const { return _back; }
    // The title's tap target, or null without a title.
    [[nodiscard]] ZKTapTarget *titleTarget() const { return _titleTarget; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _preferredHeight;
    ZKTapTarget *_back = nullptr;
    ZKTapTarget *_titleTarget = nullptr;
};

// The app bar with a title at its bottom, 16 above the bottom edge.
class TitleNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleNavigationBar(const QString &title, int preferredHeight = ZKSizes::titleBarHeight,
                                QWidget *parent = nullptr);

    [[nodiscard]] int preferredHeight() const { return _preferredHeight; }
    [[nodiscard]] BaseText *titleText() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _preferredHeight;
    BaseText *_title = nullptr;
};
