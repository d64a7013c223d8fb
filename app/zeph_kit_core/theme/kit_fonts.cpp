#include "app/zeph_kit_core/theme/kit_fonts.h"

#include "base/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <array>

namespace ZKFonts {
namespace {

struct IconFontFile {
    IconStyle style;
    const char *file;
};

constexpr std::array<IconFontFile, 4> iconFiles{{
    {IconStyle::filled, "MaterialIcons-Regular.ttf"},
    {IconStyle::outlined, "material-icons-outlined.woff2"},
    {IconStyle::rounded, "material-icons-round.woff2"},
    {IconStyle::sharp, "material-icons-sharp.woff2"},
}};

// The weights the kit asks for, 100 to 900.
constexpr std::array<const char *, 9> latoFiles{
    "Lato-Hairline.ttf", "Lato-Thin.ttf", "Lato-Light.ttf", "Lato-Regular.ttf", "Lato-Medium.ttf",
    "Lato-Semibold.ttf", "Lato-Bold.ttf", "Lato-Heavy.ttf", "Lato-Black.ttf",
};

struct State {
    bool loaded = false;
    bool complete = false;
    QStringList missing;
    std::array<QString, 4> iconFamilies;
    std::array<QString, 4> iconPaths;
};

State &state()
{
    static State s;
    return s;
}

QStringList searchFolders()
{
    QStringList folders;
    const QString setting = qEnvironmentVariable("QUORVEL_FONT_DIR");
    if (!setting.isEmpty())
        folders << setting;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts");
    folders << QStringLiteral("/usr/share/fonts/truetype/lato")
            << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont")
            << QStringLiteral("/usr/local/share/quorvel/node_modules/material-icons/iconfont");
    return folders;
}

QString locate(const QStringList &folders, const QString &file)
{
    for (const QString &folder : folders) {
        const QFileInfo info(QDir(folder), file);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}

// Registers one file; the family it added, or empty when it could not.
QString addFont(const QStringList &folders, const QString &file, QString *path)
{
    const QString found = locate(folders, file);
    if (found.isEmpty())
        return {};
    const int id = QFontDatabase::addApplicationFont(found);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return {};
    if (path)
        *path = found;
    return families.first();
}

std::size_t indexOf(IconStyle style)
{
    return static_cast<std::size_t>(style);
}

} // namespace

bool ensureLoaded()
{
    State &s = state();
    if (s.loaded || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return s.complete;
    s.loaded = true;
    const QStringList folders = searchFolders();
    for (const char *file : latoFiles) {
        if (addFont(folders, QString::fromLatin1(file), nullptr).isEmpty())
            s.missing << QString::fromLatin1(file);
    }
    for (const IconFontFile &f : iconFiles) {
        const QString file = QString::fromLatin1(f.file);
        QString path;
        const QString family = addFont(folders, file, &path);
        if (family.isEmpty()) {
            s.missing << file;
            continue;
        }
        s.iconFamilies[indexOf(f.style)] = family;
        s.iconPaths[indexOf(f.style)] = path;
    }
    s.complete = s.missing.isEmpty();
    if (!s.complete)
        print(QStringLiteral("ZKFonts: font files not found (run scripts/setup.sh or set QUORVEL_FONT_DIR): ") +
              s.missing.join(QStringLiteral(", ")));
    return s.complete;
}

QStringList missingFiles()
{
    ensureLoaded();
    return state().missing;
}

QString iconFamily(IconStyle style)
{
    ensureLoaded();
    return state().iconFamilies[indexOf(style)];
}

QString iconFontPath(IconStyle style)
{
    ensureLoaded();
    return state().iconPaths[indexOf(style)];
}

namespace {

QFont sized(QFont font, double pixelSize, int weight)
{
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
    return font;
}

} // namespace

QFont text(double pixelSize, int weight)
{
    ensureLoaded();
    QFont font(QString::fromLatin1(textFamily));
    return sized(font, pixelSize, weight);
}

QFont appDefault(double pixelSize, int weight)
{
    return sized(QGuiApplication::font(), pixelSize, weight);
}

QFont icon(IconStyle style, double pixelSize)
{
    QFont font(iconFamily(style));
    font.setStyleStrategy(QFont::NoFontMerging);
    return sized(font, pixelSize, 400);
}

} // namespace ZKFonts
