#pragma once

#include <QObject>

#include <memory>

// Owns a QObject and frees it with deleteLater. For objects whose signals
// resume a coroutine directly (a QNetworkReply's finished() under QCoro):
// when the coroutine then ends and frees the object, the emission that
// resumed it is still under way, so a plain delete would pull the object
// from under it.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <typename T> using LaterPtr = std::unique_ptr<T, DeleteLater>;
