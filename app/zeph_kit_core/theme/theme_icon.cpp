/*
 * Holds the table that turns an icon member into something drawable, and the widget that shows it.
 * A lookup through zkIconGlyph yields a constant entry, and that entry settles, when the widget is
 * built, which of two paths is used: a glyph is painted by the widget itself from an icon font,
 * while a picture goes to a child image widget inside a layout. The child pointer, null for
 * glyphs, is the switch that colour changes, size hints and painting test later. Glyph painting is
 * a static routine that reads no widget state, so other code can call it with its own painter.
 */
#include "app/zeph_kit_core/theme/theme_icon.h"

#include "app/zeph_kit_core/components/image/image1.h"

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

using IconStyle = ZKFonts::IconStyle;
using PictureSize = ZKIconGlyph::PictureSize;

// The position in this list is the enum value, so row 19 has to describe ZKIcon::upArrow; moving a
// row without the same change in the enum makes members draw each other's icons. A row is either a
// glyph, with a code point, a null picture and PictureSize::none, or a picture, with a null glyph
// name, code point 0 and an asset path. Too many rows fail to compile, but too few do not: the
// missing ones at the end would be zero-filled, with a null member name.
constexpr std::array<ZKIconGlyph, zkIconCount> glyphs{{
    {"home", "home", IconStyle::filled, 0xe88a, false, nullptr, PictureSize::none},                              // 0
    {"homeOutlined", "home", IconStyle::outlined, 0xe88a, false, nullptr, PictureSize::none},                    // 1
    {"cart", "shopping_cart", IconStyle::outlined, 0xe8cc, false, nullptr, PictureSize::none},                   // 2
    {"settingsOutlined", "settings", IconStyle::outlined, 0xe8b8, false, nullptr, PictureSize::none},            // 3
    {"account", "person_outline", IconStyle::filled, 0xe7ff, false, nullptr, PictureSize::none},                 // 4
    {"personOff", "person_off", IconStyle::filled, 0xe510, false, nullptr, PictureSize::none},                   // 5
    {"group", "group", IconStyle::filled, 0xe7ef, false, nullptr, PictureSize::none},                            // 6
    {"cameraAltOutlined", "camera_alt", IconStyle::outlined, 0xe3b0, false, nullptr, PictureSize::none},         // 7
    {"photo", "photo", IconStyle::filled, 0xe410, false, nullptr, PictureSize::none},                            // 8
    {"switchAccountOutlined", "switch_account", IconStyle::outlined, 0xe9ed, false, nullptr, PictureSize::none}, // 9
    {"nowWallpaper", "now_wallpaper", IconStyle::filled, 0xe1bc, false, nullptr, PictureSize::none},             // 10
    {"switchCameraRounded", "switch_camera", IconStyle::rounded, 0xe41e, false, nullptr, PictureSize::none},     // 11
    {"videocamOff", "videocam_off", IconStyle::filled, 0xe04c, false, nullptr, PictureSize::none},               // 12
    {"videocam", "videocam", IconStyle::filled, 0xe04b, false, nullptr, PictureSize::none},                      // 13
    {"volumeOff", "volume_off", IconStyle::filled, 0xe04f, false, nullptr, PictureSize::none},                   // 14
    {"volumeUp", "volume_up", IconStyle::filled, 0xe050, false, nullptr, PictureSize::none},                     // 15
    {"checkBoxOutlineBlank", "check_box_outline_blank", IconStyle::filled, 0xe835, false, nullptr,
     PictureSize::none},                                                                                           // 16
    {"checkBox", "check_box", IconStyle::filled, 0xe834, false, nullptr, PictureSize::none},                       // 17
    {"keyboardArrowDown", "keyboard_arrow_down", IconStyle::filled, 0xe313, false, nullptr, PictureSize::none},    // 18
    {"upArrow", "arrow_back_ios", IconStyle::filled, 0xe5e0, true, nullptr, PictureSize::none},                    // 19
    {"star", "star", IconStyle::filled, 0xe838, false, nullptr, PictureSize::none},                                // 20
    {"checkMark", "check", IconStyle::filled, 0xe5ca, false, nullptr, PictureSize::none},                          // 21
    {"errorOutlineOutlined", "error_outline", IconStyle::outlined, 0xe001, false, nullptr, PictureSize::none},     // 22
    {"done", "done", IconStyle::filled, 0xe876, false, nullptr, PictureSize::none},                                // 23
    {"doneAll", "done_all", IconStyle::filled, 0xe877, false, nullptr, PictureSize::none},                         // 24
    {"doneAll25", "done_all", IconStyle::filled, 0xe877, false, nullptr, PictureSize::none},                       // 25
    {"editOutlined", "edit", IconStyle::outlined, 0xe3c9, false, nullptr, PictureSize::none},                      // 26
    {"removeRedEye", "remove_red_eye", IconStyle::filled, 0xe417, false, nullptr, PictureSize::none},              // 27
    {"filter", "tune", IconStyle::filled, 0xe429, false, nullptr, PictureSize::none},                              // 28
    {"sort", "trending_up", IconStyle::filled, 0xe8e5, false, nullptr, PictureSize::none},                         // 29
    {"logoutOutlined", "logout", IconStyle::outlined, 0xe9ba, false, nullptr, PictureSize::none},                  // 30
    {"libraryBooksOutlined", "library_books", IconStyle::outlined, 0xe02f, false, nullptr, PictureSize::none},     // 31
    {"circle", "circle", IconStyle::filled, 0xef4a, false, nullptr, PictureSize::none},                            // 32
    {"circleOutlined", "circle", IconStyle::outlined, 0xef4a, false, nullptr, PictureSize::none},                  // 33
    {"collectionsRounded", "collections", IconStyle::rounded, 0xe3b6, false, nullptr, PictureSize::none},          // 34
    {"fav", "favorite_border", IconStyle::outlined, 0xe87e, false, nullptr, PictureSize::none},                    // 35
    {"favFilled", "favorite", IconStyle::filled, 0xe87d, false, nullptr, PictureSize::none},                       // 36
    {"close", "close", IconStyle::filled, 0xe5cd, false, nullptr, PictureSize::none},                              // 37
    {"emojiEmotionsRounded", "emoji_emotions", IconStyle::rounded, 0xea22, false, nullptr, PictureSize::none},     // 38
    {"gifBox", "gif_box", IconStyle::filled, 0xe7a3, false, nullptr, PictureSize::none},                           // 39
    {"cardGiftcard", "card_giftcard", IconStyle::filled, 0xe8f6, false, nullptr, PictureSize::none},               // 40
    {"checkCircleOutline", "check_circle_outline", IconStyle::filled, 0xe92d, false, nullptr, PictureSize::none},  // 41
    {"security", "security", IconStyle::filled, 0xe32a, false, nullptr, PictureSize::none},                        // 42
    {"deliveryDiningOutlined", "delivery_dining", IconStyle::outlined, 0xea72, false, nullptr, PictureSize::none}, // 43
    {"categoryOutlined", "category", IconStyle::outlined, 0xe574, false, nullptr, PictureSize::none},              // 44
    {"timerOutlined", "timer", IconStyle::outlined, 0xe425, false, nullptr, PictureSize::none},                    // 45
    {"calendar", "calendar_month", IconStyle::filled, 0xebcc, false, nullptr, PictureSize::none},                  // 46
    {"localOfferOutlined", "local_offer", IconStyle::outlined, 0xe54e, false, nullptr, PictureSize::none},         // 47
    {"listAltOutlined", "list_alt", IconStyle::outlined, 0xe0ee, false, nullptr, PictureSize::none},               // 48
    {"policyOutlined", "policy", IconStyle::outlined, 0xea17, false, nullptr, PictureSize::none},                  // 49
    {"info", "info", IconStyle::filled, 0xe88e, false, nullptr, PictureSize::none},                                // 50
    {"verifiedUserOutlined", "verified_user", IconStyle::outlined, 0xe8e8, false, nullptr, PictureSize::none},     // 51
    {"add", "add", IconStyle::filled, 0xe145, false, nullptr, PictureSize::none},                                  // 52
    {"radioButtonChecked", "radio_button_checked", IconStyle::filled, 0xe837, false, nullptr, PictureSize::none},  // 53
    {"keyboardControl", "keyboard_control", IconStyle::filled, 0xe5d3, false, nullptr, PictureSize::none},         // 54
    {"moreVert", "more_vert", IconStyle::filled, 0xe5d4, false, nullptr, PictureSize::none},                       // 55
    {"accountBalanceWalletOutlined", "account_balance_wallet", IconStyle::outlined, 0xe850, false, nullptr,
     PictureSize::none},                                                                                           // 56
    {"dashboard", "dashboard", IconStyle::filled, 0xe871, false, nullptr, PictureSize::none},                      // 57
    {"nextArrow", "arrow_forward_ios", IconStyle::filled, 0xe5e1, false, nullptr, PictureSize::none},              // 58
    {"nextArrow1", "arrow_forward", IconStyle::outlined, 0xe5c8, false, nullptr, PictureSize::none},               // 59
    {"fileDownload", "file_download", IconStyle::filled, 0xe2c4, false, nullptr, PictureSize::none},               // 60
    {"pause", "pause", IconStyle::filled, 0xe034, false, nullptr, PictureSize::none},                              // 61
    {"backArrow", "arrow_back_ios", IconStyle::filled, 0xe5e0, false, nullptr, PictureSize::none},                 // 62
    {"arrowBackOutlined", "arrow_back", IconStyle::outlined, 0xe5c4, false, nullptr, PictureSize::none},           // 63
    {"menu", "menu", IconStyle::filled, 0xe5d2, false, nullptr, PictureSize::none},                                // 64
    {"passwordOutlined", "password", IconStyle::outlined, 0xf042, false, nullptr, PictureSize::none},              // 65
    {"emailOutlined", "email", IconStyle::outlined, 0xe0be, false, nullptr, PictureSize::none},                    // 66
    {"visibilityOffOutlined", "visibility_off", IconStyle::outlined, 0xe8f5, false, nullptr, PictureSize::none},   // 67
    {"phoneEnabledOutlined", "phone_enabled", IconStyle::outlined, 0xe9cd, false, nullptr, PictureSize::none},     // 68
    {"callEnd", "call_end", IconStyle::filled, 0xe0b1, false, nullptr, PictureSize::none},                         // 69
    {"alternateEmail", "alternate_email", IconStyle::filled, 0xe0e6, false, nullptr, PictureSize::none},           // 70
    {"personOutline", "person_outline", IconStyle::filled, 0xe7ff, false, nullptr, PictureSize::none},             // 71
    {"visibilityOutlined", "visibility", IconStyle::outlined, 0xe8f4, false, nullptr, PictureSize::none},          // 72
    {"notificationsNone", "notifications_none", IconStyle::filled, 0xe7f5, false, nullptr, PictureSize::none},     // 73
    {"localOfferOutlined74", "local_offer", IconStyle::outlined, 0xe54e, false, nullptr, PictureSize::none},       // 74
    {"shareOutlined", "share", IconStyle::outlined, 0xe80d, false, nullptr, PictureSize::none},                    // 75
    {"contentCopy", "content_copy", IconStyle::filled, 0xe14d, false, nullptr, PictureSize::none},                 // 76
    {"locationCityOutlined", "location_city", IconStyle::outlined, 0xe7f1, false, nullptr, PictureSize::none},     // 77
    {"addressPin", "location_on", IconStyle::outlined, 0xe0c8, false, nullptr, PictureSize::none},                 // 78
    {"plus", "add", IconStyle::filled, 0xe145, false, nullptr, PictureSize::none},                                 // 79
    {"minus", "remove", IconStyle::filled, 0xe15b, false, nullptr, PictureSize::none},                             // 80
    {"personOutline81", "person_outline", IconStyle::filled, 0xe7ff, false, nullptr, PictureSize::none},           // 81
    {"creditCard", "credit_card", IconStyle::filled, 0xe870, false, nullptr, PictureSize::none},                   // 82
    {"thumbsUp", "thumb_up_alt", IconStyle::outlined, 0xe817, false, nullptr, PictureSize::none},                  // 83
    {"micNoneOutlined", "mic_none", IconStyle::outlined, 0xe02a, false, nullptr, PictureSize::none},               // 84
    {"micOff", "mic_off", IconStyle::filled, 0xe02b, false, nullptr, PictureSize::none},                           // 85
    {"libraryBooksOutlined86", "library_books", IconStyle::outlined, 0xe02f, false, nullptr, PictureSize::none},   // 86
    {"bookmarkAddedOutlined", "bookmark_added", IconStyle::outlined, 0xe599, false, nullptr, PictureSize::none},   // 87
    {"liveHelpOutlined", "live_help", IconStyle::outlined, 0xe0c6, false, nullptr, PictureSize::none},             // 88
    {"infoOutline", "info_outline", IconStyle::filled, 0xe88f, false, nullptr, PictureSize::none},                 // 89
    {"contactPhoneRounded", "contact_phone", IconStyle::rounded, 0xe0cf, false, nullptr, PictureSize::none},       // 90
    {"fileCopyOutlined", "file_copy", IconStyle::outlined, 0xe173, false, nullptr, PictureSize::none},             // 91
    {"location", "location_on", IconStyle::filled, 0xe0c8, false, nullptr, PictureSize::none},                     // 92
    {"draw", "draw", IconStyle::filled, 0xe746, false, nullptr, PictureSize::none},                                // 93
    {"openInFullOutlined", "open_in_full", IconStyle::outlined, 0xf1ce, false, nullptr, PictureSize::none},        // 94
    {"playArrowRounded", "play_arrow", IconStyle::rounded, 0xe037, false, nullptr, PictureSize::none},             // 95
    {"stopCircle", "stop_circle", IconStyle::filled, 0xef71, false, nullptr, PictureSize::none},                   // 96
    {"videoCollectionRounded", "video_collection", IconStyle::rounded, 0xe04a, false, nullptr, PictureSize::none}, // 97
    {"deleteOutline", "delete_outline", IconStyle::filled, 0xe92e, false, nullptr, PictureSize::none},             // 98
    {"addCommentOutlined", "add_comment", IconStyle::outlined, 0xe266, false, nullptr, PictureSize::none},         // 99
    {"chat", "chat", IconStyle::filled, 0xe0b7, false, nullptr, PictureSize::none},                             // 100
    {"chatBubbleOutline", "chat_bubble_outline", IconStyle::filled, 0xe0cb, false, nullptr, PictureSize::none}, // 101
    {"personSearch", "person_search", IconStyle::filled, 0xf106, false, nullptr, PictureSize::none},            // 102
    {"highlightOffOutlined", "highlight_off", IconStyle::outlined, 0xe888, false, nullptr, PictureSize::none},  // 103
    {"bed", "bed", IconStyle::outlined, 0xefdf, false, nullptr, PictureSize::none},                             // 104
    {"map", "map", IconStyle::filled, 0xe55b, false, nullptr, PictureSize::none},                               // 105
    {"listAltOutlined106", "list_alt", IconStyle::outlined, 0xe0ee, false, nullptr, PictureSize::none},         // 106
    {"homeOutlined107", "home", IconStyle::outlined, 0xe88a, false, nullptr, PictureSize::none},                // 107
    {"bathtubOutlined", "bathtub", IconStyle::outlined, 0xea41, false, nullptr, PictureSize::none},             // 108
    {"calculateOutlined", "calculate", IconStyle::outlined, 0xea5f, false, nullptr, PictureSize::none},         // 109
    {"send", "send", IconStyle::filled, 0xe163, false, nullptr, PictureSize::none},                             // 110
    {"send111", "send", IconStyle::filled, 0xe163, false, nullptr, PictureSize::none},                          // 111
    {"reply", "reply", IconStyle::filled, 0xe15e, false, nullptr, PictureSize::none},                           // 112
    {"bookmarkBorderOutlined", "bookmark_border", IconStyle::outlined, 0xe867, false, nullptr,
     PictureSize::none},                                                                                         // 113
    {"bookmark", "bookmark", IconStyle::filled, 0xe866, false, nullptr, PictureSize::none},                      // 114
    {"lockOpenRounded", "lock_open", IconStyle::rounded, 0xe898, false, nullptr, PictureSize::none},             // 115
    {"fileCopyOutlined116", "file_copy", IconStyle::outlined, 0xe173, false, nullptr, PictureSize::none},        // 116
    {"reportProblemOutlined", "report_problem", IconStyle::outlined, 0xe8b2, false, nullptr, PictureSize::none}, // 117
    {"visibilityOffOutlined118", "visibility_off", IconStyle::outlined, 0xe8f5, false, nullptr,
     PictureSize::none},                                                                       // 118
    {"addCircle", "add_circle", IconStyle::filled, 0xe147, false, nullptr, PictureSize::none}, // 119
    {"supervisorAccountOutlined", "supervisor_account", IconStyle::outlined, 0xe8d3, false, nullptr,
     PictureSize::none},                                                                    // 120
    {"publicIcon", "public", IconStyle::filled, 0xe80b, false, nullptr, PictureSize::none}, // 121
    {"taskSharp", "task", IconStyle::sharp, 0xf075, false, nullptr, PictureSize::none},     // 122
    {"radioButtonOffOutlined", "radio_button_off", IconStyle::outlined, 0xe836, false, nullptr,
     PictureSize::none},                                                                       // 123
    {"diamond", "diamond", IconStyle::filled, 0xead5, false, nullptr, PictureSize::none},      // 124
    {"musicNote", "music_note", IconStyle::filled, 0xe405, false, nullptr, PictureSize::none}, // 125
    {"localFireDepartmentOutlined", "local_fire_department", IconStyle::outlined, 0xef55, false, nullptr,
     PictureSize::none},                                                                                  // 126
    {"call", "call", IconStyle::filled, 0xe0b0, false, nullptr, PictureSize::none},                       // 127
    {"callEnd128", "call_end", IconStyle::filled, 0xe0b1, false, nullptr, PictureSize::none},             // 128
    {"business", "business", IconStyle::filled, 0xe0af, false, nullptr, PictureSize::none},               // 129
    {"language", "language", IconStyle::filled, 0xe894, false, nullptr, PictureSize::none},               // 130
    {"darkMode", "sunny", IconStyle::filled, 0xe81a, false, nullptr, PictureSize::none},                  // 131
    {"storefront", "storefront", IconStyle::filled, 0xea12, false, nullptr, PictureSize::none},           // 132
    {"event", "event", IconStyle::filled, 0xe878, false, nullptr, PictureSize::none},                     // 133
    {"search", "search", IconStyle::filled, 0xe8b6, false, nullptr, PictureSize::none},                   // 134
    {"calendarMonth", "calendar_month", IconStyle::filled, 0xebcc, false, nullptr, PictureSize::none},    // 135
    {"textFields", "text_fields", IconStyle::filled, 0xe262, false, nullptr, PictureSize::none},          // 136
    {"textFieldsRounded", "text_fields", IconStyle::rounded, 0xe262, false, nullptr, PictureSize::none},  // 137
    {"boomerang", nullptr, IconStyle::filled, 0, false, "assets/boomerang.png", PictureSize::heightOnly}, // 138
    {"formatAlignLeftOutlined", "format_align_left", IconStyle::outlined, 0xe236, false, nullptr,
     PictureSize::none},                                                                                        // 139
    {"formatAlignCenter", "format_align_center", IconStyle::filled, 0xe234, false, nullptr, PictureSize::none}, // 140
    {"formatAlignRightOutlined", "format_align_right", IconStyle::outlined, 0xe237, false, nullptr,
     PictureSize::none},                                                                                    // 141
    {"colorLens", "color_lens", IconStyle::filled, 0xe3b7, false, nullptr, PictureSize::none},              // 142
    {"formatColorText", "format_color_text", IconStyle::filled, 0xe23c, false, nullptr, PictureSize::none}, // 143
    {"done144", "done", IconStyle::filled, 0xe876, false, nullptr, PictureSize::none},                      // 144
    {"campaign", "campaign", IconStyle::filled, 0xef49, false, nullptr, PictureSize::none},                 // 145
    {"homeRepairServiceSharp", "home_repair_service", IconStyle::sharp, 0xf100, false, nullptr,
     PictureSize::none},                                                                                          // 146
    {"help", "help", IconStyle::filled, 0xe887, false, nullptr, PictureSize::none},                               // 147
    {"stripe", nullptr, IconStyle::filled, 0, false, "assets/common/stripe.png", PictureSize::square},            // 148
    {"razorpay", nullptr, IconStyle::filled, 0, false, "assets/common/razorpay.png", PictureSize::unbounded},     // 149
    {"paystack", nullptr, IconStyle::filled, 0, false, "assets/common/paystack.png", PictureSize::unbounded},     // 150
    {"paypal", nullptr, IconStyle::filled, 0, false, "assets/common/paypal.png", PictureSize::unbounded},         // 151
    {"walletService", nullptr, IconStyle::filled, 0, false, "assets/common/wallet.png", PictureSize::unbounded},  // 152
    {"cod", nullptr, IconStyle::filled, 0, false, "assets/common/cod.png", PictureSize::square},                  // 153
    {"paytm", nullptr, IconStyle::filled, 0, false, "assets/common/paytm.png", PictureSize::square},              // 154
    {"arrowUpward", "arrow_upward", IconStyle::filled, 0xe5d8, false, nullptr, PictureSize::none},                // 155
    {"arrowDownward", "arrow_downward", IconStyle::filled, 0xe5db, false, nullptr, PictureSize::none},            // 156
    {"attachMoney", "attach_money", IconStyle::filled, 0xe227, false, nullptr, PictureSize::none},                // 157
    {"trendingUp", "trending_up", IconStyle::filled, 0xe8e5, false, nullptr, PictureSize::none},                  // 158
    {"star159", "star", IconStyle::filled, 0xe838, false, nullptr, PictureSize::none},                            // 159
    {"payment", "payment", IconStyle::filled, 0xe8a1, false, nullptr, PictureSize::none},                         // 160
    {"workspacePremium", "workspace_premium", IconStyle::filled, 0xe7af, false, nullptr, PictureSize::none},      // 161
    {"gridViewOutlined", "grid_view", IconStyle::outlined, 0xe9b0, false, nullptr, PictureSize::none},            // 162
    {"list", "list", IconStyle::rounded, 0xe896, false, nullptr, PictureSize::none},                              // 163
    {"shuffle", "shuffle", IconStyle::filled, 0xe043, false, nullptr, PictureSize::none},                         // 164
    {"skipPrevious", "skip_previous", IconStyle::filled, 0xe045, false, nullptr, PictureSize::none},              // 165
    {"skipNext", "skip_next", IconStyle::filled, 0xe044, false, nullptr, PictureSize::none},                      // 166
    {"eventSeat", "event_seat", IconStyle::filled, 0xe903, false, nullptr, PictureSize::none},                    // 167
    {"directionsBusOutlined", "directions_bus", IconStyle::outlined, 0xe530, false, nullptr, PictureSize::none},  // 168
    {"directionsCar", "directions_car", IconStyle::filled, 0xe531, false, nullptr, PictureSize::none},            // 169
    {"sell", "sell", IconStyle::filled, 0xf05b, false, nullptr, PictureSize::none},                               // 170
    {"playlistAdd", "playlist_add", IconStyle::filled, 0xe03b, false, nullptr, PictureSize::none},                // 171
    {"schoolOutlined", "school", IconStyle::outlined, 0xe80c, false, nullptr, PictureSize::none},                 // 172
    {"libraryBooksOutlined173", "library_books", IconStyle::outlined, 0xe02f, false, nullptr, PictureSize::none}, // 173
    {"medicalServicesOutlined", "medical_services", IconStyle::outlined, 0xf109, false, nullptr,
     PictureSize::none},                                                                                         // 174
    {"pets", "pets", IconStyle::filled, 0xe91d, false, nullptr, PictureSize::none},                              // 175
    {"interests", "interests", IconStyle::filled, 0xe7c8, false, nullptr, PictureSize::none},                    // 176
    {"workOutline", "work_outline", IconStyle::filled, 0xe943, false, nullptr, PictureSize::none},               // 177
    {"attachMoney178", "attach_money", IconStyle::filled, 0xe227, false, nullptr, PictureSize::none},            // 178
    {"web", "web", IconStyle::filled, 0xe051, false, nullptr, PictureSize::none},                                // 179
    {"attachFile", "attach_file", IconStyle::filled, 0xe226, false, nullptr, PictureSize::none},                 // 180
    {"contentCopy181", "content_copy", IconStyle::filled, 0xe14d, false, nullptr, PictureSize::none},            // 181
    {"localShippingOutlined", "local_shipping", IconStyle::outlined, 0xe558, false, nullptr, PictureSize::none}, // 182
    {"loop", "loop", IconStyle::filled, 0xe028, false, nullptr, PictureSize::none},                              // 183
    {"fastfood", "fastfood", IconStyle::filled, 0xe57a, false, nullptr, PictureSize::none},                      // 184
    {"shoppingBag", "shopping_bag", IconStyle::filled, 0xf1cc, false, nullptr, PictureSize::none},               // 185
    {"personAddAlt", "person_add_alt", IconStyle::filled, 0xea4d, false, nullptr, PictureSize::none},            // 186
    {"verified", "verified", IconStyle::filled, 0xef76, false, nullptr, PictureSize::none},                      // 187
    {"block", "block", IconStyle::filled, 0xe14b, false, nullptr, PictureSize::none},                            // 188
    {"personAddAlt189", "person_add_alt", IconStyle::filled, 0xea4d, false, nullptr, PictureSize::none},         // 189
    {"frontHandOutlined", "front_hand", IconStyle::outlined, 0xe769, false, nullptr, PictureSize::none},         // 190
    {"headsetOutlined", "headset", IconStyle::outlined, 0xe310, false, nullptr, PictureSize::none},              // 191
    {"directionsBus", "directions_bus", IconStyle::filled, 0xe530, false, nullptr, PictureSize::none},           // 192
    {"zoomOutMap", "zoom_out_map", IconStyle::filled, 0xe56b, false, nullptr, PictureSize::none},                // 193
    {"confirmationNumOutlined", "confirmation_num", IconStyle::outlined, 0xe638, false, nullptr,
     PictureSize::none},                                                                                    // 194
    {"speed", "speed", IconStyle::filled, 0xe9e4, false, nullptr, PictureSize::none},                       // 195
    {"localGasStation", "local_gas_station", IconStyle::filled, 0xe546, false, nullptr, PictureSize::none}, // 196
    {"directionsCar197", "directions_car", IconStyle::filled, 0xe531, false, nullptr, PictureSize::none},   // 197
}};

} // namespace

