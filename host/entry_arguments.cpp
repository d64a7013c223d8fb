#include "host/entry_arguments.h"

#include <QByteArrayView>
#include <QStringDecoder>

std::string utf8OrEmpty(const char *bytes)
{
    if (!bytes)
        return {};
    // Stateless: a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError())
        return {};
    return std::string(bytes);
}

std::vector<std::string> collectEntryArguments(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv; ++i)
        arguments.push_back(utf8OrEmpty(argv[i]));
    return arguments;
}
