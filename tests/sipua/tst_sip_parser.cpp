// The parser is the agent's front door to untrusted input: these tables hold
// the torture cases of RFC 4475 (written anew from its descriptions) plus
// the injection cases the agent must refuse.
#include "platform/sip/message.h"
#include "tests/support/core_test_main.h"

using namespace platform::sip;

namespace {

// Test messages are written with "\n" line ends; the wire needs CRLF.
// "<CR>" and "<LF>" put a bare CR or LF, "<NUL>", "<BEL>" and "<DEL>" those octets.
QByteArray wire(const char *text)
{
    // The text is read up to its first zero octet, so a literal cannot hold a raw NUL itself; that
    // is why the marker exists.
    QByteArray b(text);
    // This has to run before the "<LF>" replacement. In the other order a bare LF would already be
    // in the text here and would become CRLF, an ordinary line end.
    b.replace("\n", "\r\n");
    b.replace("<CR>", "\r");
    b.replace("<LF>", "\n");
    // The replacement is given with its length, since the literal "\0" would be read as an empty
    // string and the marker would just vanish.
    b.replace("<NUL>", QByteArray(1, '\0'));
    b.replace("<BEL>", "\x07");
    b.replace("<DEL>", "\x7f");
    return b;
}

// Turns one named part of a parsed message into text, so that a single table with text columns can
// check numbers, lists and URIs alike. The names are the values of the "probe" column in
// validMessages_data().
QString probe(const Message &m, const QString &what)
{
    if (what == QLatin1String("callid"))
        return m.callId;
    if (what == QLatin1String("method"))
        return m.method;
    if (what == QLatin1String("status"))
        return QString::number(m.status);
    if (what == QLatin1String("reason"))
        return m.reason;
    if (what == QLatin1String("ruri"))
        return m.requestUri.toString();
    if (what == QLatin1String("ruri.user"))
        return m.requestUri.user();
    if (what == QLatin1String("from.tag"))
        return m.from.tag();
    if (what == QLatin1String("from.display"))
        return m.from.displayName;
    if (what == QLatin1String("from.user"))
        return m.from.uri.user();
    if (what == QLatin1String("to.tag"))
        return m.to.tag();
    if (what == QLatin1String("to.display"))
        return m.to.displayName;
    if (what == QLatin1String("to.user"))
        return m.to.uri.user();
    if (what == QLatin1String("cseq"))
        return m.cseq.toString();
    if (what == QLatin1String("maxforwards"))
        return QString::number(m.maxForwards);
    if (what == QLatin1String("vias"))
        return QString::number(m.vias.size());
    // The transports are joined in list order, so one comparison checks the number of Vias, their
    // order and each transport.
    if (what == QLatin1String("via.transports")) {
        QStringList t;
        for (const Via &v : m.vias)
            t << v.transport;
        return t.join(QLatin1Char(','));
    }
    // value(0) gives a default Via when the list is empty, where at() or first() would assert. A
    // message that lost its Vias then fails the comparison and does not stop the test program.
    if (what == QLatin1String("via0.branch"))
        return m.vias.value(0).branch();
    if (what == QLatin1String("contacts"))
        return QString::number(m.contacts.size());
    if (what == QLatin1String("contact0.display"))
        return m.contacts.value(0).displayName;
    // "-" stands for an absent parameter, which keeps it apart from one that is present with an
    // empty value.
    if (what == QLatin1String("contact0.q"))
        return m.contacts.value(0).params.get(u"q").value_or(QStringLiteral("-"));
    if (what == QLatin1String("contact0.uri"))
        return m.contacts.value(0).uri.toString();
    if (what == QLatin1String("contact0.param.name"))
        return m.contacts.value(0).uri.param(u"name").value_or(QStringLiteral("-"));
    if (what == QLatin1String("body"))
        return QString::fromUtf8(m.body);
    if (what == QLatin1String("body.size"))
        return QString::number(m.body.size());
    // The header name starts after the 7 characters of "header:", so "header:Subject" looks up
    // "Subject". An absent header gives "-", while a header with an empty value gives "".
    if (what.startsWith(QLatin1String("header:")))
        return m.header(what.mid(7)).value_or(QStringLiteral("-"));
    // A misspelt probe name ends here and fails its row, as long as no row expects "?".
    return QStringLiteral("?");
}

} // namespace

