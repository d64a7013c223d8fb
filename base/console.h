#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The one console sink of the program. Every console line of the app goes
// through print(); tests install a capture to read what was printed.
// Callers redact secrets before they print: nothing here filters.
void print(const QString &line);

namespace console {

using Sink = std::function<void(const QString &)>;

// Replaces the sink (standard output by default) and returns the previous one.
Sink setSink(Sink sink);

// RAII capture for tests: collects every printed line while alive, and
// still forwards to the previous sink so that a failing test shows its output.
class Capture final {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    [[nodiscard]] const QStringList &lines() const { return _lines; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool contains(const QString &fragment) const;
    void clear() { _lines.clear(); }

private:
    QStringList _lines;
    Sink _previous;
};

} // namespace console
