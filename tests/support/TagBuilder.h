#pragma once

// Builds the bytes of ID3 tags for the reader tests, field by field, so each case shows the
// layout it exercises.

#include "LegacyCodePage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// text cut or zero-padded to exactly width bytes.
inline std::string padded(std::string_view text, std::size_t width, char pad = '\0') {
    std::string out(text.substr(0, width));
    out.resize(width, pad);
    return out;
}

// Stand-in for MPEG audio around the tags.
inline std::string audio(std::size_t length = 1000) {
    std::string out;
    while (out.size() < length) out += "\xFF\xFB\x90\x64";
    out.resize(length);
    return out;
}

// ---- ID3v1 ----

// The ID3v1.1 comment: 28 bytes of text, the zero marker, the track.
inline std::string commentWithTrack(std::string_view text, unsigned char track) {
    return padded(text, 28) + '\0' + static_cast<char>(track);
}

// The 128-byte block; comment fills bytes 98-127 (1-based), zero-padded.
inline std::string id3v1(std::string_view title, std::string_view artist, std::string_view album,
                         std::string_view year, std::string_view comment, unsigned char genre,
                         std::string_view marker = "TAG") {
    return std::string(marker) + padded(title, 30) + padded(artist, 30) + padded(album, 30) + padded(year, 4) +
           padded(comment, 30) + static_cast<char>(genre);
}

// ---- ID3v2 ----

inline std::string syncSafe(std::uint32_t value) {
    return bytes({static_cast<int>((value >> 21) & 0x7F), static_cast<int>((value >> 14) & 0x7F),
                  static_cast<int>((value >> 7) & 0x7F), static_cast<int>(value & 0x7F)});
}

inline std::string bigEndian(std::uint32_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A frame as the given major version lays it out: v2.2 a 3-letter id and 3-byte size,
// v2.3 a plain 4-byte size, v2.4 a sync-safe one; then flags (none in v2.2) and the body.
inline std::string frame(int version, std::string_view id, std::string_view body, std::uint16_t flags = 0) {
    const auto size = static_cast<std::uint32_t>(body.size());
    if (version == 2) return std::string(id) + bigEndian(size, 3) + std::string(body);
    return std::string(id) + (version == 3 ? bigEndian(size, 4) : syncSafe(size)) + bigEndian(flags, 2) +
           std::string(body);
}

// Frame bodies: an encoding byte and its text bytes.
inline std::string text(std::string_view raw, int encoding = 0) {
    return static_cast<char>(encoding) + std::string(raw);
}
inline std::string comment(std::string_view language, std::string_view description, std::string_view value,
                           int encoding = 0) {
    const std::string terminator = (encoding == 1 || encoding == 2) ? std::string(2, '\0') : std::string(1, '\0');
    return static_cast<char>(encoding) + std::string(language) + std::string(description) + terminator +
           std::string(value);
}
inline std::string userUrl(std::string_view description, std::string_view url) {
    return '\0' + std::string(description) + '\0' + std::string(url);
}

// The bytes of UTF-16 code units in either order, with or without a byte-order mark.
inline std::string utf16(std::u16string_view units, bool bigEndianOrder, bool mark) {
    std::string out;
    if (mark) out += bigEndianOrder ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndianOrder ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// A zero byte after every 0xFF, as an unsynchronising writer may put it.
inline std::string unsynchronised(std::string_view data) {
    std::string out;
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == 0xFF) out += '\0';
    }
    return out;
}

// Header ("ID3", version, revision 0, flags, sync-safe size) and the tag data. The declared
// size is the data's length unless given.
inline std::string id3v2(int version, std::string_view data, unsigned char flags = 0, long declaredSize = -1) {
    const auto size = static_cast<std::uint32_t>(declaredSize < 0 ? data.size() : declaredSize);
    return "ID3" + bytes({version, 0, flags}) + syncSafe(size) + std::string(data);
}

// ---- Texts in the legacy code pages ----

// A title and an artist as a tagger on a Windows of that code page wrote them into 8-bit slots.
struct LegacyText {
    const char* name;
    charset::LegacyCodePage page;
    const char* option;  // the word of --legacy-encoding
    std::string title, artist;
    const char* titleText;
    const char* artistText;
};

inline std::vector<LegacyText> legacyTexts() {
    using charset::LegacyCodePage;
    return {
        {"Big5", LegacyCodePage::Big5, "big5", bytes({0xAB, 0xE1, 0xA8, 0xD3}), bytes({0xBC, 0x42, 0xAD, 0x59, 0xAD, 0x5E}),
         "後來", "劉若英"},
        {"ShiftJis", LegacyCodePage::ShiftJis, "shift-jis", bytes({0x8C, 0x51, 0x90, 0xC2, 0x93, 0xFA, 0x98, 0x61}),
         bytes({0x92, 0xC5, 0x96, 0xBC, 0x97, 0xD1, 0x8C, 0xE7}), "群青日和", "椎名林檎"},
        {"EucKr", LegacyCodePage::EucKr, "euc-kr", bytes({0xB0, 0xA1, 0xBD, 0xC3, 0xB3, 0xAA}), bytes({0xBC, 0xB1, 0xB9, 0xCC}),
         "가시나", "선미"},
        {"Cp1252", LegacyCodePage::Cp1252, "cp1252", "Beyonc" + bytes({0xE9}), "Sin" + bytes({0xE9, 0x61}) + "d O" +
         bytes({0x92}) + "Connor", "Beyoncé", "Sinéad O’Connor"},
        {"Gb18030", LegacyCodePage::Gb18030, "gb18030", bytes({0xBA, 0xF3, 0xC0, 0xB4}),
         bytes({0xC1, 0xF5, 0xC8, 0xF4, 0xD3, 0xA2}), "后来", "刘若英"},
    };
}

}  // namespace quorvel::test
