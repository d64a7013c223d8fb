#pragma once

#include <QList>
#include <QString>

// A country of the dialling-code table: its English name, its two-letter
// code in capitals, "+" and its dialling code, and its flag as the two
// regional-indicator symbols of the code. Names are shown without lookup.
struct Country {
    Country(QString name, QString code, QString dialCode);

    QString name;
    QString code;
    QString dialCode;
    QString flag;

    bool operator==(const Country &) const = default;

    // The fixed table of 193 countries, in the order the picker lists them.
    static const QList<Country> &all();
    // The countries whose lower-cased name, code or dialling code contains
    // the lower-cased text, in their order; all of them for an empty text.
    // Lower-casing keeps accents: "cote" does not find "Côte d'Ivoire".
    [[nodiscard]] static QList<Country> search(const QList<Country> &countries, const QString &text);
    // The regional-indicator symbols of a two-letter code.
    [[nodiscard]] static QString flagFor(const QString &code);
};
