/*
 * Gives screens one list of icons to name and one widget to place them, with the drawing details
 * kept in a table behind the names. A member's number is its index in that table, so the enum, the
 * count constant and the table have to change together. ZKIconWidget reads the entry for its
 * member when it is built and shows either a font glyph or a picture; its icon and size then stay
 * as they are, and only the colour can be changed. Code that has its own painter can call the
 * static paintGlyph instead, which needs no widget.
 */
#pragma once

#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// The kit's icons. Kit components and the screens built on the kit name a
// member instead of drawing glyphs, so that glyph, size and colour are
// decided here. The order is fixed: members are also known by their index.
enum class ZKIcon : int {
    // Negative numbers cast to this type are also looked up as home, because the lookup clamps
    // them to the first entry.
    home,                         // 0
    homeOutlined,                 // 1
    cart,                         // 2
    settingsOutlined,             // 3
    account,                      // 4
    personOff,                    // 5
    group,                        // 6
    cameraAltOutlined,            // 7
    photo,                        // 8
    switchAccountOutlined,        // 9
    nowWallpaper,                 // 10
    switchCameraRounded,          // 11
    videocamOff,                  // 12
    videocam,                     // 13
    volumeOff,                    // 14
    volumeUp,                     // 15
    checkBoxOutlineBlank,         // 16
    checkBox,                     // 17
    keyboardArrowDown,            // 18
    // Drawn from the same glyph as backArrow, with a quarter turn.
    upArrow,                      // 19
    star,                         // 20
    checkMark,                    // 21
    errorOutlineOutlined,         // 22
    done,                         // 23
    doneAll,                      // 24
    // Where a name repeats an earlier one with a number added, the number is the member's own
    // index and the entry draws the same glyph: doneAll25 looks like doneAll, but toString tells
    // them apart. nextArrow1 does not follow this pattern; it has index 59 and a different glyph
    // from nextArrow.
    doneAll25,                    // 25
    editOutlined,                 // 26
    removeRedEye,                 // 27
    filter,                       // 28
    sort,                         // 29
    logoutOutlined,               // 30
    libraryBooksOutlined,         // 31
    circle,                       // 32
    circleOutlined,               // 33
    collectionsRounded,           // 34
    fav,                          // 35
    favFilled,                    // 36
    close,                        // 37
    emojiEmotionsRounded,         // 38
    gifBox,                       // 39
    cardGiftcard,                 // 40
    checkCircleOutline,           // 41
    security,                     // 42
    deliveryDiningOutlined,       // 43
    categoryOutlined,             // 44
    timerOutlined,                // 45
    calendar,                     // 46
    localOfferOutlined,           // 47
    listAltOutlined,              // 48
    policyOutlined,               // 49
    info,                         // 50
    verifiedUserOutlined,         // 51
    add,                          // 52
    radioButtonChecked,           // 53
    keyboardControl,              // 54
    moreVert,                     // 55
    accountBalanceWalletOutlined, // 56
    dashboard,                    // 57
    nextArrow,                    // 58
    nextArrow1,                   // 59
    fileDownload,                 // 60
    pause,                        // 61
    backArrow,                    // 62
    arrowBackOutlined,            // 63
    menu,                         // 64
    passwordOutlined,             // 65
    emailOutlined,                // 66
    visibilityOffOutlined,        // 67
    phoneEnabledOutlined,         // 68
    callEnd,                      // 69
    alternateEmail,               // 70
    personOutline,                // 71
    visibilityOutlined,           // 72
    notificationsNone,            // 73
    localOfferOutlined74,         // 74
    shareOutlined,                // 75
    contentCopy,                  // 76
    locationCityOutlined,         // 77
    addressPin,                   // 78
    plus,                         // 79
    minus,                        // 80
    personOutline81,              // 81
    creditCard,                   // 82
    thumbsUp,                     // 83
    micNoneOutlined,              // 84
    micOff,                       // 85
    libraryBooksOutlined86,       // 86
    bookmarkAddedOutlined,        // 87
    liveHelpOutlined,             // 88
    infoOutline,                  // 89
    contactPhoneRounded,          // 90
    fileCopyOutlined,             // 91
    location,                     // 92
    draw,                         // 93
    openInFullOutlined,           // 94
    playArrowRounded,             // 95
    stopCircle,                   // 96
    videoCollectionRounded,       // 97
    deleteOutline,                // 98
    addCommentOutlined,           // 99
    chat,                         // 100
    chatBubbleOutline,            // 101
    personSearch,                 // 102
    highlightOffOutlined,         // 103
    bed,                          // 104
    map,                          // 105
    listAltOutlined106,           // 106
    homeOutlined107,              // 107
    bathtubOutlined,              // 108
    calculateOutlined,            // 109
    send,                         // 110
    send111,                      // 111
    reply,                        // 112
    bookmarkBorderOutlined,       // 113
    bookmark,                     // 114
    lockOpenRounded,              // 115
    fileCopyOutlined116,          // 116
    reportProblemOutlined,        // 117
    visibilityOffOutlined118,     // 118
    addCircle,                    // 119
    supervisorAccountOutlined,    // 120
    publicIcon,                   // 121
    taskSharp,                    // 122
    radioButtonOffOutlined,       // 123
    diamond,                      // 124
    musicNote,                    // 125
    localFireDepartmentOutlined,  // 126
    call,                         // 127
    callEnd128,                   // 128
    business,                     // 129
    language,                     // 130
    // The table gives this member the glyph named sunny.
    darkMode,                     // 131
    storefront,                   // 132
    event,                        // 133
    search,                       // 134
    calendarMonth,                // 135
    textFields,                   // 136
    textFieldsRounded,            // 137
    // A picture, like the run from stripe to paytm. paintGlyph draws nothing for these members, so
    // they need a ZKIconWidget.
    boomerang,                    // 138
    formatAlignLeftOutlined,      // 139
    formatAlignCenter,            // 140
    formatAlignRightOutlined,     // 141
    colorLens,                    // 142
    formatColorText,              // 143
    done144,                      // 144
    campaign,                     // 145
    homeRepairServiceSharp,       // 146
    help,                         // 147
    stripe,                       // 148
    razorpay,                     // 149
    paystack,                     // 150
    paypal,                       // 151
    walletService,                // 152
    cod,                          // 153
    paytm,                        // 154
    arrowUpward,                  // 155
    arrowDownward,                // 156
    attachMoney,                  // 157
    trendingUp,                   // 158
    star159,                      // 159
    payment,                      // 160
    workspacePremium,             // 161
    gridViewOutlined,             // 162
    list,                         // 163
    shuffle,                      // 164
    skipPrevious,                 // 165
    skipNext,                     // 166
    eventSeat,                    // 167
    directionsBusOutlined,        // 168
    directionsCar,                // 169
    sell,                         // 170
    playlistAdd,                  // 171
    schoolOutlined,               // 172
    libraryBooksOutlined173,      // 173
    medicalServicesOutlined,      // 174
    pets,                         // 175
    interests,                    // 176
    workOutline,                  // 177
    attachMoney178,               // 178
    web,                          // 179
    attachFile,                   // 180
    contentCopy181,               // 181
    localShippingOutlined,        // 182
    loop,                         // 183
    fastfood,                     // 184
    shoppingBag,                  // 185
    personAddAlt,                 // 186
    verified,                     // 187
    block,                        // 188
    personAddAlt189,              // 189
    frontHandOutlined,            // 190
    headsetOutlined,              // 191
    directionsBus,                // 192
    zoomOutMap,                   // 193
    confirmationNumOutlined,      // 194
    speed,                        // 195
    localGasStation,              // 196
    // New members belong after this one, so that existing numbers keep their meaning.
    directionsCar197,             // 197
};

