// The screens' timings and the home shell's values are fields of the one
// process state, so that Globals::resetForTests() brings them back too.

#include "app/globals/globals_state.h"
#include "app/globals/process.h"
#include "app/homePage.h"
#include "app/main.h"
#include "app/ui/snackBar.h"
#include "app/widgets/action_button.h"
#include "app/widgets/login/signinRelays.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"
#include "app/widgets/mySipAccount/qvUsersPage.h"

// clang-format off
std::chrono::milliseconds &appStartTimeout = Globals::state().timings.appStartTimeout;
std::chrono::milliseconds &HomePageWidget::initDelay = Globals::state().timings.initDelay;
std::chrono::milliseconds &HomePageWidget::reRegistrationInterval = Globals::state().timings.reRegistrationInterval;
std::chrono::milliseconds &HomePageWidget::logoutDelay = Globals::state().timings.logoutDelay;
std::chrono::milliseconds &HomePageWidget::reloadBookingsDelay = Globals::state().timings.reloadBookingsDelay;
std::optional<QString> &HomePageWidget::homeSubView = Globals::state().shell.homeSubView;
int &HomePageWidget::bookingScreenMode = Globals::state().shell.bookingScreenMode;
QString &HomePageWidget::selectedExtensionNumber = Globals::state().shell.selectedExtensionNumber;
std::chrono::milliseconds &ExtensionsGridView::joinsPageDelay = Globals::state().timings.joinsPageDelay;
std::chrono::milliseconds &QvUsersPage::joinsPageDelay = Globals::state().timings.usersPageDelay;
std::chrono::milliseconds &MySIPJoinsPage::requestSheetDelay = Globals::state().timings.joinRequestSheetDelay;
int &CallScreenWidget::autoAnswerDelayMs = Globals::state().timings.autoAnswerDelayMs;
int &CallScreenWidget::tickMs = Globals::state().timings.callTickMs;
int &ActionButton::longPressMs = Globals::state().timings.longPressMs;
std::chrono::milliseconds &SnackBar::duration = Globals::state().timings.snackDuration;
signinRelays::Timing &signinRelays::timing = Globals::state().timings.relayPolling;
// clang-format on
