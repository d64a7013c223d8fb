#pragma once

#include <QString>

class QLabel;

// Shows the picture stored at address in label once the central API has
// confirmed the address and the picture has arrived, scaled to height when
// height is above 0. A label gone meanwhile, an address that is not
// confirmed or bytes that are no picture leave the label as it is; tag names
// the work in the console.
void showStoredPicture(QLabel *label, const QString &address, const QString &tag, int height = 0);
