#include "app/zeph_kit_core/components/form_fields/form_field_wrapper.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr double kBorderWidth = 0.5;
constexpr int kInset = 8;
constexpr int kTitleGap = 8;
constexpr int kTabSidePadding = 25;
constexpr int kTabPadding = 5;
constexpr int kInsetTop = 10;
constexpr int kInsetMinHeight = 80;

// The framed box: its fill, border and corners, the content 8 in from the
// left and right edges and given all the width.
ZKBox *frameBox(QWidget *child, const FormFieldWrapper::Look &look, QWidget *parent)
{
    auto *frame = new ZKBox(parent);
    frame->setObjectName(QStringLiteral("formFieldFrame"));
    frame->setFill(look.fill);
    if (look.border)
        frame->setBorder(ZKPalette::darkBorder, kBorderWidth);
    frame->setRadius(look.radius);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(kInset, 0, kInset, 0);
    row->setSpacing(0);
    row->addWidget(child, 1);
    return frame;
}

// The title on a patch of its own colour, with its own padding.
QWidget *titlePatch(const QString &title, const QColor &fill, QMargins padding, QWidget *parent)
{
    auto *patch = new QWidget(parent);
    patch->setObjectName(QStringLiteral("formFieldTitlePatch"));
    patch->setAutoFillBackground(true);
    QPalette palette = patch->palette();
    palette.setColor(QPalette::Window, fill);
    patch->setPalette(palette);
    auto *box = new QHBoxLayout(patch);
    box->setContentsMargins(padding);
    box->addWidget(new BodySmallText(title, {.weight = 600, .color = ZKPalette::darkText}, patch));
    patch->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return patch;
}

// style2's underline: a bar 0.5 high across the full width.
class UnderLine final : public QWidget {
public:
    explicit UnderLine(const FormFieldWrapper *wrapper, QWidget *parent) : QWidget(parent), _wrapper(wrapper)
    {
        setObjectName(QStringLiteral("formFieldLine"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), kBorderWidth), _wrapper->lineColor());
    }

private:
    const FormFieldWrapper *_wrapper;
};

} // namespace

FormFieldWrapper::Look FormFieldWrapper::lookOf(FormFieldStyle style)
{
    const QColor grey = ZKPalette::lightFill;
    const QColor white = ZKPalette::white;
    switch (style) {
    case FormFieldStyle::noStyle:
        return {};
    case FormFieldStyle::style1:
        return {std::nullopt, true, 15};
    case FormFieldStyle::style2:
        return {std::nullopt, false, 0};
    case FormFieldStyle::style3:
        return {grey, false, 0};
    case FormFieldStyle::style4:
        return {grey, false, 15};
    case FormFieldStyle::style5:
        return {grey, true, 15};
    case FormFieldStyle::style6:
        return {grey, true, 100};
    case FormFieldStyle::style7:
        return {std::nullopt, true, 0};
    case FormFieldStyle::style8:
        return {grey, true, 0};
    case FormFieldStyle::style9:
        return {white, true, 0};
    case FormFieldStyle::style10:
        return {white, true, 15};
    }
    return {};
}

FormFieldWrapper::FormFieldWrapper(QWidget *child, std::optional<QString> title, bool focused, FormFieldStyle style,
                                   QWidget *parent)
    : QWidget(parent), _child(child), _focused(focused), _style(style)
{
    if (style == FormFieldStyle::noStyle) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(child);
        return;
    }
    _frame = frameBox(child, lookOf(style), this);

    if (style == FormFieldStyle::style9 || style == FormFieldStyle::style10) {
        // The frame starts 10 below the top; the title sits over its top
        // border on a white patch, which hides the border behind it.
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->setRowMinimumHeight(0, kInsetTop);
        grid->addWidget(_frame, 1, 0);
        grid->setRowStretch(1, 1);
        if (title) {
            _titleView =
                titlePatch(*title, ZKPalette::white, QMargins(kTabSidePadding, 0, kTabSidePadding, kTabPadding), this);
            auto *holder = new QHBoxLayout;
            holder->setContentsMargins(kInset, 0, 0, 0);
            holder->addWidget(_titleView);
            holder->addStretch(1);
            grid->addLayout(holder, 0, 0, 2, 1, Qt::AlignTop);
            _titleView->raise();
        }
        setMinimumHeight(kInsetMinHeight);
        return;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (title) {
        if (style == FormFieldStyle::style8) {
            _titleView = titlePatch(*title, ZKPalette::lightFill,
                                    QMargins(kTabSidePadding, kTabPadding, kTabSidePadding, kTabPadding), this);
            column->addWidget(_titleView, 0, Qt::AlignLeft);
        } else {
            _titleView = new BodySmallText(*title, {.weight = 600, .color = ZKPalette::darkText}, this);
            column->addWidget(_titleView);
            column->addSpacing(kTitleGap);
        }
    }
    column->addWidget(_frame);
    if (style == FormFieldStyle::style2) {
        _line = new UnderLine(this, this);
        column->addWidget(_line);
    }
}

void FormFieldWrapper::setFocused(bool focused)
{
    if (_focused == focused)
        return;
    _focused = focused;
    if (_line)
        _line->update();
}

void FormFieldWrapper::followFocusOf(KitTextEdit *editor)
{
    connect(editor, &KitTextEdit::focusChanged, this, [this](bool focused) { setFocused(focused); });
}

QColor FormFieldWrapper::lineColor() const
{
    return _focused ? ZKPalette::accent : ZKPalette::slate;
}