// Finds the entry by plain array index, so no search by name takes place. The returned reference
// points into a constant with static storage: callers may hold it for as long as the program runs
// and have nothing to copy or free.
const ZKIconGlyph &zkIconGlyph(ZKIcon icon)
{
    // The enum is an int underneath, so a cast from a stored or computed number can carry a value
    // outside the list. Clamping turns it into a valid index instead of reading past the array: -1
    // becomes 0 and yields home, while 198 or 500 becomes 197 and yields directionsCar197. The
    // caller gets no sign that this happened.
    const int index = std::clamp(static_cast<int>(icon), 0, zkIconCount - 1);
    // The index lies between 0 and 197 by now, so the change to an unsigned type cannot wrap a
    // negative number into a huge one.
    return glyphs[std::size_t(index)];
}

// Takes the name from the table, not from the enum, so the text is right only while both lists
// keep the same order. A number outside the list gets the name of the entry it is clamped to, so
// the text cannot be used to detect one.
QString toString(ZKIcon icon)
{
    // For ZKIcon::cart, index 2, the entry's name is "cart" and the result is "ZKIcon.cart". The
    // names are plain ASCII, which fromLatin1 converts one byte to one character.
    return QStringLiteral("ZKIcon.") + QString::fromLatin1(zkIconGlyph(icon).member);
}

