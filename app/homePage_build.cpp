// The shell's build: the start picture, the main screen with its page stack,
// the bottom menu and the logout dialog.
#include "app/homePage.h"

#include "app/callWindows.h"
#include "app/globals/broadcast_stream.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/logger.h"
#include "app/globals/process.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/alertDialog.h"
#include "app/ui/components/bottomScrollHintBar.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/ui/components/spacing.h"
#include "app/widgets/about/aboutPage.h"
#include "app/widgets/account/myAccountEditPage.h"
#include "app/widgets/chat/qvChatInbox2Page.h"
#include "app/widgets/chat/qvChatPage.h"
#include "app/widgets/emptyPage.h"
#include "app/widgets/myContact/selectPhoneContactPage.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/myPhone/extensionsSearchPage.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"
#include "app/widgets/webview/persistentWebView.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/tabs/bookings.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/endpoints.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The room the window keeps for the app bar, the menu and their margins.
constexpr int kReservedHeight = 184;
// Stands between neighbouring entries only: buildMenu adds no gap before the first or after the
// last.
constexpr double kMenuGap = 10;
// The longest label appTabLabel lets through, counted in QChars; a longer one is cut, not
// shortened with dots.
constexpr int kAppLabelMax = 9;
constexpr QColor kMarkColor = ZKPalette::argb(0xFF03A9F4);

// One button of the bottom menu: a raised pill with a round icon over its
// label, a count badge on the icon, and a light-blue border on the current page.
class MenuButton final : public QAbstractButton {
public:
    // The entry is copied and const, so a button goes on painting the state it was made with. A
    // new count or a moved border needs a new button, which is why buildMenu remakes the row.
    MenuButton(const HomePageWidget::MenuEntry &entry, char32_t glyph, QWidget *parent)
        : QAbstractButton(parent), entry(entry), _glyph(glyph)
    {
        // The name is the key by which buildMenu finds the same entry again in a new row, for
        // example "menu:Home". It comes from the label, so an entry whose label changes counts as
        // another one.
        setObjectName(QStringLiteral("menu:") + entry.label);
        // This text is not what appears on the button: paintEvent draws entry.label itself.
        setText(entry.label);
        setCursor(Qt::PointingHandCursor);
        // Needs entry to be set already, since sizeHint measures its label. The size is fixed here
        // once and does not follow later changes.
        setFixedSize(sizeHint());
    }

    const HomePageWidget::MenuEntry entry;

    QSize sizeHint() const override
    {
        // Must be the font paintEvent uses for the label, or the measured width no longer fits the
        // drawn text.
        const QFontMetrics fm(ZKFonts::appDefault(12, 500));
        // Leaves 12 pixels on each side of the label, with a floor of 64. A label 50 wide gives
        // 74; one 30 wide would give 54 and so gets 64.
        return {std::max(64, fm.horizontalAdvance(entry.label) + 24), 58};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the border, which is 2 wide and so reaches 1 pixel outside the
        // box, and below for the shadow. At height 58 the box ends at 55.5 and the shadow, moved
        // down by 1.5, at 57.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(box.translated(0, 1.5), 14, 14);
        p.setBrush(isDown() ? palette().color(QPalette::AlternateBase) : palette().color(QPalette::Base));
        // Without a mark the pen is still the NoPen set for the shadow, so the pill is filled
        // without an outline.
        if (entry.marked)
            p.setPen(QPen(kMarkColor, 2));
        p.drawRoundedRect(box, 14, 14);

        // The circle covers y 5 to 33 and the label starts at 35. The height of 58 in sizeHint is
        // made for these fixed positions, so change them together.
        const QRectF circle(width() / 2.0 - 14, 5, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::AlternateBase));
        p.drawEllipse(circle);
        // Four pixels off each side of the 28 pixel circle leave a 20 by 20 icon.
        MaterialGlyph{_glyph}.paint(p, circle.adjusted(4, 4, -4, -4), palette().color(QPalette::Highlight));

        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(ZKFonts::appDefault(12, 500));
        p.drawText(QRectF(0, 35, width(), 18), Qt::AlignCenter, entry.label);

