#pragma once

// The Material glyphs the app's pages use, each code point named once.
namespace PhoneGlyph {
inline constexpr char32_t add = 0xe145;
inline constexpr char32_t arrowBack = 0xe5c4;
inline constexpr char32_t arrowDown = 0xe5db;
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t calendar = 0xe935;
inline constexpr char32_t call = 0xe0b0;
inline constexpr char32_t callEnd = 0xe0b1;
inline constexpr char32_t chat = 0xe0ca;
inline constexpr char32_t close = 0xe5cd;
inline constexpr char32_t contacts = 0xe0ba;
inline constexpr char32_t deleteItem = 0xe872;
inline constexpr char32_t dialpad = 0xe0bc;
inline constexpr char32_t edit = 0xe3c9;
inline constexpr char32_t expandMore = 0xe5cf;
inline constexpr char32_t fullscreen = 0xe5d0;
inline constexpr char32_t fullscreenExit = 0xe5d1;
inline constexpr char32_t help = 0xe887;
inline constexpr char32_t home = 0xe88a;
inline constexpr char32_t hub = 0xe9f4;
inline constexpr char32_t info = 0xe88e;
inline constexpr char32_t logout = 0xe9ba;
inline constexpr char32_t message = 0xe0c9;
inline constexpr char32_t mic = 0xe029;
inline constexpr char32_t micOff = 0xe02b;
inline constexpr char32_t pause = 0xe034;
inline constexpr char32_t personAdd = 0xe7fe;
inline constexpr char32_t phone = 0xe0cd;
inline constexpr char32_t phoneCallback = 0xe649;
inline constexpr char32_t phoneDisabled = 0xe9cc;
inline constexpr char32_t phoneForwarded = 0xe61c;
inline constexpr char32_t phoneMissed = 0xe61f;
inline constexpr char32_t play = 0xe037;
inline constexpr char32_t refresh = 0xe5d5;
inline constexpr char32_t search = 0xe8b6;
inline constexpr char32_t settings = 0xe8b8;
inline constexpr char32_t switchVideo = 0xe41e;
inline constexpr char32_t videocam = 0xe04b;
inline constexpr char32_t videocamOff = 0xe04c;
inline constexpr char32_t volumeOff = 0xe04f;
inline constexpr char32_t volumeUp = 0xe050;
inline constexpr char32_t web = 0xe051;
} // namespace PhoneGlyph
