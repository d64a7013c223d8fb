#include "sim/core/fault_modes.h"

namespace sim {

const QStringList &faultModes()
{
    static const QStringList modes{QStringLiteral("500"),   QStringLiteral("garbage JSON"),
                                   QStringLiteral("HTML"),  QStringLiteral("cut JSON"),
                                   QStringLiteral("stall"), QStringLiteral("closed")};
    return modes;
}

Response faultAnswer(const QString &mode)
{
    if (mode == QLatin1String("500"))
        return Response::json(Json::object(), 500);
    if (mode == QLatin1String("garbage JSON"))
        return Response::text(R"({"statusCode":200,,"data":[}})", 200, "application/json");
    if (mode == QLatin1String("HTML"))
        return Response::text("<html><body><h1>Bad gateway</h1></body></html>", 200, "text/html");
    if (mode == QLatin1String("cut JSON"))
        return Response::text(R"({"statusCode":200,"data":{"result":"ok","items":[1,2)", 200, "application/json");
    if (mode == QLatin1String("stall"))
        return Response::stall();
    return Response::close();
}

bool faultSendsNoAnswer(const QString &mode)
{
    return mode == QLatin1String("stall") || mode == QLatin1String("closed");
}

} // namespace sim
