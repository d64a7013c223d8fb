#include "sim/uploads/multipart_form.h"

namespace sim {

namespace {

// The value of key="..." in a header value; the quotes end the value (a
// client escapes the quotes inside).
std::optional<QString> quotedParam(const QByteArray &value, const QByteArray &key)
{
    const QByteArray marker = key + "=\"";
    qsizetype at = 0;
    while ((at = value.indexOf(marker, at)) >= 0) {
        const bool atStart = at == 0 || value[at - 1] == ' ' || value[at - 1] == ';';
        const qsizetype start = at + marker.size();
        if (atStart) {
            const qsizetype end = value.indexOf('"', start);
            if (end < 0)
                return std::nullopt;
            // Form encoding writes a quote, a backslash, CR and LF in a name as
            // %22, %5C, %0D and %0A.
            QString text = QString::fromUtf8(value.mid(start, end - start));
            text.replace(QLatin1String("%22"), QLatin1String("\"")).replace(QLatin1String("%5C"), QLatin1String("\\"));
            text.replace(QLatin1String("%0D"), QLatin1String("\r"));
            return text.replace(QLatin1String("%0A"), QLatin1String("\n"));
        }
        at = start;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<FormPart>> parseFormData(const Request &request)
{
    const QByteArray type = request.header("Content-Type");
    if (!type.startsWith("multipart/form-data"))
        return std::nullopt;
    const qsizetype b = type.indexOf("boundary=");
    if (b < 0)
        return std::nullopt;
    QByteArray boundary = type.mid(b + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;

    std::vector<FormPart> parts;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    while (true) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition")
                part.disposition = value;
            else if (name == "content-type")
                part.contentType = value;
        }
        if (part.disposition.isEmpty())
            return std::nullopt;
        part.name = quotedParam(part.disposition, "name").value_or(QString());
        part.filename = quotedParam(part.disposition, "filename");
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        at = next + 2;
    }
}

} // namespace sim
