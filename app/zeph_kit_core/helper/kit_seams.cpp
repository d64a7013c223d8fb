#include "app/zeph_kit_core/helper/kit_seams.h"

namespace ZKSeams {

namespace {

PictureFetcher &pictureFetcher()
{
    static PictureFetcher fetcher;
    return fetcher;
}

SnackPresenter &snackPresenter()
{
    static SnackPresenter presenter;
    return presenter;
}

} // namespace

void setPictureFetcher(PictureFetcher fetcher)
{
    pictureFetcher() = std::move(fetcher);
}

void setSnackPresenter(SnackPresenter presenter)
{
    snackPresenter() = std::move(presenter);
}

void fetchPicture(const QUrl &url, QObject *owner, std::function<void(const QByteArray &bytes)> done)
{
    if (const PictureFetcher &fetcher = pictureFetcher())
        fetcher(url, owner, std::move(done));
}

void showSnack(const QWidget *context, const QString &text)
{
    if (const auto &show = snackPresenter().show)
        show(context, text);
}

bool dismissSnack()
{
    const auto &dismiss = snackPresenter().dismiss;
    return dismiss && dismiss();
}

} // namespace ZKSeams
