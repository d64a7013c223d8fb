#pragma once

#include <QWidget>

class QTextDocument;

// The review form of a stay: a rating bar and a text that reach nothing
// outside the form; "Send Review" does nothing.
class WriteReview final : public QWidget {
    Q_OBJECT
public:
    explicit WriteReview(QWidget *parent = nullptr);

private:
    QTextDocument *_review;
};
