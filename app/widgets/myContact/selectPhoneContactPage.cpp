#include "app/widgets/myContact/selectPhoneContactPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/directory.h"
#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/sip/callModel.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/listParts.h"
#include "app/widgets/myContact/addContactSheet.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "base/async.h"
#include "base/console.h"

#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kGap = 8;
constexpr int kMargin = 8;
constexpr double kCardAspect = 3.5;
} // namespace

// The cards laid out in columns that follow the width: gaps of 8, a margin
// of 8, each card 3.5 times as wide as high.
class ContactCardGrid final : public QWidget {
public:
    explicit ContactCardGrid(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setCards(const QList<QWidget *> &cards)
    {
        _cards = cards;
        for (QWidget *card : cards) {
            card->setParent(this);
            card->show();
        }
        place();
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        const int columns = SelectPhoneContactPage::columnsFor(width);
        const int rows = (int(_cards.size()) + columns - 1) / columns;
        const double card = cardWidth(width) / kCardAspect;
        return int(std::ceil(2 * kMargin + rows * card + std::max(0, rows - 1) * kGap));
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    [[nodiscard]] static double cardWidth(int width)
    {
        const int columns = SelectPhoneContactPage::columnsFor(width);
        return std::max(1.0, (width - 2.0 * kMargin - (columns - 1) * kGap) / columns);
    }

    void place()
    {
        const int columns = SelectPhoneContactPage::columnsFor(width());
        const double w = cardWidth(width());
        const double h = w / kCardAspect;
        for (int i = 0; i < _cards.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            _cards[i]->setGeometry(QRectF(kMargin + column * (w + kGap), kMargin + row * (h + kGap), w, h).toRect());
        }
        const int h2 = heightForWidth(width());
        if (height() != h2)
            setFixedHeight(h2);
    }

    QList<QWidget *> _cards;
};

SelectPhoneContactPage::SelectPhoneContactPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SelectPhoneContactPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildToInput());
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    _grid = new ContactCardGrid(holder);
    holderColumn->addWidget(_grid);
    _empty = new ZKEmptyLine(QString(), holder);
    _empty->setObjectName(QStringLiteral("contactsEmpty"));
    _empty->hide();
    holderColumn->addSpacing(24);
    holderColumn->addWidget(_empty, 0, Qt::AlignHCenter);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    _buildFloatingButtons();

    _search->clear();
    detach(_fetchContacts(), QStringLiteral("_fetchContacts()"));
}

SelectPhoneContactPage::~SelectPhoneContactPage() = default;

int SelectPhoneContactPage::columnsFor(int width)
{
    if (width >= 1200)
        return 4;
    if (width >= 900)
        return 3;
    if (width >= 600)
        return 2;
    return 1;
}

int SelectPhoneContactPage::columns() const
{
    return columnsFor(_grid->width());
}

void SelectPhoneContactPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _search->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> SelectPhoneContactPage::_fetchContacts()
{
    QPointer<SelectPhoneContactPage> self(this);
    std::optional<std::vector<ContactPhoneModel>> list;
    try {
        list = co_await Globals::httpGetContactPhoneList();
    } catch (const std::exception &e) {
        // Unreachable: no contacts and no message, as for a refusal.
        print(QStringLiteral("_fetchContacts() ex=") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (list) {
        for (const ContactPhoneModel &contact : *list) {
            _contacts.push_back(contact);
            _shown.emplace_back(contact);
        }
    }
    _loaded = true;
    _rebuild();
}

QWidget *SelectPhoneContactPage::_buildToInput()
{
    _search = listParts::searchInput(
        QStringLiteral("Search"), QStringLiteral("contactSearch"),
        [this](const QString &text) { _typeaheadContacts(text); }, this);
    return _search;
}

QWidget *SelectPhoneContactPage::_buildRow(const TypeAheadContactPhoneModel &item)
{
    const QString whole = item.number;
    return listParts::twoLineCard(item.number, item.name, QStringLiteral("contactCard"),
                                  [whole] { detach(Globals::doDial(whole, false), QStringLiteral("contact dial")); });
}

void SelectPhoneContactPage::_buildFloatingButtons()
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _add = new FloatingButton(
        PhoneGlyph::personAdd, QStringLiteral("Add new contact"), [this] { _showAddContactModal(); }, holder);
    auto *back = new FloatingButton(
        PhoneGlyph::arrowBack, QStringLiteral("Back"),
        [] { Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions)); }, holder);
    column->addWidget(_add);
    column->addWidget(back);
    pinToCorner(holder, 16, 16);
}

void SelectPhoneContactPage::_typeaheadContacts(const QString &text)
{
    const QString typed = text.toLower();
    _shown.clear();
    for (const ContactPhoneModel &contact : _contacts) {
        if (!contact.name.toLower().startsWith(typed))
            continue;
        TypeAheadContactPhoneModel row;
        row.number = contact.number.toLower();
        row.name = contact.name;
        _shown.push_back(row);
    }
    _rebuild();
}

void SelectPhoneContactPage::_showAddContactModal()
{
    if (_sheet)
        return;
    QPointer<SelectPhoneContactPage> self(this);
    auto *sheet = new AddContactSheet(
        [](ContactPhoneModel contact) { return Globals::httpUpsertContactPhone(std::move(contact)); },
        [self](const ContactPhoneModel &contact) {
            if (!self)
                return;
            self->_contacts.push_back(contact);
            self->_shown.emplace_back(contact);
            self->_rebuild();
        });
    _sheet = sheet;
    NavigationService::instance().showBottomSheet(this, sheet, 0.6);
}

void SelectPhoneContactPage::_rebuild()
{
    for (QWidget *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    for (const TypeAheadContactPhoneModel &item : _shown)
        _cards << _buildRow(item);
    _grid->setCards(_cards);
    // Once loaded, an empty list says so: no contacts, or none found.
    _empty->setText(_contacts.empty() ? tr("No contacts") : tr("No results"));
    _empty->setVisible(_loaded && _shown.empty());
}
