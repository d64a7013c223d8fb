#include "app/zeph_kit_core/theme/kit_fonts.h"

#include "base/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <array>
#include <future>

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
    bool textLoaded = false;
    // The text fonts being registered on a thread of their own; the files
    // that were not found come back from it.
    std::future<QStringList> textPreload;
    std::array<bool, 4> iconLoaded{};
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

// Fonts are registered only once there is a GUI application to register them with.
bool fontsCanBeRegistered()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void reportMissingFonts(const QStringList &files)
{
    if (files.isEmpty())
        return;
    state().missing << files;
    print(QStringLiteral("ZKFonts: font files not found (run scripts/setup.sh or set QUORVEL_FONT_DIR): ") +
          files.join(QStringLiteral(", ")));
}

// Registers the text family's files; the ones not found or not loaded.
// QFontDatabase may be used from any thread.
QStringList registerTextFonts(const QStringList &folders)
{
    QStringList missing;
    for (const char *file : latoFiles) {
        if (addFont(folders, QString::fromLatin1(file), nullptr).isEmpty())
            missing << QString::fromLatin1(file);
    }
    return missing;
}

void loadTextFonts()
{
    State &s = state();
    if (s.textLoaded || !fontsCanBeRegistered())
        return;
    s.textLoaded = true;
    if (s.textPreload.valid()) {
        reportMissingFonts(s.textPreload.get());
        return;
    }
    reportMissingFonts(registerTextFonts(searchFolders()));
}

// One style's file, on the first use of that style: the files are large,
// three of them compressed, and a page seldom draws more than one style.
void loadIconFont(IconStyle style)
{
    State &s = state();
    const std::size_t i = indexOf(style);
    if (s.iconLoaded[i] || !fontsCanBeRegistered())
        return;
    s.iconLoaded[i] = true;
    const QString file = QString::fromLatin1(iconFiles[i].file);
    const QString family = addFont(searchFolders(), file, &s.iconPaths[i]);
    if (family.isEmpty()) {
        reportMissingFonts({file});
        return;
    }
    s.iconFamilies[i] = family;
}

} // namespace

void preloadText()
{
    State &s = state();
    if (s.textLoaded || s.textPreload.valid() || !fontsCanBeRegistered())
        return;
    s.textPreload = std::async(std::launch::async, registerTextFonts, searchFolders());
}

bool ensureLoaded()
{
    if (!fontsCanBeRegistered())
        return false;
    loadTextFonts();
    for (const IconFontFile &f : iconFiles)
        loadIconFont(f.style);
    return state().missing.isEmpty();
}

QStringList missingFiles()
{
    ensureLoaded();
    return state().missing;
}

QString iconFamily(IconStyle style)
{
    loadIconFont(style);
    return state().iconFamilies[indexOf(style)];
}

QString iconFontPath(IconStyle style)
{
    loadIconFont(style);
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
    loadTextFonts();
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
