#include "app/zeph_kit_core/components/country_picker/country.h"

namespace {

struct Row {
    const char16_t *name;
    const char *code;
    const char *dialCode;
};

// The countries in the order the picker lists them: alphabetical by name,
// with "Côte d'Ivoire" where its spelling without the accent would sort.
constexpr Row kRows[] = {
    {u"Angola", "AO", "+244"},
    {u"Antigua and Barbuda", "AG", "+1"},
    {u"Argentina", "AR", "+54"},
    {u"Armenia", "AM", "+374"},
    {u"Australia", "AU", "+61"},
    {u"Austria", "AT", "+43"},
    {u"Azerbaijan", "AZ", "+994"},
    {u"Bahamas", "BS", "+1"},
    {u"Bahrain", "BH", "+973"},
    {u"Bangladesh", "BD", "+880"},
    {u"Barbados", "BB", "+1"},
    {u"Belarus", "BY", "+375"},
    {u"Belgium", "BE", "+32"},
    {u"Belize", "BZ", "+501"},
    {u"Benin", "BJ", "+229"},
    {u"Bhutan", "BT", "+975"},
    {u"Bolivia", "BO", "+591"},
    {u"Bosnia and Herzegovina", "BA", "+387"},
    {u"Botswana", "BW", "+267"},
    {u"Brazil", "BR", "+55"},
    {u"Brunei Darussalam", "BN", "+673"},
    {u"Bulgaria", "BG", "+359"},
    {u"Burkina Faso", "BF", "+226"},
    {u"Burundi", "BI", "+257"},
    {u"Cabo Verde", "CV", "+238"},
    {u"Cambodia", "KH", "+855"},
    {u"Cameroon", "CM", "+237"},
    {u"Canada", "CA", "+1"},
    {u"Central African Republic", "CF", "+236"},
    {u"Chad", "TD", "+235"},
    {u"Chile", "CL", "+56"},
    {u"China", "CN", "+86"},
    {u"Colombia", "CO", "+57"},
    {u"Comoros", "KM", "+269"},
    {u"Congo", "CG", "+242"},
    {u"Congo, Democratic Republic of the", "CD", "+243"},
    {u"Costa Rica", "CR", "+506"},
    {u"Côte d'Ivoire", "CI", "+225"},
    {u"Croatia", "HR", "+385"},
    {u"Cuba", "CU", "+53"},
    {u"Cyprus", "CY", "+357"},
    {u"Czech Republic", "CZ", "+420"},
    {u"Denmark", "DK", "+45"},
    {u"Djibouti", "DJ", "+253"},
    {u"Dominica", "DM", "+1"},
    {u"Dominican Republic", "DO", "+1"},
    {u"Ecuador", "EC", "+593"},
    {u"Egypt", "EG", "+20"},
    {u"El Salvador", "SV", "+503"},
    {u"Equatorial Guinea", "GQ", "+240"},
    {u"Eritrea", "ER", "+291"},
    {u"Estonia", "EE", "+372"},
    {u"Eswatini", "SZ", "+268"},
    {u"Ethiopia", "ET", "+251"},
    {u"Fiji", "FJ", "+679"},
    {u"Finland", "FI", "+358"},
    {u"France", "FR", "+33"},
    {u"Gabon", "GA", "+241"},
    {u"Gambia", "GM", "+220"},
    {u"Georgia", "GE", "+995"},
    {u"Germany", "DE", "+49"},
    {u"Ghana", "GH", "+233"},
    {u"Greece", "GR", "+30"},
    {u"Grenada", "GD", "+1"},
    {u"Guatemala", "GT", "+502"},
    {u"Guinea", "GN", "+224"},
    {u"Guinea-Bissau", "GW", "+245"},
    {u"Guyana", "GY", "+592"},
    {u"Haiti", "HT", "+509"},
    {u"Holy See", "VA", "+379"},
    {u"Honduras", "HN", "+504"},
    {u"Hong Kong", "HK", "+852"},
    {u"Hungary", "HU", "+36"},
    {u"Iceland", "IS", "+354"},
    {u"India", "IN", "+91"},
    {u"Indonesia", "ID", "+62"},
    {u"Iran", "IR", "+98"},
    {u"Iraq", "IQ", "+964"},
    {u"Ireland", "IE", "+353"},
    {u"Israel", "IL", "+972"},
    {u"Italy", "IT", "+39"},
    {u"Jamaica", "JM", "+1"},
    {u"Japan", "JP", "+81"},
    {u"Jordan", "JO", "+962"},
    {u"Kazakhstan", "KZ", "+7"},
    {u"Kenya", "KE", "+254"},
    {u"Kiribati", "KI", "+686"},
    {u"Korea", "KR", "+82"},
    {u"Kuwait", "KW", "+965"},
    {u"Kyrgyzstan", "KG", "+996"},
    {u"Lao People's Democratic Republic", "LA", "+856"},
    {u"Latvia", "LV", "+371"},
    {u"Lebanon", "LB", "+961"},
    {u"Lesotho", "LS", "+266"},
    {u"Liberia", "LR", "+231"},
    {u"Libya", "LY", "+218"},
    {u"Liechtenstein", "LI", "+423"},
    {u"Lithuania", "LT", "+370"},
    {u"Luxembourg", "LU", "+352"},
    {u"Madagascar", "MG", "+261"},
    {u"Malawi", "MW", "+265"},
    {u"Malaysia", "MY", "+60"},
    {u"Maldives", "MV", "+960"},
    {u"Mali", "ML", "+223"},
    {u"Malta", "MT", "+356"},
    {u"Marshall Islands", "MH", "+692"},
    {u"Mauritania", "MR", "+222"},
    {u"Mauritius", "MU", "+230"},
    {u"Mexico", "MX", "+52"},
    {u"Micronesia", "FM", "+691"},
    {u"Moldova", "MD", "+373"},
    {u"Monaco", "MC", "+377"},
    {u"Mongolia", "MN", "+976"},
    {u"Montenegro", "ME", "+382"},
    {u"Morocco", "MA", "+212"},
    {u"Mozambique", "MZ", "+258"},
    {u"Myanmar", "MM", "+95"},
    {u"Namibia", "NA", "+264"},
    {u"Nauru", "NR", "+674"},
    {u"Nepal", "NP", "+977"},
    {u"Netherlands", "NL", "+31"},
    {u"New Zealand", "NZ", "+64"},
    {u"Nicaragua", "NI", "+505"},
    {u"Niger", "NE", "+227"},
    {u"Nigeria", "NG", "+234"},
    {u"North Macedonia", "MK", "+389"},
    {u"Norway", "NO", "+47"},
    {u"Oman", "OM", "+968"},
    {u"Pakistan", "PK", "+92"},
    {u"Palau", "PW", "+680"},
    {u"Palestine, State of", "PS", "+970"},
    {u"Panama", "PA", "+507"},
    {u"Papua New Guinea", "PG", "+675"},
    {u"Paraguay", "PY", "+595"},
    {u"Peru", "PE", "+51"},
    {u"Philippines", "PH", "+63"},
    {u"Poland", "PL", "+48"},
    {u"Portugal", "PT", "+351"},
    {u"Qatar", "QA", "+974"},
    {u"Republic of Kosovo", "XK", "+383"},
    {u"Romania", "RO", "+40"},
    {u"Russia", "RU", "+7"},
    {u"Rwanda", "RW", "+250"},
    {u"Saint Kitts and Nevis", "KN", "+1"},
    {u"Saint Lucia", "LC", "+1"},
    {u"Saint Vincent and the Grenadines", "VC", "+1"},
    {u"Samoa", "WS", "+685"},
    {u"San Marino", "SM", "+378"},
    {u"Sao Tome and Principe", "ST", "+239"},
    {u"Saudi Arabia", "SA", "+966"},
    {u"Senegal", "SN", "+221"},
    {u"Serbia", "RS", "+381"},
    {u"Seychelles", "SC", "+248"},
    {u"Sierra Leone", "SL", "+232"},
    {u"Singapore", "SG", "+65"},
    {u"Slovakia", "SK", "+421"},
    {u"Slovenia", "SI", "+386"},
    {u"Solomon Islands", "SB", "+677"},
    {u"Somalia", "SO", "+252"},
    {u"South Africa", "ZA", "+27"},
    {u"South Sudan", "SS", "+211"},
    {u"Spain", "ES", "+34"},
    {u"Sri Lanka", "LK", "+94"},
    {u"Sudan", "SD", "+249"},
    {u"Suriname", "SR", "+597"},
    {u"Sweden", "SE", "+46"},
    {u"Switzerland", "CH", "+41"},
    {u"Syrian Arab Republic", "SY", "+963"},
    {u"Taiwan", "TW", "+886"},
    {u"Tajikistan", "TJ", "+992"},
    {u"Tanzania", "TZ", "+255"},
    {u"Thailand", "TH", "+66"},
    {u"Timor-Leste", "TL", "+670"},
    {u"Togo", "TG", "+228"},
    {u"Tonga", "TO", "+676"},
    {u"Trinidad and Tobago", "TT", "+1"},
    {u"Tunisia", "TN", "+216"},
    {u"Turkey", "TR", "+90"},
    {u"Turkmenistan", "TM", "+993"},
    {u"Tuvalu", "TV", "+688"},
    {u"Uganda", "UG", "+256"},
    {u"Ukraine", "UA", "+380"},
    {u"United Arab Emirates", "AE", "+971"},
    {u"United Kingdom", "GB", "+44"},
    {u"United States of America", "US", "+1"},
    {u"Uruguay", "UY", "+598"},
    {u"Uzbekistan", "UZ", "+998"},
    {u"Vanuatu", "VU", "+678"},
    {u"Venezuela", "VE", "+58"},
    {u"Vietnam", "VN", "+84"},
    {u"Yemen", "YE", "+967"},
    {u"Zambia", "ZM", "+260"},
    {u"Zimbabwe", "ZW", "+263"},
};

} // namespace

QString Country::flagFor(const QString &code)
{
    QString flag;
    for (const QChar c : code) {
        const char16_t letter = c.toUpper().unicode();
        if (letter < u'A' || letter > u'Z')
            continue;
        const char32_t symbol = U'\U0001F1E6' + (letter - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

Country::Country(QString name, QString code, QString dialCode)
    : name(std::move(name)), code(std::move(code)), dialCode(std::move(dialCode)), flag(flagFor(this->code))
{
}

const QList<Country> &Country::all()
{
    static const QList<Country> countries = [] {
        QList<Country> list;
        list.reserve(static_cast<qsizetype>(std::size(kRows)));
        for (const Row &row : kRows)
            list.append(Country(QString::fromUtf16(row.name), QString::fromLatin1(row.code),
                                QString::fromLatin1(row.dialCode)));
        return list;
    }();
    return countries;
}

QList<Country> Country::search(const QList<Country> &countries, const QString &text)
{
    if (text.isEmpty())
        return countries;
    const QString needle = text.toLower();
    QList<Country> found;
    for (const Country &country : countries) {
        if (country.name.toLower().contains(needle) || country.code.toLower().contains(needle) ||
            country.dialCode.toLower().contains(needle))
            found.append(country);
    }
    return found;
}
