#include "app/globals/common.h"

#include <QNetworkAccessManager>

namespace common {

QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager();
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return *manager;
}

} // namespace common
