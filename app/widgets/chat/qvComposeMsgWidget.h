#pragma once

#include "app/models/myPhone/typeAheadContactModel.h"
#include "app/models/qvContactModel.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

// The "New Message" page: every change of the "To:" text asks the selected
// join's PBX for matching contacts ("TYPEAHEAD_CONTACTS"); a tap on one
// closes the page and hands it back as {"data": the contact}.
class QvComposeMsgWidget final : public QWidget {
    Q_OBJECT
public:
    explicit QvComposeMsgWidget(QWidget *parent = nullptr);
    ~QvComposeMsgWidget() override;

    // Opens the page as a full page and completes with the contact picked,
    // or none when the page was left without one.
    [[nodiscard]] static QCoro::Task<std::optional<QvContactModel>> open();
    // The contact of the page's result text, or none.
    static std::optional<QvContactModel> contactOf(const QString &result);

    [[nodiscard]] QLineEdit *toField() const { return _to; }
    [[nodiscard]] const std::vector<TypeAheadContactModel> &results() const { return _results; }
    [[nodiscard]] QList<QWidget *> resultCards() const { return _cards; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _loadMore(const QString &text);
    [[nodiscard]] QCoro::Task<void> _request(QString text, std::uint64_t sequence);
    void _rebuild();
    void _pick(const TypeAheadContactModel &contact);

    QLineEdit *_to = nullptr;
    QVBoxLayout *_list = nullptr;
    QList<QWidget *> _cards;
    std::vector<TypeAheadContactModel> _results;
    // Answers come back in any order: the newest text's answer stays, an older one arriving later is dropped.
    std::uint64_t _sent = 0;
};
