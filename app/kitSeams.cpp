// The app hands the kit its seams as the library loads, before any kit view
// exists: the app's one picture fetch, its snack bar and the hotel
// booking's filter screen.

#include "app/globals/pictureFetch.h"
#include "app/ui/snackBar.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/filter_screen.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/kit_seams.h"
#include "base/async.h"

#include <QPointer>
#include <QUrl>

namespace {

QCoro::Task<void> fetchForKit(QUrl url, QPointer<QObject> owner, std::function<void(const QByteArray &)> done)
{
    const std::optional<QByteArray> bytes = co_await pictureFetch::get(url, pictureFetch::Body::keep, owner);
    if (owner)
        done(bytes.value_or(QByteArray()));
}

[[maybe_unused]] const bool installed = [] {
    ZKSeams::setPictureFetcher([](const QUrl &url, QObject *owner, std::function<void(const QByteArray &)> done) {
        detach(fetchForKit(url, owner, std::move(done)), QStringLiteral("kit picture"));
    });
    ZKSeams::setSnackPresenter({
        .show = [](const QWidget *context, const QString &text) { SnackBar::show(context, text); },
        .dismiss = [] { return SnackBar::dismiss(); },
    });
    NavigationExtension::setFilterScreenFactory([]() -> QWidget * { return new FilterScreen(); });
    return true;
}();

} // namespace
