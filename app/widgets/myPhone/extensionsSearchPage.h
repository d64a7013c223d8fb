#pragma once

#include "app/models/myPhone/typeAheadExtensionModel.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QVBoxLayout;
class SipJoinModel;
class ZKEmptyLine;

// The extension search: the user types part of a name or number and the PBX
// of the join answers with matching extensions ("TYPEAHEAD_EXTENSIONS"); a
// tap on a result asks the shell to dial it. The page searches the join that
// was selected when it was made, whatever is selected later.
class ExtensionsSearchPage final : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionsSearchPage(QWidget *parent = nullptr);
    ~ExtensionsSearchPage() override;

    [[nodiscard]] QLineEdit *searchField() const { return _to; }
    [[nodiscard]] const std::vector<TypeAheadExtensionModel> &results() const { return _items; }
    // One card per result, in order.
    [[nodiscard]] QList<QWidget *> resultCards() const { return _cards; }
    [[nodiscard]] std::shared_ptr<SipJoinModel> join() const { return _join; }
    // The line that says a search found nothing; hidden otherwise.
    [[nodiscard]] ZKEmptyLine *emptyLine() const { return _empty; }

protected:
    // Escape goes back as the corner's arrow does.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_buildToInput();
    QWidget *_buildRow(const TypeAheadExtensionModel &item);
    QWidget *_buildFloatingButtons();
    void _loadMore(const QString &q);
    [[nodiscard]] QCoro::Task<void> _request(QString q, std::uint64_t sequence);
    void _showResults(const QString &q);

    std::shared_ptr<SipJoinModel> _join;
    QLineEdit *_to = nullptr;
    QVBoxLayout *_list = nullptr;
    QList<QWidget *> _cards;
    ZKEmptyLine *_empty = nullptr;
    std::vector<TypeAheadExtensionModel> _items;
    // Answers may come back in any order: an answer older than the one shown is dropped.
    std::uint64_t _sent = 0;
    std::uint64_t _shown = 0;
};
