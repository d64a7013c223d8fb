/*
 * Stands in for media capture and release in the call tests, and gives them the fake ring tone, a
 * text of a window's buttons and a wait for pending rebuilds. The media object registers its
 * callbacks on construction and clears them on destruction. A capture still waiting out its delay
 * uses the object again, so it must live until then.
 */
#include "tests/calls/callTestSupport.h"

#include "app/globals/globals.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "base/async.h"
#include "platform/audio/fake_tone_player.h"

#include <QTest>

namespace calltest {

Media::Media()
{
    mediaCapture::setCapture([this](bool audio, bool video) -> QCoro::Task<platform::sip::MediaStreamPtr> {
        captures.append({audio, video});
        if (delay.count() > 0)
            co_await sleepFor(delay);
        // Checked after the delay, so a failing capture takes its time too and adds nothing to
        // made.
        if (failures > 0) {
            --failures;
            throw mediaCapture::CaptureError("NotAllowedError: permission denied");
        }
        auto stream = std::make_shared<platform::sip::FakeMediaStream>(audio, video);
        made.append(stream);
        co_return stream;
    });
    mediaCapture::setRelease([this](const platform::sip::MediaStreamPtr &stream) { released.append(stream); });
}

Media::~Media()
{
    mediaCapture::setCapture({});
    mediaCapture::setRelease({});
}

int Media::releasesOf(const platform::sip::MediaStreamPtr &stream) const
{
    return static_cast<int>(released.count(stream));
}

platform::FakeTonePlayer &ringTone()
{
    // The reference cast throws std::bad_cast when another player is installed.
    return dynamic_cast<platform::FakeTonePlayer &>(Globals::playerRingTone());
}

QString rowsText(const CallScreenWidget &window)
{
    QStringList rows;
    for (QStringList row : window.controlRows()) {
        for (QString &title : row) {
            if (title.isEmpty())
                title = QStringLiteral("-");
        }
        rows << row.join(QLatin1Char(','));
    }
    return rows.join(QStringLiteral(" | "));
}

void settle()
{
    // A rebuild is one zero timer; what it posts lands on the turn after.
    QTest::qWait(1);
    QTest::qWait(1);
}

} // namespace calltest
