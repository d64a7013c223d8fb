#include "app/ui/components/listParts.h"

#include "app/utils/textCut.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace listParts {

QLineEdit *searchInput(const QString &hint, const QString &objectName, std::function<void(const QString &)> onChanged,
                       QWidget *parent)
{
    auto *input = new QLineEdit(parent);
    input->setObjectName(objectName);
    input->setPlaceholderText(hint);
    input->setFrame(false);
    input->setFont(ZKFonts::text(20, 500));
    input->setContentsMargins(12, 8, 12, 8);
    QObject::connect(input, &QLineEdit::textChanged, input, std::move(onChanged));
    return input;
}

QWidget *twoLineCard(const QString &first, const QString &second, const QString &objectName,
                     std::function<void()> onTap)
{
    auto *card = new QFrame();
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; }").arg(objectName));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(14, 8, 14, 8);
    auto *top = new QLabel(cutForList(first), card);
    top->setTextFormat(Qt::PlainText);
    top->setFont(ZKFonts::text(20, 500));
    auto *below = new QLabel(cutForList(second), card);
    below->setTextFormat(Qt::PlainText);
    below->setFont(ZKFonts::text(ZKSizes::appDefaultTextSize, 400));
    rows->addWidget(top);
    rows->addWidget(below);
    return GestureExtension::tapGesture(card, std::move(onTap));
}

QWidget *scrollingColumn(QWidget *parent, QVBoxLayout **rows, int bottom)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(8, 8, 8, bottom);
    column->setSpacing(6);
    column->addStretch(1);
    scroll->setWidget(holder);
    *rows = column;
    return scroll;
}

} // namespace listParts
