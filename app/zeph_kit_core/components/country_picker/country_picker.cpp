#include "app/zeph_kit_core/components/country_picker/country_picker.h"

#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type4.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr double kRowHeight = 50;
constexpr double kListTop = 20;
constexpr double kListBottom = 100;
constexpr double kDividerGap = 16;
constexpr double kDividerHeight = 0.2;
constexpr double kRowPitch = kRowHeight + 2 * kDividerGap + kDividerHeight;
constexpr double kCodeBox = 80;
constexpr double kGap = 20;
constexpr double kSheetFraction = 0.8;
} // namespace

CountryList::CountryList(const QList<Country> *countries, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), _countries(countries), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

double CountryList::rowTop(int row) const
{
    return kListTop + row * kRowPitch;
}

QRect CountryList::rowRect(int row) const
{
    return QRectF(0, rowTop(row), width(), kRowHeight).toRect();
}

int CountryList::rowAt(const QPoint &point) const
{
    const double y = point.y() - kListTop;
    if (y < 0)
        return -1;
    const int row = static_cast<int>(std::floor(y / kRowPitch));
    if (row >= _countries->size() || y - row * kRowPitch >= kRowHeight)
        return -1;
    return row;
}

QSize CountryList::sizeHint() const
{
    const auto n = static_cast<double>(_countries->size());
    const double rows = n > 0 ? n * kRowHeight + (n - 1) * (2 * kDividerGap + kDividerHeight) : 0;
    return QSize(300, static_cast<int>(std::ceil(kListTop + rows + kListBottom)));
}

void CountryList::refresh()
{
    setFixedHeight(sizeHint().height());
    update();
}

void CountryList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont flagFont = ZKFonts::text(24, 700);
    const QFont textFont = ZKFonts::text(18, 600);
    const double flagWidth = QFontMetricsF(flagFont).horizontalAdvance(Country::flagFor(QStringLiteral("GB")));
    const QRect dirty = event->rect();
    const int first = std::max(0, static_cast<int>(std::floor((dirty.top() - kListTop) / kRowPitch)));
    for (int row = first; row < _countries->size(); ++row) {
        const double top = rowTop(row);
        if (top > dirty.bottom())
            break;
        const Country &country = _countries->at(row);
        painter.setPen(ZKPalette::darkText);
        painter.setFont(flagFont);
        painter.drawText(QRectF(0, top, flagWidth + 4, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, country.flag);
        painter.setFont(textFont);
        const double codeLeft = flagWidth + kGap;
        painter.drawText(QRectF(codeLeft, top, kCodeBox, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         country.dialCode);
        const double nameLeft = codeLeft + kCodeBox + kGap;
        painter.drawText(QRectF(nameLeft, top, std::max(0.0, width() - nameLeft), kRowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, country.name);
        if (row + 1 < _countries->size())
            painter.fillRect(QRectF(0, top + kRowHeight + kDividerGap, width(), kDividerHeight), ZKPalette::slate);
    }
}

void CountryList::mousePressEvent(QMouseEvent *event)
{
    _pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void CountryList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == _pressedRow;
    _pressedRow = -1;
    if (tapped && _onTap)
        _onTap(row);
}

CountryPicker::CountryPicker(std::function<void(const Country &)> onSelect, QWidget *parent)
    : QWidget(parent), _onSelect(std::move(onSelect)), _allCountries(Country::all()), _shownCountries(_allCountries)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ZKPalette::white);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    _searchBar = new ZKSearchBarType4([this](const QString &text) { search(text); }, [](const QString &) {}, 15, 50, 20,
                                      0.5, 0.4, this);
    column->addWidget(_searchBar);

    _list = new CountryList(&_shownCountries, [this](int row) { select(row); });
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    _list->refresh();
    column->addWidget(_scroll, 1);
}

void CountryPicker::search(const QString &text)
{
    _shownCountries = Country::search(_allCountries, text);
    _list->refresh();
}

void CountryPicker::select(int row)
{
    if (row < 0 || row >= _shownCountries.size())
        return;
    const Country country = _shownCountries.at(row);
    if (_onSelect)
        _onSelect(country);
    NavigationService::instance().closePopup(this);
}

void showZKCountyPicker(QWidget *context, std::function<void(const Country &)> onSelect)
{
    NavigationService::instance().showBottomSheet(context, new CountryPicker(std::move(onSelect)), kSheetFraction);
}
