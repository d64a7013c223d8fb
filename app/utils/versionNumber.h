#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A version number read as semantic versioning: major, minor and patch as
// numbers (a missing minor or patch counts as 0), an optional pre-release
// after "-", and build metadata after "+", which no comparison looks at.
class VersionNumber final {
public:
    // Raised by parse for a text that is not a version number.
    class FormatError final : public std::invalid_argument {
    public:
        using std::invalid_argument::invalid_argument;
    };

    static VersionNumber parse(const QString &text);

    // Precedence: negative, 0 or positive as this is lower, equal or higher.
    // A pre-release is lower than the same version without one.
    [[nodiscard]] int compare(const VersionNumber &other) const;

    friend bool operator<(const VersionNumber &a, const VersionNumber &b) { return a.compare(b) < 0; }
    friend bool operator>(const VersionNumber &a, const VersionNumber &b) { return a.compare(b) > 0; }

    qulonglong major = 0;
    qulonglong minor = 0;
    qulonglong patch = 0;
    QStringList preRelease;
};
