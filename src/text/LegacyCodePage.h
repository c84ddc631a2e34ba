#pragma once

#include <optional>
#include <string>
#include <string_view>

// The code page of the user's older files and tags, the one their Windows wrote as its
// "ANSI" code page: one program-wide choice. Decoding and encoding go through iconv, with
// the Windows forms of each code page (glibc's SHIFT-JIS rejects circled digits, its EUC-KR
// garbles Windows-only Hangul without an error).
namespace quorvel::charset {

// One row per page: its enumerator, the word in the settings file and on the command line,
// the name reports show, the converter's name, and the item of the window's "旧文件编码" menu.
// The command line's usage and errors, the menu and the README's table all come from here.
#define QUORVEL_LEGACY_CODE_PAGES(X)                                              \
    X(Gb18030, "gb18030", "GB18030", "GB18030", "简体中文 (GB18030)")              \
    X(Big5, "big5", "BIG5", "CP950", "繁體中文 (Big5)")                            \
    X(ShiftJis, "shift-jis", "SHIFT-JIS", "CP932", "日本語 (Shift-JIS)")           \
    X(EucKr, "euc-kr", "EUC-KR", "CP949", "한국어 (EUC-KR)")                       \
    X(Cp1252, "cp1252", "CP1252", "CP1252", "西欧 (Windows-1252)")

enum class LegacyCodePage {
#define QUORVEL_LEGACY_PAGE_ENUMERATOR(page, setting, label, iconv, caption) page,
    QUORVEL_LEGACY_CODE_PAGES(QUORVEL_LEGACY_PAGE_ENUMERATOR)
#undef QUORVEL_LEGACY_PAGE_ENUMERATOR
};

inline constexpr LegacyCodePage kDefaultLegacyCodePage = LegacyCodePage::Gb18030;
// Every page, in the order of the rows.
inline constexpr LegacyCodePage kLegacyCodePages[] = {
#define QUORVEL_LEGACY_PAGE_ITEM(page, setting, label, iconv, caption) LegacyCodePage::page,
    QUORVEL_LEGACY_CODE_PAGES(QUORVEL_LEGACY_PAGE_ITEM)
#undef QUORVEL_LEGACY_PAGE_ITEM
};

// The word in the settings file and on the command line: gb18030, big5, shift-jis, euc-kr, cp1252.
std::string_view settingValue(LegacyCodePage page);
// The page a setting word names; nothing for any other word (the case must match).
std::optional<LegacyCodePage> legacyCodePageFromSetting(std::string_view value);
// The name shown to the user in reports: GB18030, BIG5, SHIFT-JIS, EUC-KR, CP1252.
std::string_view label(LegacyCodePage page);
// The converter's name: GB18030, CP950, CP932, CP949, CP1252.
const char* iconvName(LegacyCodePage page);
// The item of the "旧文件编码" menu: 简体中文 (GB18030), 繁體中文 (Big5), ...
const char* menuCaption(LegacyCodePage page);

// Every byte belongs to a character of the code page, as the converter reads it.
bool isValidIn(LegacyCodePage page, std::string_view bytes);
// The same, except that the last character may be cut short: bytes that end inside a
// character still count. For a sample cut out of a longer text.
bool isValidInAllowingCut(LegacyCodePage page, std::string_view bytes);

// GB18030 exactly as glibc's converter takes it, checked by hand (no converter, no
// allocation): ASCII; two bytes 81-FE, 40-7E or 80-FE; four bytes 81-FE, 30-39, 81-FE,
// 30-39 in the ranges that map to a character. With a cut allowed, the bytes after the
// last whole character must begin some character.
bool isValidGb18030(std::string_view bytes);
bool isValidGb18030AllowingCut(std::string_view bytes);

// The text as UTF-8, or nothing when a byte does not belong to a character of the page.
std::optional<std::string> decodeStrict(LegacyCodePage page, std::string_view bytes);

// The text as UTF-8; each byte that does not begin a character becomes U+FFFD, except the
// bytes of a last character cut short, which are dropped when cut is set (and become one
// U+FFFD otherwise). Without the converter (gconv modules missing) only ASCII is kept.
std::string decodeLenient(LegacyCodePage page, std::string_view bytes, bool cut = false);

// The same two through the converter of the given name, for pages the user cannot choose:
// nothing (strict) or only ASCII (lenient) when there is no such converter.
std::optional<std::string> decodeStrict(const char* iconvName, std::string_view bytes);
std::string decodeLenient(const char* iconvName, std::string_view bytes, bool cut = false);

// The UTF-8 text in the code page, or nothing when it holds a character the page lacks (or
// is not UTF-8).
std::optional<std::string> encode(LegacyCodePage page, std::string_view utf8);

}  // namespace quorvel::charset
