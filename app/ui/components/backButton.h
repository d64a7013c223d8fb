#pragma once

class QAbstractButton;
class QWidget;

// The back arrow of a pushed page's app bar (tooltip "Back"): it closes the
// page's route without a result, as Escape does.
QAbstractButton *backButton(QWidget *page, QWidget *parent);
