#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

#include <QVBoxLayout>

FlowScreen::FlowScreen(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void FlowScreen::buildNow()
{
    QWidget *next = build();
    if (_shown) {
        // It may hold the handler that asked for this build.
        _shown->hide();
        _shown->deleteLater();
    }
    _shown = next;
    layout()->addWidget(next);
    next->show();
}

FlowScreen *FlowScreen::holder() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *screen = qobject_cast<FlowScreen *>(w))
            return screen;
    return nullptr;
}
