#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QWidget;

// What the kit needs of the app it is part of, handed over by the app at
// start. The kit never reaches into the app itself: without a seam set, a
// network picture stays empty and there is no snack bar to show or close.
namespace ZKSeams {

// Fetches the picture at url for owner and calls done once on the Qt thread
// with its bytes, or with none when it could not be fetched. Once owner is
// gone the fetch stops and done is not called.
using PictureFetcher =
    std::function<void(const QUrl &url, QObject *owner, std::function<void(const QByteArray &bytes)> done)>;

// The app's snack bar: show a message on the window of context; dismiss the
// message on screen, false when none was shown.
struct SnackPresenter {
    std::function<void(const QWidget *context, const QString &text)> show;
    std::function<bool()> dismiss;
};

void setPictureFetcher(PictureFetcher fetcher);
void setSnackPresenter(SnackPresenter presenter);

// The kit's side of the seams.
void fetchPicture(const QUrl &url, QObject *owner, std::function<void(const QByteArray &bytes)> done);
void showSnack(const QWidget *context, const QString &text);
[[nodiscard]] bool dismissSnack();

} // namespace ZKSeams
