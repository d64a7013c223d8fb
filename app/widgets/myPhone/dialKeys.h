#pragma once

// The telephone keypad, row by row: each key's digit and the letters under it.
// The dial pad and a call's keypad show the same keys.
struct DialKey {
    const char *title;
    const char *letters;
};

inline constexpr DialKey kDialKeys[4][3] = {
    {{"1", ""}, {"2", "abc"}, {"3", "def"}},
    {{"4", "ghi"}, {"5", "jkl"}, {"6", "mno"}},
    {{"7", "pqrs"}, {"8", "tuv"}, {"9", "wxyz"}},
    {{"*", ""}, {"0", "+"}, {"#", ""}},
};
