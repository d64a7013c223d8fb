#include "sim/uploads/upload_images.h"

#include "sim/core/area.h"
#include "sim/core/simulator.h"

namespace sim {

QByteArray UploadImages::samplePng()
{
    static const char png[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08"
        "\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x11\x49\x44\x41\x54\x78\xda\x63\x50\xe8\xab\xc5"
        "\x8a\x18\x86\x96\x04\x00\x1e\x3b\x4a\xc1\xd0\xa0\x13\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
        "\x60\x82";
    return QByteArray(png, sizeof png - 1);
}

UploadImages::UploadImages()
{
    for (const char *name : {"sample.png", "avatar.png", "logo.png"})
        pictures.insert(QString::fromLatin1(name), samplePng());
}

namespace {

const Area uploadImagesArea("uploads/images", [](Simulator &sim) {
    sim.uploads().route("GET", QStringLiteral("/images/*"), [&sim](const Request &request) {
        const auto &pictures = sim.state<UploadImages>().pictures;
        const auto found = pictures.constFind(request.params.value(QStringLiteral("*")));
        if (found == pictures.cend())
            return Response::notFound();
        return Response::bytes(*found, QByteArrayLiteral("image/png"));
    });
});

} // namespace

} // namespace sim