        if (!entry.badge.isEmpty()) {
            p.setFont(ZKFonts::appDefault(9, 700));
            const QFontMetrics fm(p.font());
            // The floor of 16 equals the badge's height, so with corner radius 8 a short count
            // gives a full circle. A text 6 wide stays at 16; one 20 wide stretches it to 28.
            const double w = std::max(16.0, fm.horizontalAdvance(entry.badge) + 8.0);
            // Overlaps the icon's upper right edge. On a button 64 wide the circle spans x 18 to
            // 46, so the badge starts at x 40, y 2.
            const QRectF badge(circle.right() - 6, circle.top() - 3, w, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(ZKPalette::red);
            p.drawRoundedRect(badge, 8, 8);
            p.setPen(ZKPalette::white);
            p.drawText(badge, Qt::AlignCenter, entry.badge);
        }
    }

private:
    char32_t _glyph;
};

QString webSite(const QString &path)
{
    return Endpoints::web(path).toString();
}

} // namespace

// ---------------------------------------------------------------- layout

void HomePageWidget::buildSplash()
{
    // Makes _screens, to which buildMainScreen adds its own screen, so this has to run first.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _screens = new QStackedWidget(this);
    layout->addWidget(_screens);

    // Made without a parent; adding it to _screens below hands over the ownership.
    _splash = new QWidget();
    _splash->setObjectName(QStringLiteral("HomeSplash"));
    auto *grid = new QGridLayout(_splash);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(
        new ZKImage1(QStringLiteral("assets/images/quorvel_splash.png"), std::nullopt, std::nullopt, BoxFit::cover), 0,
        0);
    // Shares cell 0, 0 with the picture. Being added later it lies on top, so the order of the two
    // calls matters.
    grid->addWidget(new ZKLoader1(), 0, 0, Qt::AlignCenter);
    // A stacked widget shows the first widget it gets, so the start picture is up before build has
    // run at all.
    _screens->addWidget(_splash);
}

