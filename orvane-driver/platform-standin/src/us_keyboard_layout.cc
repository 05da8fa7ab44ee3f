// The US keyboard: key codes of the letters, digits and punctuation with what
// they type plain, with Shift, with Option and with Shift+Option.
#include "standin/desktop.h"

namespace standin {

namespace {

// One key's output in four modifier states. The members point to string literals, which live as
// long as the process, so the table can be a compile-time constant.
struct KeyRow {
  // Serves directly as an index in UsKeyboardLayout, so each table there needs at least 93 entries
  // for the highest code, 92.
  uint16_t keycode;
  const char16_t* plain;
  const char16_t* shift;
  const char16_t* option;  // empty: dead key
  const char16_t* shift_option;
};

// Each code has one row, but a character may have two: "1" is typed by 18 and by 83. A search
// upwards from code 0, like KeycodeTyping in key_delivery.cc, therefore finds 18. Codes do not
// follow the characters' order either: 22 types "6" and 23 types "5".
constexpr KeyRow kUsKeys[] = {
    {0, u"a", u"A", u"\u00e5", u"\u00c5"},
    {1, u"s", u"S", u"\u00df", u"\u00cd"},
    {2, u"d", u"D", u"\u2202", u"\u00ce"},
    {3, u"f", u"F", u"\u0192", u"\u00cf"},
    {4, u"h", u"H", u"\u02d9", u"\u00d3"},
    {5, u"g", u"G", u"\u00a9", u"\u02dd"},
    {6, u"z", u"Z", u"\u03a9", u"\u00b8"},
    {7, u"x", u"X", u"\u2248", u"\u02db"},
    {8, u"c", u"C", u"\u00e7", u"\u00c7"},
    {9, u"v", u"V", u"\u221a", u"\u25ca"},
    {11, u"b", u"B", u"\u222b", u"\u0131"},
    {12, u"q", u"Q", u"\u0153", u"\u0152"},
    {13, u"w", u"W", u"\u2211", u"\u201e"},
    {14, u"e", u"E", u"", u"\u00b4"},
    {15, u"r", u"R", u"\u00ae", u"\u2030"},
    {16, u"y", u"Y", u"\u00a5", u"\u00c1"},
    {17, u"t", u"T", u"\u2020", u"\u02c7"},
    {18, u"1", u"!", u"\u00a1", u"\u2044"},
    {19, u"2", u"@", u"\u2122", u"\u20ac"},
    {20, u"3", u"#", u"\u00a3", u"\u2039"},
    {21, u"4", u"$", u"\u00a2", u"\u203a"},
    {22, u"6", u"^", u"\u00a7", u"\ufb02"},
    {23, u"5", u"%", u"\u221e", u"\ufb01"},
    {24, u"=", u"+", u"\u2260", u"\u00b1"},
    {25, u"9", u"(", u"\u00aa", u"\u00b7"},
    {26, u"7", u"&", u"\u00b6", u"\u2021"},
    {27, u"-", u"_", u"\u2013", u"\u2014"},
    {28, u"8", u"*", u"\u2022", u"\u00b0"},
    {29, u"0", u")", u"\u00ba", u"\u201a"},
    {30, u"]", u"}", u"\u2018", u"\u2019"},
    {31, u"o", u"O", u"\u00f8", u"\u00d8"},
    {32, u"u", u"U", u"", u"\u00a8"},
    {33, u"[", u"{", u"\u201c", u"\u201d"},
    {34, u"i", u"I", u"", u"\u02c6"},
    {35, u"p", u"P", u"\u03c0", u"\u220f"},
    {36, u"\r", u"\r", u"\r", u"\r"},
    {37, u"l", u"L", u"\u00ac", u"\u00d2"},
    {38, u"j", u"J", u"\u2206", u"\u00d4"},
    {39, u"'", u"\"", u"\u00e6", u"\u00c6"},
    {40, u"k", u"K", u"\u02da", u"\uf8ff"},
    {41, u";", u":", u"\u2026", u"\u00da"},
    {42, u"\\", u"|", u"\u00ab", u"\u00bb"},
    {43, u",", u"<", u"\u2264", u"\u00af"},
    {44, u"/", u"?", u"\u00f7", u"\u00bf"},
    {45, u"n", u"N", u"", u"\u02dc"},
    {46, u"m", u"M", u"\u00b5", u"\u00c2"},
    {47, u".", u">", u"\u2265", u"\u02d8"},
    {48, u"\t", u"\t", u"\t", u"\t"},
    {49, u" ", u" ", u"\u00a0", u"\u00a0"},
    {50, u"`", u"~", u"", u"`"},
    {65, u".", u".", u".", u"."},
    {67, u"*", u"*", u"*", u"*"},
    {69, u"+", u"+", u"+", u"+"},
    {75, u"/", u"/", u"/", u"/"},
    {78, u"-", u"-", u"-", u"-"},
    {81, u"=", u"=", u"=", u"="},
    {82, u"0", u"0", u"0", u"0"},
    {83, u"1", u"1", u"1", u"1"},
    {84, u"2", u"2", u"2", u"2"},
    {85, u"3", u"3", u"3", u"3"},
    {86, u"4", u"4", u"4", u"4"},
    {87, u"5", u"5", u"5", u"5"},
    {88, u"6", u"6", u"6", u"6"},
    {89, u"7", u"7", u"7", u"7"},
    {91, u"8", u"8", u"8", u"8"},
    {92, u"9", u"9", u"9", u"9"},
};

}  // namespace

KeyboardLayout UsKeyboardLayout() {
  KeyboardLayout layout;
  // Codes without a row, such as 10 or the arrows' 123 to 126, keep whatever a new KeyboardLayout
  // holds.
  for (const KeyRow& row : kUsKeys) {
    layout.keys[KeyboardLayout::kPlain][row.keycode] = row.plain;
    layout.keys[KeyboardLayout::kShift][row.keycode] = row.shift;
    // A dead key's empty string is stored like any other output, so code 14 has an empty Option
    // entry although its other three are filled.
    layout.keys[KeyboardLayout::kOption][row.keycode] = row.option;
    layout.keys[KeyboardLayout::kShiftOption][row.keycode] = row.shift_option;
  }
  return layout;
}

}  // namespace standin