// One more than the last member's number: 197 + 1 = 198. It sets the length of the table and the
// upper limit of the lookup, so a member added as number 198 without raising it would be clamped
// to 197 and draw directionsCar197.
inline constexpr int zkIconCount = 198;

// What a member draws: a glyph of the Material Design icon font in a style,
// or (for the payment and boomerang members) an asset picture in one colour.
struct ZKIconGlyph {
    // How a picture member is sized from the icon size.
    enum class PictureSize { none, heightOnly, square, unbounded };

    // The enum member's name as text, which toString puts after its prefix.
    const char *member;
    const char *glyphName; // the icon's name in the font; null for pictures
    ZKFonts::IconStyle style;
    // What paintGlyph searches the font for; 0 for pictures.
    char32_t codepoint;
    bool turned;         // a quarter turn clockwise about its centre
    const char *picture; // asset path; null for glyphs
    // Has no effect on glyphs, whose entries use none. An unbounded picture is given neither a
    // height nor a width.
    PictureSize pictureSize;

    // The path alone decides the kind: an entry with both a path and a code point would count as a
    // picture.
    [[nodiscard]] bool isPicture() const { return picture != nullptr; }
};

// The table entry of a member.
[[nodiscard]] const ZKIconGlyph &zkIconGlyph(ZKIcon icon);
// "ZKIcon." followed by the member's name.
[[nodiscard]] QString toString(ZKIcon icon);

// One member drawn: a glyph square at size in color, or the member's picture
// in color. Defaults: size 20, slate.
class ZKIconWidget : public QWidget {
    Q_OBJECT
public:
    // The optional parameters tell "not given" apart from a real value, so std::nullopt as the
    // size keeps the default while still allowing a colour after it.
    explicit ZKIconWidget(ZKIcon icon, std::optional<double> size = std::nullopt,
                          std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    // Neither the icon nor the size has a setter; showing a different one takes a new widget.
    [[nodiscard]] ZKIcon icon() const { return _icon; }
    // The size that was asked for, before rounding: 20.5 is reported as 20.5 although the glyph
    // widget is 21 pixels wide. For an unbounded picture it does not tell how large the image is.
    [[nodiscard]] double iconSize() const { return _size; }
    [[nodiscard]] QColor color() const { return _color; }
    void setColor(const QColor &color);

    // Draws a glyph member into a square (pictures are not drawn here).
    static void paintGlyph(QPainter &painter, const QRectF &square, ZKIcon icon, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZKIcon _icon;
    // Kept unrounded, so that a glyph is drawn at its exact size.
    double _size;
    QColor _color;
    // Null for a glyph member. For a picture member it is set once, in the constructor, and the
    // image is owned by this widget as its child, so it must not be deleted by hand. The word
    // class declares the type on the spot, which spares this header the include of the image
    // component.
    class ZKImage1 *_picture = nullptr;
};
