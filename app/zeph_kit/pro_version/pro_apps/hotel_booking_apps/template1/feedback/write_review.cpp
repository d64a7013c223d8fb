#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/feedback/write_review.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_text_field.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/booking_palette.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/rating_bar/zk_rating_bar.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QTextDocument>
#include <QVBoxLayout>

WriteReview::WriteReview(QWidget *parent) : QWidget(parent), _review(new QTextDocument(this))
{
    setObjectName(QStringLiteral("WriteReview"));
    pageParts::whiteBackground(this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new BackNavigationBar());

    auto *column = new QVBoxLayout();
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    auto *badge = new ZKBox();
    badge->setFill(bookingPalette::tint(ZKPalette::accent));
    badge->setRadius(100);
    badge->setFixedSize(200, 200);
    auto *inner = new QVBoxLayout(badge);
    inner->addWidget(new ZKIconWidget(ZKIcon::thumbsUp, 120, ZKPalette::accent), 0, Qt::AlignCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    // The rating stays in the bar.
    column->addWidget(new ZKRatingBar({.starCount = 5,
                                       .size = 40,
                                       .color = ZKPalette::accent,
                                       .initialRating = 5,
                                       .onRatingChanged = [](double) {}}),
                      0, Qt::AlignHCenter);
    auto *panel = new ZKBox();
    panel->setFill(bookingPalette::tint(ZKPalette::accent));
    panel->setRadius(15);
    auto *field = new QVBoxLayout(panel);
    field->setContentsMargins(12, 12, 12, 12);
    field->addWidget(new AppTextField(_review, tr("Write Review"), std::nullopt, 10));
    column->addWidget(panel);
    column->addWidget(new AppThemeButton(tr("Send Review"), [] {}));
    column->addStretch(1);
    page->addLayout(column, 1);
}