// Decides once how this icon will be shown and sets up the size to match. An absent size or colour
// falls back to the kit's default, but a value that is given is taken as it is, even a size of 0,
// which makes a glyph widget of 0 by 0 pixels that paints nothing. Ownership follows the usual Qt
// rule: a parent, if given, deletes this widget.
ZKIconWidget::ZKIconWidget(ZKIcon icon, std::optional<double> size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size.value_or(ZKSizes::iconSize)), _color(color.value_or(ZKPalette::slate))
{
    // The entry is needed here only to choose the path; the widget stores the member, and
    // paintGlyph looks the entry up again when it draws.
    const ZKIconGlyph &glyph = zkIconGlyph(icon);
    if (!glyph.isPicture()) {
        // Widgets measure in whole pixels, while the icon size may be fractional. Rounding up
        // keeps the glyph's square inside the widget: a size of 20.5 gives a side of 21, where
        // rounding down to 20 would cut off half a pixel at the right and bottom.
        const int side = int(std::ceil(_size));
        // A fixed size sets both the minimum and the maximum, so a surrounding layout cannot
        // stretch or squeeze the widget. paintEvent counts on this, since it draws from the top
        // left corner at _size and does not look at the widget's actual size.
        setFixedSize(side, side);
        // Leaving here keeps _picture null, which is how setColor, sizeHint and paintEvent
        // recognise a glyph member.
        return;
    }
    // Picture members are always drawn in one colour.
    std::optional<double> height;
    // Both dimensions start empty, and one that stays empty passes no size to the image for that
    // direction. With an icon size of 24, boomerang gets a height of 24 and no width, stripe gets
    // 24 by 24, and razorpay, which is unbounded, gets neither.
    std::optional<double> width;
    // Only heightOnly and square are tested, because the other values need no assignment. For an
    // unbounded picture the icon size is therefore never handed to the image, although iconSize
    // still reports it.
    if (glyph.pictureSize == PictureSize::heightOnly)
        height = _size;
    if (glyph.pictureSize == PictureSize::square)
        height = width = _size;
    // No parent is named here; the image gets one when it is added to the layout below. The path
    // is read as Latin-1, so asset paths in the table have to keep to that character set.
    _picture = new ZKImage1(QString::fromLatin1(glyph.picture), height, width, BoxFit::contain, _color);
    // Passing this widget to the layout installs the layout on it, and the widget then owns the
    // layout.
    auto *layout = new QVBoxLayout(this);
    // The default margins come from the widget style. They would leave a border round the picture
    // and make this widget larger than the image it wraps.
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the image makes it a child of this widget, so the two are deleted together and
    // _picture needs no delete of its own. Without this step the image would not appear inside the
    // widget at all.
    layout->addWidget(_picture);
    // Makes a surrounding layout treat this wrapper as it would treat the image, in step with
    // sizeHint, which also comes from the image. The policy is copied once, so a later change to
    // the image's own policy would not reach the wrapper.
    setSizePolicy(_picture->sizePolicy());
}

