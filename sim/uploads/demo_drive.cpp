#include "sim/uploads/demo_drive.h"

#include "sim/core/simulator.h"
#include "sim/uploads/drive_files.h"
#include "sim/uploads/upload_images.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>

namespace sim::demoDrive {

namespace {

quint32 pngCrc32(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffU;
    for (char b : bytes)
        c = table[(c ^ static_cast<quint8>(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffU;
}

void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    out.append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    char crc[4];
    qToBigEndian(pngCrc32(typed), crc);
    out.append(crc, 4);
}

struct Picture {
    const char *name;
    std::function<quint32(int, int)> colour;
};

quint32 pictureRgb(double r, double g, double b)
{
    const auto c = [](double v) { return quint32(std::clamp(v, 0.0, 1.0) * 255); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

} // namespace

QByteArray png(int width, int height, const std::function<quint32(int x, int y)> &colour)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    pngChunk(out, "IHDR", header);
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const quint32 c = colour(x, y);
            raw.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
        }
    }
    // qCompress gives a zlib stream after a length of four bytes.
    pngChunk(out, "IDAT", qCompress(raw, 9).mid(4));
    pngChunk(out, "IEND", QByteArray());
    return out;
}

void install(Simulator &sim)
{
    constexpr int side = 300;
    const std::vector<Picture> pictures = {
        {"sunset.png",
         [](int x, int y) {
             const double sun = std::hypot(x - 150.0, y - 190.0) < 60 ? 1 : 0;
             return y > 200 ? pictureRgb(0.1, 0.2, 0.45 + 0.2 * std::sin(x / 9.0))
                            : pictureRgb(1, 0.45 + 0.5 * sun + y / 600.0, 0.2 + 0.5 * sun);
         }},
        {"forest.png",
         [](int x, int y) {
             const int tree = x % 60;
             const bool trunk = tree > 26 && tree < 34 && y > 220;
             const bool crown = std::abs(tree - 30) < (y - 40) / 6 && y < 230;
             return trunk ? pictureRgb(0.4, 0.25, 0.1) : crown ? pictureRgb(0.1, 0.45, 0.15) : pictureRgb(0.7, 0.85, 1);
         }},
        {"waves.png",
         [](int x, int y) {
             const double w = std::sin(x / 20.0 + y / 35.0) * 0.5 + 0.5;
             return pictureRgb(0.1, 0.4 + 0.4 * w, 0.6 + 0.4 * w);
         }},
        {"checks.png",
         [](int x, int y) { return (x / 50 + y / 50) % 2 ? pictureRgb(0.95, 0.8, 0.2) : pictureRgb(0.2, 0.2, 0.3); }},
    };
    DriveFiles &drive = sim.state<DriveFiles>();
    UploadImages &images = sim.state<UploadImages>();
    drive.files.clear();
    for (const Picture &p : pictures) {
        const QString name = QString::fromLatin1(p.name);
        const QByteArray bytes = png(side, side, p.colour);
        images.pictures.insert(QStringLiteral("drive/") + name, bytes);
        DriveFiles::File f;
        f.id = QString::number(drive.files.size() + 1);
        f.name = name;
        f.url = sim.uploads().url() + QStringLiteral("/images/drive/") + name;
        f.size = bytes.size();
        drive.files.push_back(f);
    }
}

} // namespace sim::demoDrive
