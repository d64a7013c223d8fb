#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QTextDocument;

// The booking section's form fields: the kit's text field and mobile-number
// field in form-field style 5. The document belongs to the screen that
// makes the field.
class AppTextField final : public QWidget {
    Q_OBJECT
public:
    AppTextField(QTextDocument *controller, const QString &hint, std::optional<QString> title = std::nullopt,
                 std::optional<int> maxLines = std::nullopt, QWidget *parent = nullptr);
};

class AppMobileTextField final : public QWidget {
    Q_OBJECT
public:
    AppMobileTextField(QTextDocument *controller, const QString &hint, QWidget *parent = nullptr);
};