// Recolours an icon in place, without rebuilding the widget. A glyph picks up the new value at its
// next paint, whereas a picture has to be handed it.
void ZKIconWidget::setColor(const QColor &color)
{
    // Stored for both kinds of icon: color() reports it, and paintEvent reads it when the icon is
    // a glyph.
    _color = color;
    // The image received a colour of its own at construction and has no access to _color, so it
    // would keep the old one if it were not told.
    if (_picture)
        _picture->setColor(color);
    // A glyph depends on this request, because changing the field alone leaves the old pixels on
    // screen. The paint itself comes later, from the event loop, and several requests made before
    // then are merged into one.
    update();
}

// Reports the size this widget would like to have, from the same source that fixed its size at
// construction, so that layouts get one consistent answer.
QSize ZKIconWidget::sizeHint() const
{
    // The wrapper adds no margins, so the image's hint can be passed on unchanged.
    if (_picture)
        return _picture->sizeHint();
    // Has to round the same way as the constructor, or the hint would disagree with the fixed
    // size: 20.5 gives 21 in both places.
    const int side = int(std::ceil(_size));
    return {side, side};
}

// Draws the icon as a filled outline: it finds the glyph in the icon font by code point, takes its
// path and moves it so that the em square is centred on the target. Only the height of the target
// is used as the font size. A rectangle wider than it is high just centres the glyph, and a
// narrower one can let it reach past the sides, since nothing is clipped here. If there is nothing
// to draw, or the font cannot supply the glyph, it returns and leaves the painter untouched.
void ZKIconWidget::paintGlyph(QPainter &painter, const QRectF &square, ZKIcon icon, const QColor &color)
{
    const ZKIconGlyph &glyph = zkIconGlyph(icon);
    // Picture entries have code point 0, so there is no glyph to look up for them. A rectangle
    // whose width or height is zero or negative counts as empty and is turned away before its
    // height can become a font size.
    if (glyph.isPicture() || square.isEmpty())
        return;
    // A raw font gives direct access to the glyph indexes, outlines and metrics of one physical
    // font. The style matters as much as the code point: home and homeOutlined both use 0xe88a and
    // differ only in the style passed here.
    const QRawFont raw = QRawFont::fromFont(ZKFonts::icon(glyph.style, square.height()));
    // An invalid raw font has no outlines or metrics to work with, so the icon is left out.
    if (!raw.isValid())
        return;
    // The length of 1 is needed because the field is a single character with no terminator after
    // it. The glyph code points in the table run from 0xe001 to 0xf1ce, so each fits in one UTF-16
    // unit and one index is expected back. The glyph name in the entry plays no part in this
    // lookup.
    const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&glyph.codepoint, 1));
    // By font convention, index 0 is the symbol for a missing glyph. Stopping here leaves the
    // place blank when the font lacks the icon, instead of drawing an empty box.
    if (indexes.isEmpty() || indexes.first() == 0)
        return;
    // The icon fonts draw each glyph in an em square that sits on the
    // baseline: shift the em square onto the target square.
    const double em = raw.pixelSize();
    // Centres the line box, ascent plus descent, on the em square and gives the distance from the
    // top of that square down to the baseline. With em 24, ascent 26 and descent 4 the box is 30
    // high, starts at -3 and has its baseline at -3 + 26 = 23, which is (24 + 26 - 4) / 2. When
    // ascent and descent add up to the em, the result is simply the ascent.
    const double baseline = (em + raw.ascent() - raw.descent()) / 2;
    // The outline is scaled to the font's pixel size. Its origin is the left end of the baseline
    // and y grows downwards, so the parts above the baseline have negative y values.
    QPainterPath path = raw.pathForGlyph(indexes.first());
    // Fonts fill their outlines by the non-zero rule: contours that overlap
    // (the bars and dots of some icons) stay filled.
    path.setFillRule(Qt::WindingFill);
    // The caller's painter may carry its own transform and render hints, so the changes below have
    // to be undone by the restore at the end. The early returns come before this call, which keeps
    // save and restore in pairs.
    painter.save();
    // Curves and slanted edges fall between pixels at icon sizes and would look jagged without
    // smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    // These transforms reach the path in the reverse order of the calls: first the shift that puts
    // the centre of the em square at the origin, then the turn, then the move to the centre of the
    // target. That order makes the glyph turn about its own centre; with the turn and the shift
    // swapped, a turned icon would land outside its square.
    painter.translate(square.center());
    // With y pointing down, a positive angle turns clockwise. upArrow relies on this: it shares
    // code point 0xe5e0 with backArrow, and the turn brings the left side of that glyph to the
    // top.
    if (glyph.turned)
        painter.rotate(90);
    // With em 20, ascent 20 and descent 0 the baseline is 20 and the shift is (-10, 10). The top
    // left corner of the em square, (0, -20) in the outline, moves to (-10, -10). In a 20 by 20
    // square at the origin it ends at (0, 0), or at (20, 0) when the glyph is turned.
    painter.translate(-em / 2, baseline - em / 2);
    // The fill uses the colour passed in, so the pen and brush set on the caller's painter have no
    // influence.
    painter.fillPath(path, color);
    painter.restore();
}

// Runs when Qt needs the widget redrawn, for instance after the update in setColor. The font and
// outline are looked up again on each paint, so this class holds no cached drawing that a colour
// change would have to reset.
void ZKIconWidget::paintEvent(QPaintEvent *)
{
    // The child image does its own painting, so the wrapper has nothing to add.
    if (_picture)
        return;
    // A painter may be opened on a widget only while it handles a paint event; this one is closed
    // by its destructor when the function returns.
    QPainter painter(this);
    // The square uses the exact _size, not the rounded side of the widget. At 20.5 in a widget of
    // 21 pixels the glyph's square starts at the top left and leaves half a pixel free at the
    // right and bottom.
    paintGlyph(painter, QRectF(0, 0, _size, _size), _icon, _color);
}