void HomePageWidget::buildMainScreen()
{
    // Makes only the frame: the app bar, an empty page stack and an empty menu. buildPageStack and
    // buildMenu fill the last two on each build that is not a loading one.
    _main = new QWidget();
    _main->setObjectName(QStringLiteral("HomeMainScreen"));
    auto *column = new QVBoxLayout(_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _appBar = new QWidget(_main);
    _appBar->setObjectName(QStringLiteral("HomeAppBar"));
    _appBar->setMinimumHeight(56);
    _appBarLayout = new QVBoxLayout(_appBar);
    _appBarLayout->setContentsMargins(16, 4, 16, 4);
    column->addWidget(_appBar);

    _body = new QWidget(_main);
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(_body);
    _stack->setObjectName(QStringLiteral("HomePageStack"));
    // With the height hint ignored, a tall page cannot push the window larger. The real height
    // comes from placeBody.
    _stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // Centres the stack when the body is higher than the fixed height placeBody gave it.
    bodyLayout->addWidget(_stack, 1, Qt::AlignVCenter);
    column->addWidget(_body, 1);

    _bottomBar = new BottomScrollHintBar({}, _main);
    column->addWidget(_bottomBar);
    // Adding a second screen does not switch to it; the start picture stays until build makes
    // _main current.
    _screens->addWidget(_main);
}

void HomePageWidget::placeBody()
{
    // A window 700 high leaves 516 for the pages; one lower than the reserve gives 0 instead of a
    // negative height. _stack must exist before the first resize event gets here.
    _stack->setFixedHeight(std::max(0, height() - kReservedHeight));
}

void HomePageWidget::resizeEvent(QResizeEvent *event)
{
    // The stack gets its new height before the call windows are laid out, the same order as in
    // build.
    QWidget::resizeEvent(event);
    placeBody();
    if (_callWindows)
        _callWindows->layOut();
}

bool HomePageWidget::focusNextPrevChild(bool next)
{
    // The shell's own reading order is tried first; Qt's usual tab chain is used only when that
    // reports no move.
    return ZKFocus::cycleInReadingOrder(this, next) || QWidget::focusNextPrevChild(next);
}

bool HomePageWidget::splashShown() const
{
    // Asks what is on screen, not isLoading. Between isLoading turning false and the next build
    // this is still true.
    return _screens->currentWidget() == _splash;
}

// ---------------------------------------------------------------- build

void HomePageWidget::build()
{
    // Counts every pass, also those that end at the start picture.
    ++_builds;
    // While loading, neither pages nor menu are made. The early return also leaves
    // _focusOpenedPage set, so a pending focus move waits for the first full build.
    if (isLoading) {
        _screens->setCurrentWidget(_splash);
        return;
    }
    _screens->setCurrentWidget(_main);
    // Comes before joinSelected is asked, as it compares the join with the chosen account and may
    // start a change of join. The pages and the menu below both depend on that answer.
    checkSelection();
    buildPhoneStatus();
    buildPageStack(joinSelected());
    buildMenu();
    placeBody();
    if (_callWindows)
        _callWindows->layOut();
    // Set by a menu tap and cleared before use, so one tap moves the focus once. Builds caused by
    // messages then leave the focus where the user has it. The stack must already show the new
    // page here.
    if (_focusOpenedPage) {
        _focusOpenedPage = false;
        focusOpenedPage();
    }
}

// The control a page (or the panel it shows) names for its opening, as a
// Q_INVOKABLE QWidget *openingFocus(): the screen it shows in its list's place.
static QWidget *pageOpeningFocus(QWidget *page)
{
    // Asks the page and then its visible descendants for a control to focus, and takes the first
    // usable answer. Null means that nobody named one, and the caller falls back to its own
    // search.
    QList<QWidget *> widgets = page->findChildren<QWidget *>();
    // The page goes first so that its own answer wins over that of a panel inside it.
    widgets.prepend(page);
    for (QWidget *w : std::as_const(widgets)) {
        // A panel that is hidden at the moment has no say, even if it names a control. The page
        // itself is exempt from this test.
        if (!w->isVisibleTo(page) && w != page)
            continue;
        // Looked up beforehand because invoking a method that does not exist makes Qt print a
        // warning. The method must be known to the meta-object under exactly this signature.
        if (w->metaObject()->indexOfMethod("openingFocus()") < 0)
            continue;
        QWidget *to = nullptr;
        // Only a direct call can bring back the return value. A null, hidden or disabled answer
        // does not end the search; the next widget is asked.
        if (QMetaObject::invokeMethod(w, "openingFocus", Qt::DirectConnection, Q_RETURN_ARG(QWidget *, to)) && to &&
            to->isVisibleTo(page) && to->isEnabled())
            return to;
    }
    return nullptr;
}

// A page opened from the menu takes the focus where it names, else on its
// first field, or else its main list; a page with none leaves it on the
// menu. The look the menu button had goes along.
void HomePageWidget::focusOpenedPage()
{
    QWidget *page = currentPage();
    // With the focus in another window, or nowhere, the shell does not pull it over to the page.
    if (!page || !isAncestorOf(QApplication::focusWidget()))
        return;
    QWidget *to = pageOpeningFocus(page);
    if (!to)
        to = ZKFocus::firstField(page);
    if (!to) {
        // Last resort: the first visible list or tab list that Tab can reach. The policy test is a
        // bit test, so StrongFocus passes and ClickFocus does not. A widget may have no accessible
        // interface, hence the check of face before its role is read.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
            if (w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus) && face &&
                (face->role() == QAccessible::List || face->role() == QAccessible::PageTabList)) {
                to = w;
                break;
            }
        }
    }
    if (!to)
        return;
    // A page that focused its field itself gets the look on it too.
    if (to->hasFocus() && _openedByKeys)
        to->clearFocus();
    // Qt ignores setFocus on the widget that already has the focus, so the clearFocus above is
    // what lets the Tab reason arrive there. The reason tells whether the page was opened by keys.
    to->setFocus(_openedByKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void HomePageWidget::checkSelection()
{
    // The local shared pointer keeps the account alive through this method, even if the global
    // selection is replaced meanwhile.
    const std::shared_ptr<SipModel> selected = Globals::sipSelected;
    // An empty server means no account. The join then counts as not connected, which turns its
    // Calls, Messages and app buttons into blank places in buildMenu.
    if (selected->sip_server.isEmpty()) {
        Logger::appendLogs(QStringLiteral("homePage build: no SIP account selected"));
        // A selection of the join under way brings its account.
        if (Globals::sipjoinSelected->selectionsUnderWay == 0)
            Globals::sipjoinSelected->connected = false;
        return;
    }
    // Asked for only when account and join name different servers, so repeated builds with a
    // matching pair change nothing.
    if (selected->sip_server != Globals::sipjoinSelected->hostname)
        _setSipJoinSelectedWithSipSelectedIfNeeded(selected);
}

bool HomePageWidget::joinSelected() const
{
    // Goes by the hostname, not by the connected flag: a join that has lost its connection keeps
    // its pages.
    return !Globals::sipjoinSelected->hostname.isEmpty();
}

HomePageWidget::Page HomePageWidget::pageFor(int menuIndex, bool withJoin)
{
    // An unset sub view reads as empty, and like any name not tested below it leads to the grid.
    const QString sub = homeSubView.value_or(QString());
    switch (menuIndex) {
    case Menu::home:
        // Tested before withJoin because the list of joins must open for a user who has none yet.
        if (sub == QLatin1String("joins"))
            return Page::joins;
        if (withJoin) {
            if (sub == QLatin1String("search"))
                return Page::search;
            if (sub == QLatin1String("dialpad"))
                return Page::dialpad;
            if (sub == QLatin1String("contacts"))
                return Page::contacts;
        }
        return Page::grid;
    case Menu::calls:
        // Pages that need a join fall back to the grid, since buildPageStack does not make them
        // without one.
        return withJoin ? Page::callRecords : Page::grid;
    case Menu::messages:
        return withJoin ? Page::chatInbox : Page::grid;
    case Menu::appWeb:
        return withJoin ? Page::appWeb : Page::grid;
    case Menu::account:
        return Page::account;
    case Menu::help:
        return withJoin ? Page::about : Page::aboutWeb;
    case Menu::chat:
        return withJoin ? Page::chat : Page::grid;
    case Menu::bookings:
        // buildPageStack makes the two booking pages only when bookings are enabled, so this must
        // not name them otherwise.
        if (!Globals::bookingEnabled)
            return Page::grid;
        return bookingScreenMode == 1 ? Page::bookingSecond : Page::bookings;
    // An index without a case shows the grid, which buildPageStack makes with or without a join.
    default:
        return Page::grid;
    }
}

HomePageWidget::Page HomePageWidget::pageToShow() const
{
    return pageFor(selectedMenuIndex, joinSelected());
}

QWidget *HomePageWidget::pageWidget(Page page) const
{
    // The web views live in members of their own and are not in _pages, so they are answered
    // before the search.
    if (page == Page::appWeb)
        return _appWebView;
    if (page == Page::aboutWeb)
        return _aboutWebView;
    // With bookingUseApp set, the second booking page is the shared empty page, not a web view.
    // ensurePage makes the same choice, and the two must agree.
    if (page == Page::bookingSecond)
        return Globals::bookingUseApp ? pageWidget(Page::empty) : _bookingWebView.data();
    // Holds at most one widget for each kind, because ensurePage adds one only after this search
    // has failed.
    for (const auto &[kind, widget] : _pages) {
        if (kind == page)
            return widget;
    }
    // Null means not made yet, which is the sign for ensurePage to make it.
    return nullptr;
}

PersistentWebView *HomePageWidget::appWebView() const
{
    return _appWebView;
}

PersistentWebView *HomePageWidget::aboutWebView() const
{
    return _aboutWebView;
}

PersistentWebView *HomePageWidget::bookingWebView() const
{
    return _bookingWebView;
}

QWidget *HomePageWidget::currentPage() const
{
    return _stack->currentWidget();
}

QString HomePageWidget::appTabLabel(const QString &homepagetablabel)
{
    // An empty name gives "App". Nine characters pass unchanged, while "Storefront" with ten
    // becomes "Storefron".
    if (homepagetablabel.isEmpty())
        return QStringLiteral("App");
    return homepagetablabel.size() > kAppLabelMax ? homepagetablabel.left(kAppLabelMax) : homepagetablabel;
}

QString HomePageWidget::appWebAddress(const QString &homepageurl)
{
    // An empty setting leads to the site's own page for this case. An address that names its
    // scheme is kept, and a bare host name gets the https scheme in front.
    if (homepageurl.isEmpty())
        return webSite(QStringLiteral("/pages/unavailable.html"));
    if (homepageurl.startsWith(QLatin1String("http://")) || homepageurl.startsWith(QLatin1String("https://")))
        return homepageurl;
    return QStringLiteral("https://") + homepageurl;
}

QWidget *HomePageWidget::ensurePage(Page page)
{
    // A page is made once and then reused, so it keeps its state between builds. What its
    // constructor is given, such as selectedExtensionNumber or the join's homepageurl, is read
    // only at that first time.
    if (QWidget *existing = pageWidget(page))
        return existing;
    QWidget *made = nullptr;
    switch (page) {
    case Page::grid:
        made = new ExtensionsGridView();
        break;
    case Page::callRecords:
        made = new PBXCDRPage(selectedExtensionNumber);
        break;
    case Page::chatInbox:
        made = new QvChatInbox2Page();
        break;
    case Page::appWeb:
        // The web views return from their own case so that they do not also land in _pages.
        _appWebView = new PersistentWebView(appWebAddress(Globals::sipjoinSelected->homepageurl));
        _stack->addWidget(_appWebView);
        return _appWebView;
    case Page::aboutWeb:
        _aboutWebView = new PersistentWebView(webSite(QStringLiteral("/pages/about.html")));
        _stack->addWidget(_aboutWebView);
        return _aboutWebView;
    case Page::bookingSecond:
        // Falls back to the one empty page, which is then found again under Page::empty.
        if (Globals::bookingUseApp)
            return ensurePage(Page::empty);
        _bookingWebView = new PersistentWebView(Globals::bookingUrl);
        _stack->addWidget(_bookingWebView);
        return _bookingWebView;
    case Page::bookings:
        made = new MyBookings();
        break;
    case Page::account:
        made = new MyAccountEditPage();
        break;
    case Page::about:
        made = new AboutPage();
        break;
    case Page::search:
        made = new ExtensionsSearchPage();
        break;
    case Page::dialpad:
        made = new KeypadWidget();
        break;
    case Page::contacts:
        made = new SelectPhoneContactPage();
        break;
    case Page::joins:
        made = new MySIPJoinsPage();
        break;
    case Page::chat:
        made = new QvChatPage(Globals::app().chatInbox, Globals::app().chatContact);
        // Remembers whom the page was made for. buildPageStack builds its key the same way, so
        // change both together. The line break keeps the parts apart: "a" with "bc" does not equal
        // "ab" with "c".
        _chatPeer = Globals::app().chatInbox.id + QLatin1Char('\n') + Globals::app().chatContact.to;
        break;
    case Page::empty:
        made = new EmptyPage();
        break;
    }
    // The stack becomes the owner; _pages only keeps a pointer for finding the page again.
    _stack->addWidget(made);
    _pages.emplace_back(page, made);
    return made;
}

void HomePageWidget::buildPageStack(bool withJoin)
{
    // Lists the pages to have ready, not the one to show. Every page pageFor can answer for the
    // same withJoin must be in here, or the stack would stay on its old page. Pages made earlier
    // and no longer listed are kept.
    std::vector<Page> pages;
    if (withJoin)
        pages = {Page::grid, Page::callRecords, Page::chatInbox, Page::appWeb};
    else
        pages = {Page::grid, Page::empty};
    if (Globals::bookingEnabled) {
        pages.push_back(Page::bookings);
        pages.push_back(Page::bookingSecond);
    }
    if (withJoin) {
        for (Page p :
             {Page::account, Page::about, Page::search, Page::dialpad, Page::contacts, Page::joins, Page::chat})
            pages.push_back(p);
    } else {
        for (Page p : {Page::account, Page::aboutWeb, Page::joins})
            pages.push_back(p);
    }

    // The conversation follows the current chat peer: a new peer, a new page.
    if (withJoin) {
        const QString peer = Globals::app().chatInbox.id + QLatin1Char('\n') + Globals::app().chatContact.to;
        if (QWidget *chat = pageWidget(Page::chat); chat && peer != _chatPeer) {
            for (auto it = _pages.begin(); it != _pages.end(); ++it) {
                if (it->first == Page::chat) {
                    // The entry must go before the ensurePage loop below, which would otherwise
                    // find the old page and make no new one. Erasing spoils the iterator, so the
                    // loop ends at once.
                    _pages.erase(it);
                    break;
                }
            }
            // Taking a widget out of the stack does not delete it, hence the deleteLater. That
            // waits for the event loop, so code of the old page that may still be running can
            // finish.
            _stack->removeWidget(chat);
            chat->deleteLater();
        }
    }
    for (Page p : pages)
        ensurePage(p);
    // The bookings page shows the booking screen its name says on every rebuild.
    if (auto *bookings = qobject_cast<MyBookings *>(pageWidget(Page::bookings)))
        bookings->rebuild();

    // Posted after the loop above, so that the account page exists before it is told to reload.
    // This happens on every build while that page is selected.
    if (withJoin && selectedMenuIndex == Menu::account)
        Globals::app().accountStreamController.post(busMessage(BusAction::reload));

    // Last, once all pages exist. If no widget is found, the stack keeps the page it shows.
    if (QWidget *shown = pageWidget(pageToShow()))
        _stack->setCurrentWidget(shown);
}

// ---------------------------------------------------------------- menu

void HomePageWidget::buildMenu()
{
    const bool withJoin = joinSelected();
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    const int sel = selectedMenuIndex;
    // A count below 1 gives an empty text, which MenuButton takes as no badge.
    auto badge = [](qint64 count) { return count >= 1 ? Globals::displayBadgeIntToString(count) : QString(); };

    QList<MenuEntry> entries;
    // The values are the label, the index a tap selects, whether a button is shown, whether it has
    // the border, and the badge text.
    entries.append({QStringLiteral("Home"), Menu::home, true, sel == Menu::home, {}});
    if (withJoin) {
        const bool connected = join->connected;
        entries.append(
            {QStringLiteral("Calls"), Menu::calls, connected, sel == Menu::calls, badge(join->myQvUser.missed)});
        // Leads back to an open conversation if that was the page before. Tap Calls while in a
        // chat: previousMenuIndex becomes chat, and this button now reopens the chat. After that
        // tap it is calls, so the button leads to the list again. Both pages mark this entry.
        entries.append({QStringLiteral("Messages"), previousMenuIndex == Menu::chat ? Menu::chat : Menu::messages,
                        connected, sel == Menu::messages || sel == Menu::chat, badge(join->myQvUser.unreadmessages)});
        entries.append({appTabLabel(join->homepagetablabel), Menu::appWeb, connected, sel == Menu::appWeb, {}});
    }
    if (Globals::bookingEnabled)
        entries.append({QStringLiteral("Bookings"), Menu::bookings, true, sel == Menu::bookings, {}});
    entries.append({QStringLiteral("My Account"), Menu::account, true, sel == Menu::account, {}});
    entries.append({QStringLiteral("Help"), Menu::help, true, false, {}});
    entries.append({QStringLiteral("Logout"), Menu::logout, true, false, {}});
    // A build that changes nothing in the menu keeps its buttons: a click
    // whose press came before the build still lands on the button released.
    if (entries == _menu)
        return;
    // Kept for the comparison in the next build. It has to match the buttons on screen, so set it
    // only when the row is really remade.
    _menu = entries;

    // The menu is made anew: the focus stays on the entry that had it.
    QString focusedEntry;
    bool ringed = false;
    if (QWidget *focused = QApplication::focusWidget();
        focused && _bottomBar->isAncestorOf(focused) && focused->objectName().startsWith(QLatin1String("menu:"))) {
        // Name and ring are both read before the bar takes the focus, since that step changes what
        // they would report.
        focusedEntry = focused->objectName();
        ringed = ZKFocusLook::ringedWidget() == focused;
        // Held by the bar while its buttons change, so that it passes nowhere.
        _bottomBar->setFocus(Qt::OtherFocusReason);
    }
    QList<QWidget *> row;
    for (int i = 0; i < entries.size(); ++i) {
        // Five entries make nine items: the entries with a gap between each pair.
        if (i > 0)
            row.append(new HorizontalSpacing(kMenuGap));
        // A hidden entry still puts an item in the row, so gaps and entries keep alternating.
        row.append(entries[i].shown ? makeMenuButton(entries[i]) : new EmptyPage());
    }
    _bottomBar->setItems(row);
    if (focusedEntry.isEmpty())
        return;
    for (QWidget *item : std::as_const(row)) {
        // Gives the focus back with the Tab reason if the old button wore the ring. If the entry
        // is gone or not visible, the focus stays on the bar.
        if (item->objectName() == focusedEntry && item->isVisible())
            item->setFocus(ringed ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

QWidget *HomePageWidget::makeMenuButton(const MenuEntry &entry)
{
    // Also the icon for any index without a case, Home among them.
    char32_t glyph = PhoneGlyph::home;
    switch (entry.index) {
    case Menu::calls:
        glyph = PhoneGlyph::call;
        break;
    // Both indexes share an icon because the Messages entry can carry either one.
    case Menu::messages:
    case Menu::chat:
        glyph = PhoneGlyph::message;
        break;
    case Menu::appWeb:
        glyph = PhoneGlyph::web;
        break;
    case Menu::bookings:
        glyph = PhoneGlyph::calendar;
        break;
    case Menu::account:
        glyph = PhoneGlyph::settings;
        break;
    case Menu::help:
        glyph = PhoneGlyph::help;
        break;
    case Menu::logout:
        glyph = PhoneGlyph::logout;
        break;
    default:
        break;
    }
    auto *button = new MenuButton(entry, glyph, nullptr);
    const int index = entry.index;
    // Only the number is captured, so the click does not depend on the button's entry. With the
    // shell as context, the connection ends when the shell goes.
    connect(button, &QAbstractButton::clicked, this, [this, index] { _onMenuTapped(index); });
    return button;
}

void HomePageWidget::_onMenuTapped(int index)
{
    if (index == Menu::home)
        Globals::currentExtensionsView = QStringLiteral("grid");
    // Leaves before any menu state changes, so after Cancel the user is still on the same page.
    if (index == Menu::logout) {
        _showLogoutAlertDialog();
        return;
    }
    const std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
    // The count is cleared at once so that the build below shows no badge; the join's own update
    // waits for the event loop. The captured shared pointer keeps this join alive even if another
    // is selected by then.
    if (index == Menu::calls && join->myQvUser.missed > 0) {
        join->myQvUser.missed = 0;
        QTimer::singleShot(0, this, [join] {
            detach(join->getMyQvUserIfNeeded(true, false), QStringLiteral("getMyQvUserIfNeeded()"));
        });
    }
    // Only the message list clears the count. A tap that leads back to a conversation carries
    // Menu::chat and leaves it alone.
    if (index == Menu::messages && join->myQvUser.unreadmessages > 0) {
        join->myQvUser.unreadmessages = 0;
        QTimer::singleShot(0, this, [join] {
            detach(join->getMyQvUserIfNeeded(false, true), QStringLiteral("getMyQvUserIfNeeded()"));
        });
    }
    // Must be saved before the new index overwrites it; buildMenu uses it to decide where the
    // Messages button leads.
    previousMenuIndex = selectedMenuIndex;
    selectedMenuIndex = index;
    _focusOpenedPage = true;
    // Read before the rebuild, in which the menu may replace the ringed button. A ring inside the
    // shell is taken as a sign that the keys are in use, and focusOpenedPage passes the look on.
    const QWidget *ringed = ZKFocusLook::ringedWidget();
    _openedByKeys = ringed && isAncestorOf(ringed);
    rebuild();
}

void HomePageWidget::_showLogoutAlertDialog()
{
    std::vector<AlertDialog::Action> actions;
    actions.push_back({QStringLiteral("OK"),
                       [](AlertDialog *dialog) {
                           // The dialog closes first and the logout is posted after logoutDelay.
                           // The timer hangs on the stream, not on the dialog or the shell, so it
                           // does not need either of them to fire.
                           dialog->dismiss();
                           BroadcastStream *main = &Globals::app().mainStreamController;
                           QTimer::singleShot(logoutDelay, main,
                                              [main] { main->post(busMessage(BusAction::main_logout)); });
                       },
                       true});
    actions.push_back({QStringLiteral("Cancel"), [](AlertDialog *dialog) { dialog->dismiss(); }});
    AlertDialog::open(this, QStringLiteral("Logout"), QStringLiteral("Confirm logout?"), std::move(actions));
}

// ---------------------------------------------------------------- page switches

void HomePageWidget::_showJoinsPage()
{
    // Sets the same state as a message would. previousMenuIndex is left alone, so this switch does
    // not change where the Messages button leads.
    selectedMenuIndex = Menu::home;
    homeSubView = QStringLiteral("joins");
    rebuild();
}

void HomePageWidget::_showChatPage()
{
    const Globals::Bus &app = Globals::app();
    // A conversation needs both an inbox and a contact; with either one empty the message list
    // opens instead. For a new peer the rebuild then replaces the old chat page.
    selectedMenuIndex = !app.chatInbox.id.isEmpty() && !app.chatContact.to.isEmpty() ? Menu::chat : Menu::messages;
    rebuild();
}

void HomePageWidget::_showJoinUseMapPage()
{
    selectedMenuIndex = Menu::joinUseMap;
    rebuild();
}
