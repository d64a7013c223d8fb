#include "app/widgets/myPhone/extensionsSearchPage.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/utils/textCut.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/async.h"
#include "base/console.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ExtensionsSearchPage::ExtensionsSearchPage(QWidget *parent) : QWidget(parent), _join(Globals::sipjoinSelected)
{
    setObjectName(QStringLiteral("ExtensionsSearchPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleNavigationBar(QStringLiteral("Search"), 40, this));
    column->addWidget(_buildToInput());

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHolder = new QWidget(scroll);
    _list = new QVBoxLayout(listHolder);
    _list->setContentsMargins(8, 8, 8, 88);
    _list->setSpacing(6);
    _list->addStretch(1);
    scroll->setWidget(listHolder);
    column->addWidget(scroll, 1);

    _buildFloatingButtons();
}

ExtensionsSearchPage::~ExtensionsSearchPage() = default;

void ExtensionsSearchPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _to->setFocus(Qt::OtherFocusReason);
}

QWidget *ExtensionsSearchPage::_buildToInput()
{
    _to = new QLineEdit(this);
    _to->setObjectName(QStringLiteral("searchTo"));
    _to->setPlaceholderText(QStringLiteral("To:"));
    _to->setFrame(false);
    _to->setFont(ZKFonts::text(20, 500));
    _to->setContentsMargins(12, 8, 12, 8);
    connect(_to, &QLineEdit::textChanged, this, [this](const QString &text) { _loadMore(text); });
    return _to;
}

QWidget *ExtensionsSearchPage::_buildRow(const TypeAheadExtensionModel &item)
{
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("searchResult"));
    card->setStyleSheet(QStringLiteral("QFrame#searchResult { background: white; border-radius: 8px; }"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 10, 16, 10);
    auto *name = new QLabel(cutForList(item.name), card);
    name->setTextFormat(Qt::PlainText);
    name->setFont(ZKFonts::text(20, 500));
    auto *exten = new QLabel(cutForList(item.extension), card);
    exten->setTextFormat(Qt::PlainText);
    exten->setFont(ZKFonts::text(14, 400));
    rows->addWidget(name);
    rows->addWidget(exten);
    const QString number = item.extension;
    return GestureExtension::tapGesture(card, [number] {
        if (number.isEmpty())
            return;
        Globals::app().homeStreamController.post(
            busMessage(BusAction::dial, {{BusKey::number, number}, {BusKey::hasvideo, QStringLiteral("false")}}));
    });
}

QWidget *ExtensionsSearchPage::_buildFloatingButtons()
{
    auto *back = new FloatingButton(PhoneGlyph::arrowBack, QStringLiteral("Back"), [] {
        Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions));
    }, this);
    back->setObjectName(QStringLiteral("searchBack"));
    pinToCorner(back, 16, 16);
    return back;
}

void ExtensionsSearchPage::_loadMore(const QString &q)
{
    const std::uint64_t sequence = ++_sent;
    QTimer::singleShot(0, this, [this, q, sequence] {
        detach(_request(q, sequence), QStringLiteral("TYPEAHEAD_EXTENSIONS"));
    });
}

QCoro::Task<void> ExtensionsSearchPage::_request(QString q, std::uint64_t sequence)
{
    QPointer<ExtensionsSearchPage> self(this);
    const std::shared_ptr<SipJoinModel> join = _join;
    try {
        Json request = Json::object();
        request["type"] = "TYPEAHEAD_EXTENSIONS";
        request["q"] = ss(q);
        request["username"] = ss(pbxRequest::sessionUserName());
        // The page's own join, with its texts as they are: no key is fetched here.
        Json body = Json::object();
        body["data"] = ss(cryptojs_aes_encryption_helper::encryptAES(QString::fromUtf8(dumpJson(request)),
                                                                     join->kiv_key, join->kiv_iv));
        const QUrl url = pbxRequest::address(join->hostname, QStringLiteral("/api"));
        const common::HttpAnswer answer = co_await pbxRequest::post(url, std::move(body), std::nullopt, QString());
        if (!self || answer.status != 200)
            co_return;
        const Json decoded = parseJson(answer.body);
        std::vector<TypeAheadExtensionModel> items =
            jr::list(jr::object(decoded, "answer"), "data", &TypeAheadExtensionModel::fromJson);
        if (sequence <= _shown)
            co_return;
        _shown = sequence;
        _items = std::move(items);
        _showResults();
    } catch (const std::exception &e) {
        print(QStringLiteral("419: ex=") + QString::fromUtf8(e.what()));
    }
}

void ExtensionsSearchPage::_showResults()
{
    for (QWidget *card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    int at = 0;
    for (const TypeAheadExtensionModel &item : _items) {
        QWidget *card = _buildRow(item);
        _list->insertWidget(at++, card);
        _cards << card;
    }
}
