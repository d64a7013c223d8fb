#include "base/console.h"

#include <QStringList>

#include <cstdio>

namespace {

void writeToStdout(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

console::Sink &currentSink()
{
    static console::Sink sink = writeToStdout;
    return sink;
}

} // namespace

void print(const QString &line)
{
    currentSink()(line);
}

namespace console {

Sink setSink(Sink sink)
{
    Sink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : Sink(writeToStdout);
    return previous;
}

Capture::Capture()
{
    _previous = setSink([this](const QString &line) {
        _lines.append(line);
        if (_previous)
            _previous(line);
    });
}

Capture::~Capture()
{
    setSink(std::move(_previous));
}

QString Capture::text() const
{
    return _lines.join(QLatin1Char('\n'));
}

bool Capture::contains(const QString &fragment) const
{
    for (const QString &line : _lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

} // namespace console
