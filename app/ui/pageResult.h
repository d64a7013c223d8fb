#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// Pages opened over another page close themselves and hand their opener a
// plain result ("reload", "edit", ...). The opener awaits open(); the page
// calls close() with its result, or is simply closed (going back) without one.
namespace pageResult {

// Pushes page over the current route (NavigationService::navigate) and
// completes, on a turn after the page is gone, with the result it handed
// over: none when it closed without one, or could not be shown at all.
[[nodiscard]] QCoro::Task<std::optional<QString>> open(QWidget *page);

// Hands the opener of page the result and closes page's route. A page that
// was not opened by open() is only closed.
void close(QWidget *page, const QString &result);

} // namespace pageResult
