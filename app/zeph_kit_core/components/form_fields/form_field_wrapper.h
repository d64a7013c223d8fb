#pragma once

#include "app/zeph_kit_core/components/form_fields/form_field_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class BaseText;
class KitTextEdit;

// The frame that the kit's fields put around their content, in one of the
// looks of FormFieldStyle: a fill, a border of 0.5 in the dark border
// colour, square, rounded or pill corners, and an optional title above the
// frame, on a tab, or set into its top border. noStyle shows the content
// bare, without the title.
class FormFieldWrapper final : public QWidget {
    Q_OBJECT
public:
    FormFieldWrapper(QWidget *child, std::optional<QString> title, bool focused, FormFieldStyle style,
                     QWidget *parent = nullptr);

    // Only the underline of style2 shows the focus.
    void setFocused(bool focused);
    // Keeps `focused` in step with the keyboard focus of the framed field.
    void followFocusOf(KitTextEdit *editor);
    [[nodiscard]] bool focused() const { return _focused; }
    [[nodiscard]] FormFieldStyle style() const { return _style; }
    [[nodiscard]] QWidget *child() const { return _child; }
    // The framed box (null for noStyle) and the title view (null when none shows).
    [[nodiscard]] QWidget *frame() const { return _frame; }
    [[nodiscard]] QWidget *titleView() const { return _titleView; }
    // The colour of style2's underline now.
    [[nodiscard]] QColor lineColor() const;

    struct Look {
        std::optional<QColor> fill; // none: transparent
        bool border = false;
        double radius = 0;
    };
    [[nodiscard]] static Look lookOf(FormFieldStyle style);

private:
    QWidget *_child;
    bool _focused;
    FormFieldStyle _style;
    QWidget *_frame = nullptr;
    QWidget *_titleView = nullptr;
    QWidget *_line = nullptr;
};
