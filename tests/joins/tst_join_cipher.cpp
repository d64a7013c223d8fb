// Known answers of the enciphered envelope (computed with the openssl tool).
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "base/aes_cbc.h"
#include "tests/support/test_main.h"

using cryptojs_aes_encryption_helper::encryptAES;

// Each knownAnswers row is enciphered by encryptAES, compared with a fixed base64 text and then
// read back by aes::cbcDecrypt, so a change made alike to both directions still shows against the
// fixed text. The other tests expect aes::CipherError instead of a result.
class TestCipher final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownAnswers_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("iv");
        QTest::addColumn<QString>("base64");

        const QString key = QStringLiteral("0123456789abcdef");
        const QString iv = QStringLiteral("fedcba9876543210");
        // These 38 bytes are padded with 10 more to three blocks, 48 bytes, which makes 64 base64
        // characters without a trailing "=".
        const QString request = QStringLiteral(R"({"type":"GET_EXTENSION","exten":"101"})");
        const QString expected = QStringLiteral("DnUqCddueedX88S/JzPf7HB5fktWWNOzmfiaMiw3So1EZl5tBIxV3ZaHaEMkhyba");
        QTest::newRow("16-character texts") << request << key << iv << expected;
        QTest::newRow("longer texts use their first 16")
            << request << key + QStringLiteral("WXYZ") << iv + QStringLiteral("0000") << expected;
        QTest::newRow("one block of text gains a block of padding")
            << QStringLiteral("0123456789ABCDEF") << key << iv
            << QStringLiteral("cWNtN9G7OrdfnapNuoEaXwufvbFtkCati0UGiIcVggs=");
        QTest::newRow("empty text is one block of padding")
            << QString() << key << iv << QStringLiteral("PEks7dlUzDg/PT7pPnKEhA==");
        // The 11 characters take 13 bytes, since ü and ß need two each, so three bytes of padding
        // fill one block.
        QTest::newRow("UTF-8 text") << QStringLiteral("Grüße, 101!") << key << iv
                                    << QStringLiteral("JX6XMDKdnnIDPwqlY17BJQ==");
        // 16 characters of which 8 take two bytes: a 24-byte key, AES-192.
        QTest::newRow("24-byte key") << QStringLiteral(R"({"type":"PING"})") << QStringLiteral("éééééééé01234567") << iv
                                     << QStringLiteral("MJYaY/Sh/6qydNlquYM6BA==");
    }
    void knownAnswers()
    {
        QFETCH(QString, plain);
        QFETCH(QString, key);
        QFETCH(QString, iv);
        QFETCH(QString, base64);
        QCOMPARE(encryptAES(plain, key, iv), base64);
        // The same inputs always give the same text (a fixed IV).
        QCOMPARE(encryptAES(plain, key, iv), base64);
        // The cut to 16 comes before toUtf8() because it counts characters: the "é" key keeps all
        // its 24 bytes this way, while a cut after encoding would leave 16 bytes and another key.
        const QByteArray back =
            aes::cbcDecrypt(key.left(16).toUtf8(), iv.left(16).toUtf8(), QByteArray::fromBase64(base64.toLatin1()));
        QCOMPARE(QString::fromUtf8(back), plain);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("iv");
        QTest::addColumn<QString>("reason");
        QTest::newRow("15-character key")
            << QStringLiteral("0123456789abcde") << QStringLiteral("fedcba9876543210") << "shorter than 16";
        QTest::newRow("15-character IV") << QStringLiteral("0123456789abcdef") << QStringLiteral("fedcba987654321")
                                         << "shorter than 16";
        QTest::newRow("empty key") << QString() << QStringLiteral("fedcba9876543210") << "shorter than 16";
        // There are 16 characters here, enough for the length check, but "é" takes two bytes, and
        // 17 is no AES key size.
        QTest::newRow("17-byte key") << QStringLiteral("é123456789abcdef") << QStringLiteral("fedcba9876543210")
                                     << "16, 24 or 32 bytes";
        QTest::newRow("17-byte IV") << QStringLiteral("0123456789abcdef") << QStringLiteral("é123456789abcdef")
                                    << "16 bytes";
    }
    void refused()
    {
        QFETCH(QString, key);
        QFETCH(QString, iv);
        QFETCH(QString, reason);
        try {
            (void)encryptAES(QStringLiteral("x"), key, iv);
            // Reached when nothing was thrown; an exception of another type is not caught here and
            // fails the test too.
            QFAIL("the cipher should have refused");
        } catch (const aes::CipherError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(reason), qPrintable(message));
            // The message must not give the key away. An empty key is left out because every
            // string contains the empty string.
            QVERIFY(!key.isEmpty() ? !message.contains(key) : true);
        }
    }

    void badPadding()
    {
        // Key, IV and text are 16 bytes each, so their lengths give no reason to refuse; what
        // fails is the content of the deciphered block.
        QVERIFY_THROWS_EXCEPTION(aes::CipherError,
                                 aes::cbcDecrypt(QByteArray(16, 'k'), QByteArray(16, 'i'), QByteArray(16, 'x')));
    }
};

QUORVEL_TEST_MAIN(TestCipher)
#include "tst_join_cipher.moc"
