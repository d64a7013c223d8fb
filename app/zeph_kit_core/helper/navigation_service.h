#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class ZKClipRect;

// THE page stack of the app. The app root makes one ZKNavigator with its home
// page and binds it to NavigationService; the root view, the shell and every
// page push onto this one stack, directly or through the service.
//
// A route is one of:
//  - page: fills the navigator; the routes below it are hidden;
//  - fullscreenDialog: the same, marked as a dialog (a page may show a close
//    icon instead of a back arrow for it);
//  - bottomSheet: a modal sheet over the route below it: a barrier (black at
//    54 %) covers the navigator and closes the sheet when tapped; the sheet
//    sits at the bottom, white, a fraction of the navigator's height, its top
//    corners rounded 20; dragging it down by a third of its height closes it.
//
// The navigator owns every route widget: push() reparents it, popping
// deletes it later. The first route (the home page) is never popped.
//
// A pushed route takes the keyboard focus; closing it gives the focus back to
// where it was before. Escape, wherever the focus is inside the navigator and
// nothing there takes the key itself, is the back action: it closes the top
// sheet as a tap on its barrier does, and pops the top page or dialog as
// going back does (NavigationService::goBack on the app's bound navigator).
class ZKNavigator : public QWidget {
    Q_OBJECT
public:
    enum class RouteKind { page, fullscreenDialog, bottomSheet };

    explicit ZKNavigator(QWidget *home, QWidget *parent = nullptr);
    ~ZKNavigator() override;

    void push(QWidget *page, RouteKind kind = RouteKind::page);
    void pushBottomSheet(QWidget *content, double heightFraction);

    // Pops the top route when a route lies below it; false when none did.
    bool maybePop();
    // What Escape does: closes the top route the way the user closes it
    // (a sheet as its barrier does, a page or dialog by going back); false
    // when only the first route is shown.
    bool back();
    // Closes the route that holds widget, leaving any route above it in
    // place; false when widget lies in no route or in the first one.
    bool popRouteOf(const QWidget *widget);

    [[nodiscard]] bool canPop() const { return _routes.size() > 1; }
    [[nodiscard]] int depth() const { return int(_routes.size()); }
    // The page or the sheet's content of a route, 0 being the home page.
    [[nodiscard]] QWidget *routeAt(int index) const;
    [[nodiscard]] RouteKind kindAt(int index) const;
    [[nodiscard]] QWidget *topRoute() const { return routeAt(depth() - 1); }
    // The index of the route whose page or sheet holds widget, or -1.
    [[nodiscard]] int routeIndexOf(const QWidget *widget) const;
    // The sheet panel of a bottom-sheet route (its geometry is the sheet's), else null.
    [[nodiscard]] ZKClipRect *sheetPanelAt(int index) const;

    // The navigator that encloses a widget, or null.
    static ZKNavigator *of(const QWidget *widget);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> frame; // the widget placed in the navigator
        QPointer<QWidget> content;
        RouteKind kind;
        QPointer<QWidget> focusBefore; // where the focus was when it was pushed
    };
    void add(Route route);
    void place(Route &route);
    void popFrom(std::size_t index);
    void relayout();

    std::vector<Route> _routes;
};

// The routing helper of the kit and the hotel booking: pushes pages on the
// app's one navigator from anywhere, without a context of the caller.
// Nothing here reports a failure; without a bound navigator a push prints
// one console line and drops the page.
class NavigationService final {
public:
    static NavigationService &instance();

    // The app root hands over its navigator once (the navigator key).
    void bind(ZKNavigator *navigator);
    [[nodiscard]] ZKNavigator *navigator() const { return _navigator; }

    // Pushes page as a new route above the current one.
    void navigate(QWidget *page);
    // The same, the route marked as a full-screen dialog.
    void fullscreenDialog(QWidget *page);
    // Closes the app's snack bar when one is shown; otherwise pops the top
    // route when a route lies below it; else nothing happens.
    void goBack();
    // Closes the sheet or dialog that holds context (on the navigator that
    // encloses it). The home page is never closed.
    void closePopup(const QWidget *context);
    // A modal bottom sheet over the page of context (the bound navigator
    // when context lies in none).
    void showBottomSheet(const QWidget *context, QWidget *content, double heightFraction);
    // The top route's view: where focus and the current page are looked up.
    [[nodiscard]] QWidget *currentContext() const;

private:
    NavigationService() = default;
    [[nodiscard]] bool ready(QWidget *page) const;

    QPointer<ZKNavigator> _navigator;
};
