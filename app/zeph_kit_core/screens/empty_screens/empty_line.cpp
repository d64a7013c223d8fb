#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

ZKEmptyLine::ZKEmptyLine(const QString &text, QWidget *parent)
    : Heading6Text(text, {.weight = 300, .color = ZKPalette::black54, .align = Qt::AlignHCenter}, parent)
{
    setObjectName(QStringLiteral("emptyLine"));
    // A note, not a control: Tab passes it by.
    setFocusPolicy(Qt::NoFocus);
}