// Qt Test calls each slot that has a partner ending in _data once for every row the partner adds;
// writerRefusesInjection() has no table and runs once. Rows are independent, so one that fails
// does not stop the others.
class TestSipParser final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a message that must parse, the name of one part as probe() knows it, and that
    // part's expected text. Several rows may share one message to look at different parts of it.
    void validMessages_data()
    {
        // The columns must be declared before the first row. Their names and types have to agree
        // with the QFETCH lines in validMessages(), and each row streams its values in this order.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");

        // RFC 4475 3.1.1.1: odd white space, folding, compact and mixed-case
        // names, escaped quotes in display names, a folded Via list.
        const QByteArray tortuous = wire("INVITE sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0\n"
                                         "TO :\n"
                                         " sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n\n"
                                         "from   : \"J Rosenberg \\\\\\\"\"       <sip:jdrosen@example.com>\n"
                                         "  ;\n"
                                         "  tag = 98asjd8\n"
                                         "MaX-fOrWaRdS: 0068\n"
                                         "Call-ID: wsinv.ndaksdj@127.0.0.1\n"
                                         "Content-Length   : 150\n"
                                         "cseq: 0009\n"
                                         "  INVITE\n"
                                         "Via  : SIP  /   2.0\n"
                                         " /UDP\n"
                                         "    127.0.0.2;branch=390skdjuw\n"
                                         "s :\n"
                                         "NewFangledHeader:   newfangled value\n"
                                         " continued newfangled value\n"
                                         "UnknownHeaderWithUnusualValue: ;;,,;;,;\n"
                                         "Content-Type: application/sdp\n"
                                         "Route:\n"
                                         " <sip:services.example.com;lr;unknownwith=value;unknown-no-value>\n"
                                         "v:  SIP  / 2.0  / TCP     spindle.example.com   ;\n"
                                         "  branch  =   z9hG4bK9ikj8  ,\n"
                                         " SIP  /    2.0   / UDP  192.168.255.111   ; branch=\n"
                                         " z9hG4bK30239\n"
                                         "m:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; newparam =\n"
                                         "      newvalue ;\n"
                                         "  secondparam ; q = 0.33\n"
                                         "\n") +
                                    QByteArray(150, 'x');
        // The value starts on a continuation line, with blanks around ";" and "=". The URI has no
        // angle brackets, so the parameter after it belongs to the header and is found as its tag.
        QTest::newRow("tortuous: To tag") << tortuous << "to.tag"
                                          << "1918181833n";
        // On the wire the quoted string ends in \\\"" : an escaped backslash, an escaped quote and
        // the closing quote. Unescaped, the name therefore ends in one backslash and one quote.
        QTest::newRow("tortuous: From display name") << tortuous << "from.display"
                                                     << "J Rosenberg \\\"";
        // The header spreads over three lines, with the ";" alone on the second. Lines must be
        // joined before parameters are split, or the tag would be lost.
        QTest::newRow("tortuous: From tag over folded lines") << tortuous << "from.tag"
                                                              << "98asjd8";
        // "0068" is read as a decimal number, so the leading zeros do not count.
        QTest::newRow("tortuous: Max-Forwards leading zeros") << tortuous << "maxforwards"
                                                              << "68";
        // The number "0009" and the method stand on different lines; the result has the plain
        // number and a single blank.
        QTest::newRow("tortuous: CSeq folded") << tortuous << "cseq"
                                               << "9 INVITE";
        // The first UDP comes from the "Via" header. TCP and the second UDP come from one "v"
        // header, split at its comma. Full and compact names must feed the same list, in message
        // order.
        QTest::newRow("tortuous: three Vias, two lines") << tortuous << "via.transports"
                                                         << "UDP,TCP,UDP";
        // Here the wire has two escaped quotes just before the closing one, so both belong to the
        // name.
        QTest::newRow("tortuous: Contact display name") << tortuous << "contact0.display"
                                                        << "Quoted string \"\"";
        // The q parameter follows one folded across a line end and one without a value, so it is
        // found only if both are passed over correctly.
        QTest::newRow("tortuous: Contact q with blanks") << tortuous << "contact0.q"
                                                         << "0.33";
        // The line end and the blank that starts the next line become one blank, and the three
        // blanks after the colon are dropped.
        QTest::newRow("tortuous: folded unknown header") << tortuous << "header:NewFangledHeader"
                                                         << "newfangled value continued newfangled value";
        // The header is written as "s" and looked up as "Subject". The expected "" shows that it
        // was found with an empty value, since a missing one would give "-".
        QTest::newRow("tortuous: empty compact Subject") << tortuous << "header:Subject"
                                                         << "";
        // The 150 octets are appended after wire() has run on the header section, and they match
        // the stated Content-Length exactly.
        QTest::newRow("tortuous: body by Content-Length") << tortuous << "body.size"
                                                          << "150";

        // 3.1.1.2: the widest characters the grammar allows in a method, a
        // user part (with "?" and a password), a header name, and quoted
        // pairs of control characters in a display name.
        const QByteArray wide =
            wire("!interesting-Method0123456789_*+`.%indeed'~ "
                 "sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too.(doesn't-it)"
                 "@example.com SIP/2.0\n"
                 "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~\n"
                 "To: \"BEL:\\<BEL> NUL:\\<NUL> DEL:\\<DEL>\" "
                 "<sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com>\n"
                 "From: token1~` token2'+_ token3*%!.- <sip:mundane@example.com>;fromParam''~+*_!.-%="
                 "\"\xd1\x80\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0\xd1\x8e\xd1\x89\xd0\xb8\xd0\xb9\";tag=_token~1'+`*"
                 "%!-.\n"
                 "Call-ID: intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{\n"
                 "CSeq: 139122385 !interesting-Method0123456789_*+`.%indeed'~\n"
                 "Max-Forwards: 255\n"
                 "extensionHeader-!.%*+_`'~: \xef\xbb\xbf\xe5\xa4\xa7\xe5\x81\x9c\xe9\x9b\xbb\n"
                 "Content-Length: 0\n"
                 "\n");
        // The CSeq line repeats this method to the letter. It has to, because a CSeq method that
        // differs from the request method is refused.
        QTest::newRow("wide: method") << wide << "method"
                                      << "!interesting-Method0123456789_*+`.%indeed'~";
        // The user part ends at the ":" before "&it+has=1"; what follows up to the "@" is the
        // password and is not part of the result. Neither "?" nor ";" may end the user part when
        // they stand before the "@".
        QTest::newRow("wide: user part with ? and ;") << wide << "ruri.user"
                                                      << "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*";
        // Brackets, quotes, a backslash and a colon are all legal in a Call-ID, with one "@"
        // between its two words. Compare the refused rows "two @ in a Call-ID" and "blank in a
        // Call-ID".
        QTest::newRow("wide: Call-ID of word characters") << wide << "callid"
                                                          << "intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{";
        // An unquoted name may be several tokens with blanks between them; only the blank before
        // "<" is trimmed.
        QTest::newRow("wide: token display name") << wide << "from.display"
                                                  << "token1~` token2'+_ token3*%!.-";
        // The tag comes after a parameter with a quoted UTF-8 value, so that value must be skipped
        // as a whole. The tag itself uses the punctuation a token may hold.
        QTest::newRow("wide: tag of token characters") << wide << "from.tag"
                                                       << "_token~1'+`*%!-.";

        // 3.1.1.3 and 3.1.1.4: escapes in URIs are decoded, also a NUL.
        const QByteArray escapes = wire("INVITE sip:sips%3Auser%40example.com@example.net SIP/2.0\n"
                                        "To: sip:%75se%72@example.com\n"
                                        "From: <sip:I%20have%20spaces@example.net>;tag=938\n"
                                        "Max-Forwards: 87\n"
                                        "i: esc01.239409asdfakjkn23onasd0-3234\n"
                                        "CSeq: 234234 INVITE\n"
                                        "Via: SIP/2.0/UDP host5.example.net;branch=z9hG4bKkdjuw\n"
                                        "C: application/sdp\n"
                                        "Contact:\n"
                                        "  <sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31>\n"
                                        "Content-Length: 0\n"
                                        "\n");
        // "%3A" becomes ":" and "%40" becomes "@". The URI has to be split at its raw "@" before
        // decoding; decoded first, it would hold two "@" and the host could be taken from the
        // wrong place.
        QTest::newRow("escapes: Request-URI user") << escapes << "ruri.user"
                                                   << "sips:user@example.com";
        // "%75" is "u" and "%72" is "r", so "%75se%72" reads "user".
        QTest::newRow("escapes: To user") << escapes << "to.user"
                                          << "user";
        // Each "%20" becomes a blank here, although a raw blank would not be legal in the URI.
        QTest::newRow("escapes: From user with blanks") << escapes << "from.user"
                                                        << "I have spaces";
        // The name "n%61me" must be decoded to be found as "name". In the value, "%25%34%31" gives
        // "%", "4" and "1", thus "value%41". Decoding a second time would turn that into "valueA",
        // so it may be done only once.
        QTest::newRow("escapes: parameter name and value") << escapes << "contact0.param.name"
                                                           << "value%41";
        // Accessors such as user() and param() decode, but toString() gives the text with its
        // escapes as they came. The URI can thus be written out again without a change of meaning.
        QTest::newRow("escapes: kept as received") << escapes << "contact0.uri"
                                                   << "sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31";
        // The two Contact users hold one and two escaped NULs. Code that treated a NUL as the end
        // of a string could take them for the same empty user; the count shows that both entries
        // are kept.
        QTest::newRow("escaped NUL in a user part") << wire("REGISTER sip:example.com SIP/2.0\n"
                                                            "To: sip:null-%00-null@example.com\n"
                                                            "From: sip:null-%00-null@example.com;tag=839923423\n"
                                                            "Max-Forwards: 70\n"
                                                            "Call-ID: escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd\n"
                                                            "CSeq: 14398234 REGISTER\n"
                                                            "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw\n"
                                                            "Contact: <sip:%00@host5.example.com>\n"
                                                            "Contact: <sip:%00%00@host4.example.com>\n"
                                                            "L:0\n"
                                                            "\n")
                                                    << "contacts"
                                                    << "2";
        // 3.1.1.5: "%" is a token character, so it is no escape in a method.
        QTest::newRow("% in a method is not an escape")
            << wire("RE%47IST%45R sip:registrar.example.com SIP/2.0\n"
                    "To: \"%Z%45\" <sip:resource@example.com>\n"
                    "From: \"%Z%45\" <sip:resource@example.com>;tag=f232jadfj23\n"
                    "Call-ID: esc02.asdfnqwo34rq23i34jrjasdcnl23nrlknsdf\n"
                    "Via: SIP/2.0/TCP host.example.com;rport;branch=z9hG4bK209793\n"
                    "Max-Forwards: 70\n"
                    "Contact: <sip:alias1@host1.example.com>\n"
                    "CSeq: 29344 RE%47IST%45R\n"
                    "l: 0\n"
                    "\n")
            << "to.display"
            << "%Z%45";
        // 3.1.1.6: no blank between a token display name and "<".
        QTest::newRow("no blank before <") << wire("OPTIONS sip:user@example.com SIP/2.0\n"
                                                   "To: sip:user@example.com\n"
                                                   "From: caller<sip:caller@example.com>;tag=323\n"
                                                   "Max-Forwards: 70\n"
                                                   "Call-ID: lwsdisp.1234abcd@funky.example.com\n"
                                                   "CSeq: 60 OPTIONS\n"
                                                   "Via: SIP/2.0/UDP funky.example.com;branch=z9hG4bKkdjuw\n"
                                                   "l: 0\n"
                                                   "\n")
                                           << "from.display"
                                           << "caller";
        // Long enough to show up any fixed buffer or length limit below 2000 characters, as the
        // whole tag is compared.
        const QString longTag(2000, QLatin1Char('t'));
        // The message is put together from three pieces. The second wire() text begins with "\n"
        // because that line end closes the To header after the tag.
        QTest::newRow("long values")
            << (wire("INVITE sip:user@example.com SIP/2.0\n"
                     "To: \"I have a user name of extreme length\" <sip:user@example.com>;tag=") +
                longTag.toLatin1() +
                wire("\nFrom: sip:amazinglylongcallernameamazinglylongcallername@example.net;tag=12982424\n"
                     "Call-ID: longreq.onereallyreallyreallyreallyreallyreallyreallylongcallid\n"
                     "CSeq: 1 INVITE\n"
                     "Max-Forwards: 70\n"
                     "Via: SIP/2.0/TCP sip33.example.com;branch=z9hG4bK1\n"
                     "Via: SIP/2.0/TCP sip32.example.com;branch=z9hG4bK2\n"
                     "l: 0\n"
                     "\n"))
            << "to.tag" << longTag;
        // 3.1.1.8: octets after the Content-Length body are dropped.
        QTest::newRow("trailing octets after the body")
            << wire("REGISTER sip:example.com SIP/2.0\n"
                    "To: sip:j.user@example.com\n"
                    "From: sip:j.user@example.com;tag=43251j3j324\n"
                    "Max-Forwards: 8\n"
                    "I: dblreq.0ha0isndaksdj99sdfafnl3lk233412\n"
                    "Contact: sip:j.user@host.example.com\n"
                    "CSeq: 8 REGISTER\n"
                    "Via: SIP/2.0/UDP 127.0.0.125;branch=z9hG4bKkdjuw23492\n"
                    "Content-Length: 0\n"
                    "\n"
                    "INVITE sip:joe@example.com SIP/2.0\n")
            << "body.size"
            << "0";
        // 3.1.1.9: a user part may carry ";" and escapes.
        QTest::newRow("semicolon in a user part") << wire("OPTIONS sip:user;par=u%40example.net@example.com SIP/2.0\n"
                                                          "To: sip:j_user@example.com\n"
                                                          "From: sip:caller@example.org;tag=33242\n"
                                                          "Max-Forwards: 3\n"
                                                          "Call-ID: semiuri.0ha0isndaksdj\n"
                                                          "CSeq: 8 OPTIONS\n"
                                                          "Accept: application/sdp, application/pkcs7-mime,\n"
                                                          "        multipart/mixed, multipart/signed,\n"
                                                          "        message/sip, message/sipfrag\n"
                                                          "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKkdjuw\n"
                                                          "l: 0\n"
                                                          "\n")
                                                  << "ruri.user"
                                                  << "user;par=u@example.net";
        // A transport the agent may not know is kept as text and does not make the message
        // invalid. Each Via has its own header here, and the expected list follows their order.
        QTest::newRow("unknown transports") << wire("OPTIONS sip:user@example.com SIP/2.0\n"
                                                    "To: sip:user@example.com\n"
                                                    "From: <sip:caller@example.com>;tag=323\n"
                                                    "Max-Forwards: 70\n"
                                                    "Call-ID:  transports.kijh4akdnaqjkwendsasfdj\n"
                                                    "Accept: application/sdp\n"
                                                    "CSeq: 60 OPTIONS\n"
                                                    "Via: SIP/2.0/UDP t1.example.com;branch=z9hG4bKkdjuw\n"
                                                    "Via: SIP/2.0/SCTP t2.example.com;branch=z9hG4bKklasjdhf\n"
                                                    "Via: SIP/2.0/TLS t3.example.com;branch=z9hG4bK2980unddj\n"
                                                    "Via: SIP/2.0/UNKNOWN t4.example.com;branch=z9hG4bKasd0f3en\n"
                                                    "Via: SIP/2.0/TCP t5.example.com;branch=z9hG4bK0a9idfnee\n"
                                                    "l: 0\n"
                                                    "\n")
                                            << "via.transports"
                                            << "UDP,SCTP,TLS,UNKNOWN,TCP";
        // The phrase has blanks, "=" and "*" as well as Cyrillic letters. All that follows the
        // blank after the code belongs to it, so it must not be split further.
        QTest::newRow("UTF-8 reason phrase")
            << wire("SIP/2.0 200 = 2**3 * 5**2 \xd0\xbd\xd0\xbe \xd1\x81\xd1\x82\xd0\xbe\n"
                    "Via: SIP/2.0/UDP 127.0.0.198;branch=z9hG4bK1324923\n"
                    "Call-ID: unreason.1234ksdfak3j2erwedfsASdf\n"
                    "CSeq: 35 INVITE\n"
                    "From: sip:user@example.com;tag=11141343\n"
                    "To: sip:user@example.edu;tag=2229\n"
                    "Content-Length: 0\n"
                    "\n")
            << "reason" << QString::fromUtf8("= 2**3 * 5**2 \xd0\xbd\xd0\xbe \xd1\x81\xd1\x82\xd0\xbe");
        // The blank after 100 is still there although no phrase follows it. The row checks that
        // the code is read correctly when the rest of the line is empty.
        QTest::newRow("empty reason phrase") << wire("SIP/2.0 100 \n"
                                                     "Via: SIP/2.0/UDP 127.0.0.105;branch=z9hG4bK2398ndaoe\n"
                                                     "Call-ID: noreason.asndj203insdf99223ndf\n"
                                                     "CSeq: 35 INVITE\n"
                                                     "From: <sip:user@example.com>;tag=39ansfi3\n"
                                                     "To: <sip:user@example.edu>;tag=902jndnke3\n"
                                                     "Content-Length: 0\n"
                                                     "\n")
                                             << "status"
                                             << "100";
        // 3.2.1 and 3.4.1: RFC 2543 forms (no magic cookie, bare addr-specs).
        QTest::newRow("branch without the magic cookie") << wire("INVITE sip:UserB@example.com SIP/2.0\n"
                                                                 "Via: SIP/2.0/UDP 127.0.0.15;branch=kdjuw\n"
                                                                 "Max-Forwards: 70\n"
                                                                 "From: sip:UserA@example.com;tag=2398a\n"
                                                                 "To: sip:UserB@example.com\n"
                                                                 "Call-ID: inv2543.1717@127.0.0.15\n"
                                                                 "CSeq: 1 INVITE\n"
                                                                 "Content-Length: 0\n"
                                                                 "\n")
                                                         << "via0.branch"
                                                         << "kdjuw";
        // Zero is a valid value and the low end of the range; the wide message above uses the top
        // end, 255.
        QTest::newRow("Max-Forwards of zero") << wire("OPTIONS sip:user@example.com SIP/2.0\n"
                                                      "To: sip:user@example.com\n"
                                                      "From: sip:caller@example.net;tag=3ghsd41\n"
                                                      "Call-ID: zeromf.jfasdlfnm2o2l43r5u0asdfas\n"
                                                      "CSeq: 39234321 OPTIONS\n"
                                                      "Via: SIP/2.0/UDP host1.example.com;branch=z9hG4bKkdjuw2349i\n"
                                                      "Max-Forwards: 0\n"
                                                      "Content-Length: 0\n"
                                                      "\n")
                                              << "maxforwards"
                                              << "0";
        // 3.3.12 to 3.3.14: where a Contact parameter belongs.
        QTest::newRow("addr-spec Contact: the parameter is the header's")
            << wire("REGISTER sip:example.com SIP/2.0\n"
                    "Via: SIP/2.0/UDP saturn.example.com:5060;branch=z9hG4bKkdjuw\n"
                    "Max-Forwards: 70\n"
                    "From: sip:watson@example.com;tag=DkfVgjkrtMwaerKKpe\n"
                    "To: sip:watson@example.com\n"
                    "Call-ID: cparam01.70710@saturn.example.com\n"
                    "CSeq: 2 REGISTER\n"
                    "Contact: sip:+19725552222@gw1.example.net;unknownparam\n"
                    "l: 0\n"
                    "\n")
            << "contact0.uri"
            << "sip:+19725552222@gw1.example.net";
        // Within angle brackets the "?" part belongs to the URI and is accepted. The same text
        // without brackets is refused, see "addr-spec Contact with headers". "M" is the compact
        // name of Contact.
        QTest::newRow("bracketed Contact with an escaped header")
            << wire("REGISTER sip:example.com SIP/2.0\n"
                    "To: sip:user@example.com\n"
                    "From: sip:user@example.com;tag=8\n"
                    "Max-Forwards: 70\n"
                    "Call-ID: regescrt.k345asrl3fdbv@127.0.0.1\n"
                    "CSeq: 14398234 REGISTER\n"
                    "Via: SIP/2.0/UDP host5.example.com;branch=z9hG4bKkdjuw\n"
                    "M: <sip:user@example.com?Route=%3Csip:sip.example.com%3E>\n"
                    "L:0\n"
                    "\n")
            << "contacts"
            << "1";
        // The parser accepts a scheme it does not know, which leaves it to the caller to turn the
        // request down. Scheme names ignore case, so the text comes back in lower case, while the
        // part after the colon is kept.
        QTest::newRow("unknown Request-URI scheme parses")
            << wire("OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0\n"
                    "To: sip:user@example.com\n"
                    "From: sip:caller@example.net;tag=384\n"
                    "Max-Forwards: 3\n"
                    "Call-ID: unkscm.nasdfasser0q239nwsdfasdkl34\n"
                    "CSeq: 3923423 OPTIONS\n"
                    "Via: SIP/2.0/TCP host9.example.com;branch=z9hG4bKkdjuw39234\n"
                    "Content-Length: 0\n"
                    "\n")
            << "ruri"
            << "nobodyknowsthisscheme:totallyopaquecontent";
        // The value is kept as one text, with no look at the scheme's own parameters. The
        // Content-Length line also shows that no blank is needed after the colon.
        QTest::newRow("unknown authorisation scheme") << wire("REGISTER sip:example.com SIP/2.0\n"
                                                              "To: sip:j.user@example.com\n"
                                                              "From: sip:j.user@example.com;tag=87321hj23128\n"
                                                              "Max-Forwards: 8\n"
                                                              "Call-ID: regaut01.0ha0isndaksdj\n"
                                                              "CSeq: 9338 REGISTER\n"
                                                              "Via: SIP/2.0/TCP 127.0.0.253;branch=z9hG4bKkdjuw\n"
                                                              "Authorization: NoOneKnowsThisScheme opaque-data=here\n"
                                                              "Content-Length:0\n"
                                                              "\n")
                                                      << "header:Authorization"
                                                      << "NoOneKnowsThisScheme opaque-data=here";
        // All octets after the empty line become the body, here the five of "hello". Where a
        // Content-Length is given, it decides the end of the body instead.
        QTest::newRow("no Content-Length: the WebSocket message ends the body")
            << wire("MESSAGE sip:1001@pbx.example SIP/2.0\n"
                    "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK56sdasks\n"
                    "From: <sip:1002@pbx.example>;tag=x1\n"
                    "To: <sip:1001@pbx.example>\n"
                    "Call-ID: m1@pbx\n"
                    "CSeq: 1 MESSAGE\n"
                    "Content-Type: text/plain\n"
                    "\n"
                    "hello")
            << "body"
            << "hello";
    }

    // Parses the row's message, checks one part, then writes the message out, parses that and
    // checks the part again. The round trip proves only the probed part, so a new field needs a
    // row of its own.
    void validMessages()
    {
        QFETCH(QByteArray, data);
        // This makes a local variable that hides the function of the same name, which is why the
        // calls below are written ::probe.
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        const ParseResult r = parseMessage(data);
        // A failed check returns from the slot, so the message is not dereferenced below when
        // there is none.
        QVERIFY2(r.message, qPrintable(r.error));
        QCOMPARE(::probe(*r.message, probe), expected);
        // What we write from it reads back the same.
        const ParseResult again = parseMessage(r.message->serialize());
        // The written text is part of the failure output, because the fault may lie in the writer
        // as well as in the parser.
        QVERIFY2(again.message,
                 qPrintable(again.error + QLatin1Char('\n') + QString::fromUtf8(r.message->serialize())));
        // The expected text is the same as for the first pass, so escapes, quoting and list order
        // have to survive the writing.
        QCOMPARE(::probe(*again.message, probe), expected);
    }

    // Each row is one message that must be refused, with the status parseMessage() must give. Most
    // rows change a single thing in a good message, so that only the fault under test can be the
    // cause.
    void invalidMessages_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");

        // These lines are valid, but they have neither a Content-Length nor the empty line that
        // ends the headers. The two helpers below add what is needed.
        const char *const good = "OPTIONS sip:user@example.com SIP/2.0\n"
                                 "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                 "To: <sip:user@example.com>\n"
                                 "From: <sip:caller@example.com>;tag=1\n"
                                 "Call-ID: base@example\n"
                                 "CSeq: 1 OPTIONS\n"
                                 "Max-Forwards: 70\n";
        // Adds header lines after the good ones. The extra text must end in "\n", because the
        // default tail is just the empty line that closes the header section. A tail of "" leaves
        // that line out, and "\nshort" puts a body after it.
        auto with = [&](const char *extra, const char *tail = "\n") {
            return wire((QByteArray(good) + extra + tail).constData());
        };
        // Changes the good text and then completes it with a Content-Length and the empty line.
        // Every occurrence is replaced. A search text that does not occur leaves the message
        // valid, and the row then fails, so a typing error does not go unseen.
        auto replacing = [&](const char *from, const char *to) {
            QByteArray b(good);
            b.replace(from, to);
            return wire((b + "Content-Length: 0\n\n").constData());
        };

        // RFC 4475 3.1.2
        QTest::newRow("empty parameters and list elements in Via")
            << replacing("Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1", "Via: SIP/2.0/UDP 127.0.0.15;;,;,,") << 400;
        // A ";" must be followed by a parameter. In the valid tortuous message, by contrast, each
        // one is, even where blanks and folding stand between them.
        QTest::newRow("empty Contact parameters") << with("Contact: \"Joe\" <sip:joe@example.org>;;;;\n") << 400;
        // The body has 5 octets where 9999 are announced. Cutting the body short in silence would
        // hide an incomplete message; the opposite case, more octets than announced, is accepted.
        QTest::newRow("Content-Length larger than the message") << with("Content-Length: 9999\n", "\nshort") << 400;
        QTest::newRow("negative Content-Length") << with("Content-Length: -999\n") << 400;
        // The number is 2**65. Arithmetic that wraps at 32 or 64 bits would turn it into 0, which
        // looks like a good sequence number.
        QTest::newRow("overlarge CSeq") << replacing("CSeq: 1 OPTIONS", "CSeq: 36893488147419103232 OPTIONS") << 400;
        // A CSeq number has to be less than 2**31, so this is the lowest value that is too large.
        // It would still fit an unsigned 32-bit integer, so the limit needs its own check.
        QTest::newRow("CSeq at 2**31") << replacing("CSeq: 1 OPTIONS", "CSeq: 2147483648 OPTIONS") << 400;
        // Cut to one octet, 300 would become 44 and pass as valid, so the range must be checked on
        // the full number.
        QTest::newRow("Max-Forwards above 255") << replacing("Max-Forwards: 70", "Max-Forwards: 300") << 400;
        // This value is 10**19. It is beyond a signed 64-bit integer but still fits an unsigned
        // one, so a conversion that succeeds is not proof of a good value.
        QTest::newRow("overlarge Expires") << with("Expires: 10000000000000000000\n") << 400;
        // The number fits in 64 bits with ease but is far above 4294967295, the most a 32-bit
        // count of seconds can hold. The limit applies to the Contact parameter just as to the
        // Expires header.
        QTest::newRow("overlarge Contact expires")
            << with("Contact: <sip:user@host5.example.net>;expires=280297596632815\n") << 400;
        // The faulty message is a response this time, with a number of 27 digits. Header values
        // are thus checked in both kinds of message.
        QTest::newRow("overlarge Retry-After")
            << wire("SIP/2.0 503 Service Unavailable\n"
                    "Via: SIP/2.0/TCP host129.example.com;branch=z9hG4bKzzxdiwo34sw\n"
                    "To: <sip:user@example.com>;tag=2\n"
                    "From: <sip:other@example.net>;tag=2easdjfejw\n"
                    "CSeq: 238923 OPTIONS\n"
                    "Call-ID: scalarlg.noase0of0234hn2qofoaf0232aewf2394r\n"
                    "Retry-After: 949302838503028349304023988\n"
                    "Content-Length: 0\n\n")
            << 400;
        // A warn-code has exactly three digits. Nothing else is wrong with the line, and the
        // quoted text after the code is well formed.
        QTest::newRow("four-digit warn-code")
            << with("Warning: 1812 overture \"In Progress\"\nContent-Length: 0\n") << 400;
        // With no closing quote, the rest of the line, "<" and ">" included, lies inside the
        // string and no URI is left to read.
        QTest::newRow("unterminated quoted display name")
            << replacing("To: <sip:user@example.com>", "To: \"Mr. J. User <sip:user@example.com>") << 400;
        QTest::newRow("<> around the Request-URI")
            << replacing("OPTIONS sip:user@example.com SIP/2.0", "OPTIONS <sip:user@example.com> SIP/2.0") << 400;
        // The request line is split at its blanks, so the one before "lr" makes four elements of
        // three.
        QTest::newRow("blank inside the Request-URI")
            << replacing("OPTIONS sip:user@example.com SIP/2.0", "OPTIONS sip:user@example.com; lr SIP/2.0") << 400;
        // Elements are separated by exactly one blank. A splitter that skipped empty elements
        // would wrongly accept this line.
        QTest::newRow("two blanks between request-line elements")
            << replacing("OPTIONS sip:user@example.com SIP/2.0", "OPTIONS  sip:user@example.com  SIP/2.0") << 400;
        // Trailing blanks on a header line may be dropped, but the request line must end right
        // after the version.
        QTest::newRow("blanks at the end of the request line")
            << replacing("OPTIONS sip:user@example.com SIP/2.0", "OPTIONS sip:user@example.com SIP/2.0  ") << 400;
        // The "?" part that is accepted inside a bracketed Contact is not allowed in a
        // Request-URI.
        QTest::newRow("escaped headers in the Request-URI")
            << replacing("OPTIONS sip:user@example.com SIP/2.0",
                         "OPTIONS sip:user@example.com?Route=%3Csip:example.com%3E SIP/2.0")
            << 400;
        // Without brackets it is not clear where the URI ends once it has a "?", so such a URI
        // must be bracketed.
        QTest::newRow("addr-spec Contact with headers")
            << with("Contact: sip:user@example.com?Route=%3Csip:sip.example.com%3E\nContent-Length: 0\n") << 400;
        // The quoted name with its comma is in order; the fault is the blank after "<" and the one
        // before ">".
        QTest::newRow("blanks inside <>")
            << replacing("To: <sip:user@example.com>", "To: \"Watson, Thomas\" < sip:t.watson@example.org >") << 400;
        // A comma is no token character, so the name would have to be quoted. Taken as a list
        // separator, it would leave "Bell" as an address on its own.
        QTest::newRow("unquoted display name with a comma")
            << replacing("From: <sip:caller@example.com>;tag=1",
                         "From: Bell, Alexander <sip:a.g.bell@example.com>;tag=43")
            << 400;
        // This is the one row with 505 in place of 400: the line has the right shape, and only the
        // version is unknown.
        QTest::newRow("unknown protocol version")
            << replacing("OPTIONS sip:user@example.com SIP/2.0", "OPTIONS sip:user@example.com SIP/7.0") << 505;
        // The methods are compared with each other, and both are well known here. The next row
        // shows that a method the parser does not know gets the same check.
        QTest::newRow("CSeq method differs") << replacing("CSeq: 1 OPTIONS", "CSeq: 1 INVITE") << 400;
        QTest::newRow("unknown method, CSeq differs")
            << wire("NEWMETHOD sip:user@example.com SIP/2.0\n"
                    "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKkdjuw\n"
                    "To: <sip:user@example.com>\n"
                    "From: <sip:caller@example.com>;tag=2\n"
                    "Call-ID: mismatch02.asdfnqwo34rq23i34jrjasdcnl23nrlknsdf\n"
                    "CSeq: 3 INVITE\n"
                    "Content-Length: 0\n\n")
            << 400;
        // The number is 2**32 + 5, so an integer that wraps at 32 bits would hold 5. The whole
        // number has to be checked.
        QTest::newRow("overlarge status code") << wire("SIP/2.0 4294967301 better not break the receiver\n"
                                                       "Via: SIP/2.0/UDP 127.0.0.105;branch=z9hG4bK2398ndaoe\n"
                                                       "Call-ID: bigcode.asdof3uj203asdnf3429uasdhfas3ehjasdfas9i\n"
                                                       "CSeq: 353494 INVITE\n"
                                                       "From: <sip:user@example.com>;tag=39ansfi3\n"
                                                       "To: <sip:user@example.edu>;tag=902jndnke3\n"
                                                       "Content-Length: 0\n\n")
                                               << 400;
        // 3.3.1, 3.3.8, 3.3.9
        QTest::newRow("missing Call-ID, From and To") << wire("OPTIONS sip:user@example.com SIP/2.0\n"
                                                              "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKkdjuw\n"
                                                              "CSeq: 1 OPTIONS\n"
                                                              "Content-Length: 0\n\n")
                                                      << 400;
        // The good text already has a Call-ID, and the added line makes it the second. Taking
        // either one would tie the message to a call on a guess.
        QTest::newRow("two Call-IDs") << with("Call-ID: second@example\nContent-Length: 0\n") << 400;
        QTest::newRow("two To headers") << with("To: <sip:other@example.com>\nContent-Length: 0\n") << 400;
        // The values are 0, 193 and 0, and the last line uses the compact name. Counting must
        // treat "l" and "Content-Length" as one header, or a repeat could slip by.
        QTest::newRow("three Content-Lengths") << with("Content-Length: 0\nContent-Length: 193\nl: 0\n") << 400;
        // What the agent must never let through.
        QTest::newRow("bare LF inside a header value")
            << with("Subject: one<LF>Injected: two\nContent-Length: 0\n") << 400;
        // A CR with no LF after it is not a line end. Another program could read it as one and see
        // a second header, so the message is refused and not cleaned up.
        QTest::newRow("bare CR inside a header value")
            << with("Subject: one<CR>Injected: two\nContent-Length: 0\n") << 400;
        // Only the raw octet is refused here. A NUL written as "%00" in a user part is accepted
        // above, as is one escaped by a backslash in a quoted display name.
        QTest::newRow("raw NUL in a header value") << with("Subject: a<NUL>b\nContent-Length: 0\n") << 400;
        QTest::newRow("blank in a Call-ID") << replacing("Call-ID: base@example", "Call-ID: base example") << 400;
        // A Call-ID is one word, or two words joined by a single "@".
        QTest::newRow("two @ in a Call-ID") << replacing("Call-ID: base@example", "Call-ID: a@b@c") << 400;
        QTest::newRow("empty Call-ID") << replacing("Call-ID: base@example", "Call-ID:") << 400;
        // A tag must be a plain token. The wide message above shows that other From parameters may
        // have a quoted value, so the check is the tag's own.
        QTest::newRow("quote in a tag") << replacing("From: <sip:caller@example.com>;tag=1",
                                                     "From: <sip:caller@example.com>;tag=\"a\"")
                                        << 400;
        // Blanks between the name and the colon are allowed, as in "TO :", but a blank within the
        // name is not.
        QTest::newRow("header name that is not a token") << with("Bad Name: x\nContent-Length: 0\n") << 400;
        // A leading blank marks a continuation, and the line before this one is the request line,
        // which cannot be folded.
        QTest::newRow("continuation of the start line") << replacing("Via: SIP/2.0/WSS", " Via: SIP/2.0/WSS") << 400;
        // The empty tail leaves out the line that ends the header section, so the message stops
        // after its last header.
        QTest::newRow("no empty line after the headers") << with("Content-Length: 0\n", "") << 400;
        // An underscore is not allowed in a host name.
        QTest::newRow("bad host in Via") << replacing("a.invalid", "a_b.invalid") << 400;
        // The largest port is 65535. Stored in 16 bits without a check, 70000 would become 4464
        // and look valid.
        QTest::newRow("port out of range") << replacing("a.invalid", "a.invalid:70000") << 400;
        // The octets 0xFF and 0xFE cannot occur in UTF-8 at all, so this does not depend on the
        // text around them.
        QTest::newRow("header section is not UTF-8") << with("Subject: \xff\xfe\nContent-Length: 0\n") << 400;
    }

    // Checks that a refusal is complete: no message, some error text and the right status. The
    // wording is compared only in the table of refused requests further on.
    void invalidMessages()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        const ParseResult r = parseMessage(data);
        QVERIFY2(!r.message, "the message must be refused");
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(r.status, status);
    }

    // Each row is a faulty message with its status, the exact error text, and whether enough of it
    // was read for an answer. The error texts are compared in full, so new wording in the parser
    // means a change here.
    void refusedRequestsKeepWhatAnAnswerNeeds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("answerable");
        // Unlike the good text of the previous table, this one includes its Content-Length, so a
        // row can replace that line too. Its Call-ID, branch, From tag and method are the values
        // the test expects to find again.
        const char *const good = "MESSAGE sip:user@example.com SIP/2.0\n"
                                 "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                 "To: <sip:user@example.com>\n"
                                 "From: <sip:caller@example.com>;tag=1\n"
                                 "Call-ID: base@example\n"
                                 "CSeq: 1 MESSAGE\n"
                                 "Max-Forwards: 70\n"
                                 "Content-Length: 0\n";
        // Only the empty line is added. An empty second text removes the line that was searched
        // for, which the row "no From" uses.
        auto replacing = [&](const char *from, const char *to) {
            QByteArray b(good);
            b.replace(from, to);
            return wire((b + "\n").constData());
        };
        QTest::newRow("bad Max-Forwards")
            << replacing("Max-Forwards: 70", "Max-Forwards: many") << 400 << "bad Max-Forwards" << true;
        // The request line and the CSeq can both be read and only disagree, so the request can
        // still be answered.
        QTest::newRow("CSeq method differs") << replacing("CSeq: 1 MESSAGE", "CSeq: 1 INFO") << 400
                                             << "CSeq method differs from the request method" << true;
        // The repeated header concerns the body, not the headers a response copies. Compare "two
        // Call-IDs", where the repeated header is one of those.
        QTest::newRow("two different Content-Lengths")
            << replacing("Content-Length: 0", "Content-Length: 0\nContent-Length: 12") << 400
            << "more than one Content-Length" << true;
        // The search text starts with "example.com" so that it matches only the request line. A
        // plain "SIP/2.0" would also change the version in the Via.
        QTest::newRow("unknown SIP version")
            << replacing("example.com SIP/2.0", "example.com SIP/3.0") << 505 << "unknown SIP version" << true;
        // The line still splits into three elements, so the method is known. A Request-URI that
        // cannot be read does not prevent an answer, as a response does not carry it.
        QTest::newRow("bad Request-URI") << replacing("MESSAGE sip:user@example.com", "MESSAGE sip:user@bad_host")
                                         << 400 << "bad Request-URI" << true;
        // The blank makes four elements. The line is then no request line at all, no method can be
        // taken from it, and there is nothing to answer.
        QTest::newRow("blank in the Request-URI: no request line")
            << replacing("MESSAGE sip:user@example.com", "MESSAGE sip:user@exa mple") << 400 << "bad request line"
            << false;
        // The URI is readable and refused only for its "?" part, so the error text differs from
        // "bad Request-URI".
        QTest::newRow("Request-URI with headers")
            << replacing("MESSAGE sip:user@example.com", "MESSAGE sip:user@example.com?Subject=x") << 400
            << "headers in the Request-URI" << true;
        // The error names the header at fault but does not repeat its value.
        QTest::newRow("control character in a header")
            << replacing("Max-Forwards: 70", "Max-Forwards: 70\nSubject: a<NUL>b") << 400
            << "control character in header Subject" << true;
        // A response finds its way back by the Via, so without a readable one there is no place to
        // send it.
        QTest::newRow("bad Via: nowhere to answer")
            << replacing("a.invalid;", "a_b.invalid;") << 400 << "bad Via" << false;
        // "i" is the compact name of Call-ID, so the message has two different ones. An answer
        // must carry the request's own, and either choice could be wrong.
        QTest::newRow("two Call-IDs: which one?")
            << replacing("Call-ID: base@example", "Call-ID: a@x\ni: b@x") << 400 << "more than one Call-ID" << false;
        // The From header with its tag has to be copied into the response, so its loss rules out
        // an answer.
        QTest::newRow("no From") << replacing("From: <sip:caller@example.com>;tag=1\n", "") << 400
                                 << "a mandatory header is missing" << false;
        // The fault and the status are those of the first row, but the message is a response. The
        // status only classes the fault here, and no request is handed back.
        QTest::newRow("a response is never answered")
            << replacing("MESSAGE sip:user@example.com SIP/2.0\n", "SIP/2.0 200 OK\nMax-Forwards: x\n") << 400
            << "bad Max-Forwards" << false;
    }

    // A request refused for a fault past the headers a response copies
    // still carries them, so that the agent can answer it.
    void refusedRequestsKeepWhatAnAnswerNeeds()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, answerable);
        const ParseResult r = parseMessage(data);
        QVERIFY(!r.message);
        QCOMPARE(r.status, status);
        QCOMPARE(r.error, error);
        // Checked in both directions: a request that cannot be answered must not be offered for an
        // answer either.
        QCOMPARE(r.refusedRequest.has_value(), answerable);
        // The guard is needed because refusedRequest is empty in the other rows and must not be
        // dereferenced there.
        if (answerable) {
            QCOMPARE(r.refusedRequest->callId, QStringLiteral("base@example"));
            // first() needs a list that is not empty, so a refused request offered for an answer
            // must have at least one Via.
            QCOMPARE(r.refusedRequest->vias.first().branch(), QStringLiteral("z9hG4bK1"));
            QCOMPARE(r.refusedRequest->from.tag(), QStringLiteral("1"));
            // The method comes from the request line: in the row with a differing CSeq it is still
            // MESSAGE, not the INFO of the CSeq.
            QCOMPARE(r.refusedRequest->method, QStringLiteral("MESSAGE"));
        }
    }

    // Looks at the writing side: text with line breaks must not be able to start a new header,
    // either through addHeader() or through a display name. Header values are refused, while a
    // display name is repaired and kept.
    void writerRefusesInjection()
    {
        Message m = Message::request(QStringLiteral("MESSAGE"), *Uri::parse(u"sip:1002@pbx.example"));
        QVERIFY(!m.addHeader(QStringLiteral("Subject"), QStringLiteral("hi\r\nInjected: yes")));
        // A lone LF is refused just like a CR LF pair.
        QVERIFY(!m.addHeader(QStringLiteral("Subject"), QStringLiteral("hi\nthere")));
        // The name is checked as well as the value, by the rule the parser applies to "Bad Name".
        QVERIFY(!m.addHeader(QStringLiteral("Bad Name"), QStringLiteral("x")));
        // A refused header must leave no trace, not even its name, in the list.
        QVERIFY(m.headers.isEmpty());
        // A display name is quoted, its quotes escaped and any line break dropped.
        m.from.displayName = QStringLiteral("Eve \"the\" \\ \r\nInjected: yes");
        m.from.uri = *Uri::parse(u"sip:1001@pbx.example");
        m.from.params.set(QStringLiteral("tag"), QStringLiteral("abc"));
        m.to.uri = m.requestUri;
        m.callId = QStringLiteral("c@x");
        // The method has to match that of the request, or parseMessage() would refuse the text
        // below and the test would fail for the wrong reason.
        m.cseq = {1, QStringLiteral("MESSAGE")};
        Via v;
        v.transport = QStringLiteral("WSS");
        v.host = QStringLiteral("x.invalid");
        v.params.set(QStringLiteral("branch"), QStringLiteral("z9hG4bK1"));
        m.vias << v;
        const QByteArray bytes = m.serialize();
        // The word itself may stay, inside the quoted name. What must not occur is a line that
        // starts with it.
        QVERIFY(!bytes.contains("\r\nInjected"));
        const ParseResult r = parseMessage(bytes);
        QVERIFY2(r.message, qPrintable(r.error));
        // The quotes and the backslash come back unchanged after being escaped and unescaped. CR
        // and LF are gone, and the blank before "Injected" is the one that stood in front of them.
        QCOMPARE(r.message->from.displayName, QStringLiteral("Eve \"the\" \\ Injected: yes"));
        // The header was written, as the next check shows, yet header() gives no value for it
        // after parsing. A copy kept among the ordinary headers would give "0" here.
        QCOMPARE(r.message->header(u"Content-Length").value_or(QString()), QString());
        // The length is written even though no body was set, and it is the last header before the
        // empty line.
        QVERIFY(bytes.contains("Content-Length: 0\r\n\r\n"));
    }

    // Covers what a user may type or pass as the party to call, and the URI that targetUri() makes
    // of it with "pbx.example" as the default domain.
    void targets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected"); // "" = refused
        // With neither scheme nor host given, "sip:" and the default domain are filled in.
        QTest::newRow("bare number") << "1002"
                                     << "sip:1002@pbx.example";
        // A host that was typed is kept, and the default domain is not used.
        QTest::newRow("user@host") << "1002@other.example"
                                   << "sip:1002@other.example";
        QTest::newRow("user@host:port") << "1002@other.example:5070"
                                        << "sip:1002@other.example:5070";
        // With its scheme written out, a URI may carry parameters, and they are kept. In the short
        // form they are refused, see the row with "maddr".
        QTest::newRow("full URI") << "sip:1002@other.example;transport=ws"
                                  << "sip:1002@other.example;transport=ws";
        // The secure scheme must not be turned into plain "sip".
        QTest::newRow("sips URI") << "sips:1002@other.example"
                                  << "sips:1002@other.example";
        // The blank is written as "%20", so the user part is kept whole and the result is a legal
        // URI.
        QTest::newRow("blank escaped") << "10 02"
                                       << "sip:10%2002@pbx.example";
        QTest::newRow("blank in a typed URI") << "sip:10 02@pbx.example"
                                              << "sip:10%2002@pbx.example";
        // The "%" of an existing escape is not escaped again; that would give "a%2520b", which
        // names another user.
        QTest::newRow("escape kept") << "sip:a%20b@pbx.example"
                                     << "sip:a%20b@pbx.example";
        // A blank can be escaped, but a line break is refused outright, so the text cannot reach a
        // header line.
        QTest::newRow("CR LF refused") << "1002\r\nVia: x"
                                       << "";
        QTest::newRow("angle brackets refused") << "<sip:1002@pbx.example>"
                                                << "";
        QTest::newRow("quote refused") << "10\"02"
                                       << "";
        // "maddr" names the host a request really goes to, so it could lead the call away from the
        // host that was typed.
        QTest::newRow("parameters on a typed host refused") << "1002@pbx.example;maddr=evil.example"
                                                            << "";
        // Headers in the URI would be carried into the request, here a Route that decides its
        // path. Writing out the scheme does not make them acceptable.
        QTest::newRow("headers refused") << "sip:1002@pbx.example?Route=%3Csip:evil%3E"
                                         << "";
        // The underscore is refused here just as in the Via row of the invalid messages.
        QTest::newRow("bad host refused") << "1002@bad_host"
                                          << "";
        QTest::newRow("empty refused") << ""
                                       << "";
        // The "@" says that a user part comes first, so an empty one is an error and the host
        // alone is not used.
        QTest::newRow("empty user refused") << "@pbx.example"
                                            << "";
    }

    void targets()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        const auto uri = targetUri(target, QStringLiteral("pbx.example"));
        // A refusal gives a null QString, which compares equal to the "" in the table.
        QCOMPARE(uri ? uri->toString() : QString(), expected);
    }
};

// This has to come after the class it names. The .moc file included below it holds the meta-object
// code that Q_OBJECT needs, because the class is declared in a source file and not in a header.
QUORVEL_CORE_TEST_MAIN(TestSipParser)
#include "tst_sip_parser.moc"
