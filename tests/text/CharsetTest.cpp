#include "LegacyCodePage.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::charset {
namespace {

using namespace std::string_literals;

// glibc's own verdict on a whole text: converts, or fails on some byte.
class IconvOracle {
public:
    explicit IconvOracle(const char* from) : cd_(iconv_open("UTF-32LE", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "no converter from " << from;
    }
    ~IconvOracle() { iconv_close(cd_); }
    bool accepts(const std::string& s) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[1024];
        char* in = const_cast<char*>(s.data());
        std::size_t inLeft = s.size(), outLeft = sizeof out;
        char* outPos = out;
        return iconv(cd_, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1);
    }

private:
    iconv_t cd_;
};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// ---------------------------------------------------------------- GB18030 against glibc

// Every one- and two-byte string beginning with a byte >= 0x80, and the whole four-byte
// space: the hand-written check says exactly what the converter says. With a cut allowed,
// the bytes after the last whole character must begin a character the converter takes.
TEST(Gb18030Check, AgreesWithTheConverterOverTheWholeSpace) {
    IconvOracle gb("GB18030");
    int disagreements = 0;
    auto expectSame = [&](const std::string& s, bool iconvSays, bool ours) {
        if (iconvSays == ours) return;
        if (++disagreements <= 10) ADD_FAILURE() << "bytes " << testing::PrintToString(s) << ": converter "
                                                 << iconvSays << ", check " << ours;
    };
    for (int a = 0; a < 256; ++a) {
        const std::string one = bytes({a});
        expectSame(one, gb.accepts(one), isValidGb18030(one));
        for (int b = 0; b < 256; ++b) {
            const std::string two = bytes({a, b});
            expectSame(two, gb.accepts(two), isValidGb18030(two));
        }
    }
    // Four-byte characters by their index, and which of them the converter takes.
    constexpr int kFour = 126 * 10 * 126 * 10;
    std::vector<bool> taken(kFour);
    for (int a = 0x81; a <= 0xFE; ++a)
        for (int b = 0x30; b <= 0x39; ++b)
            for (int c = 0x81; c <= 0xFE; ++c)
                for (int d = 0x30; d <= 0x39; ++d) {
                    const std::string four = bytes({a, b, c, d});
                    const bool accepted = gb.accepts(four);
                    taken[((a - 0x81) * 10 + (b - 0x30)) * 1260 + (c - 0x81) * 10 + (d - 0x30)] = accepted;
                    expectSame(four, accepted, isValidGb18030(four));
                }
    // Cut characters: a lead byte alone begins two-byte characters; a lead and a digit, with
    // or without the third byte, begin four-byte ones only where one of them is taken.
    for (int a = 0; a < 256; ++a) {
        const bool lead = a >= 0x81 && a <= 0xFE;
        expectSame(bytes({a}), a < 0x80 || lead, isValidGb18030AllowingCut(bytes({a})));
        if (!lead) continue;
        for (int b = 0x30; b <= 0x39; ++b) {
            const int first = ((a - 0x81) * 10 + (b - 0x30)) * 1260;
            bool any = false;
            for (int k = 0; k < 1260; ++k) any = any || taken[first + k];
            expectSame(bytes({a, b}), any, isValidGb18030AllowingCut(bytes({a, b})));
            for (int c = 0; c < 256; ++c) {
                bool anyThree = false;
                if (c >= 0x81 && c <= 0xFE)
                    for (int d = 0; d < 10; ++d) anyThree = anyThree || taken[first + (c - 0x81) * 10 + d];
                expectSame(bytes({a, b, c}), anyThree, isValidGb18030AllowingCut(bytes({a, b, c})));
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

// Long texts are read several bytes at a time: one changed byte anywhere in a run of
// Chinese, with ASCII around it, is judged as the converter judges it, with and without
// the rest of the text after it.
TEST(Gb18030Check, AgreesWithTheConverterInLongTexts) {
    IconvOracle gb("GB18030");
    std::string run = "[00:12.34]";
    for (int k = 0; k < 20; ++k) run += "\xD6\xD0";  // 中
    run += " \x81\x39\xEE\x39\r\n";
    for (std::size_t at = 0; at < run.size(); ++at)
        for (const int b : {0x20, 0x30, 0x39, 0x40, 0x7F, 0x80, 0x81, 0xFE, 0xFF}) {
            std::string s = run;
            s[at] = static_cast<char>(b);
            for (const std::string& text : {s, s.substr(0, at + 1)}) {
                SCOPED_TRACE(testing::PrintToString(text));
                EXPECT_EQ(isValidGb18030(text), gb.accepts(text));
            }
        }
}

// ---------------------------------------------------------------- UTF-8 against glibc

// The bytes that a valid sequence's next byte can be, whichever its lead.
constexpr int kContinuations[] = {0x80, 0x90, 0xA0};

// Some completion of up to three bytes makes s whole UTF-8 for the converter.
bool completes(IconvOracle& utf8, const std::string& s, int room = 3) {
    if (utf8.accepts(s)) return true;
    if (room == 0) return false;
    for (int c : kContinuations)
        if (completes(utf8, s + static_cast<char>(c), room - 1)) return true;
    return false;
}

TEST(Utf8Check, AgreesWithTheConverter) {
    IconvOracle utf8("UTF-8");
    int disagreements = 0;
    auto check = [&](const std::string& s, bool withCut) {
        const bool whole = utf8.accepts(s);
        const bool cutAgrees = !withCut || isValidUtf8AllowingCut(s) == completes(utf8, s);
        if (isValidUtf8(s) == whole && cutAgrees) return;
        if (++disagreements <= 10)
            ADD_FAILURE() << "bytes " << testing::PrintToString(s) << ": converter " << whole;
    };
    // Long texts are read sixteen bytes at a time: each string also stands across the
    // border of two such blocks, inside ASCII (there checked whole only).
    auto across = [](const std::string& s) { return std::string(16 - s.size() + 1, 'x') + s + std::string(20, 'y'); };
    // Every one- and two-byte string.
    for (int a = 0; a < 256; ++a) {
        check(bytes({a}), true);
        for (int b = 0; b < 256; ++b) {
            check(bytes({a, b}), true);
            check(across(bytes({a, b})), false);
        }
    }
    // Three bytes after every lead of a longer sequence; four with the edges of each range.
    const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    for (int a = 0xE0; a <= 0xF7; ++a)
        for (int b = 0; b < 256; ++b)
            for (int c = 0; c < 256; ++c) {
                check(bytes({a, b, c}), false);
                check(across(bytes({a, b, c})), false);
            }
    for (int a = 0xE0; a <= 0xF7; ++a)
        for (int b : edges)
            for (int c : edges) {
                check(bytes({a, b, c}), true);
                for (int d : edges) {
                    check(bytes({a, b, c, d}), false);
                    check(across(bytes({a, b, c, d})), false);
                }
            }
    EXPECT_EQ(disagreements, 0);
}

// A bad or cut byte is found wherever it lies in a long ASCII stretch, and a bad byte is
// never taken for a cut just because a sequence ends the text.
TEST(Utf8Check, FindsEveryPositionInAnAsciiStretch) {
    for (std::size_t at = 0; at < 70; ++at) {
        SCOPED_TRACE(at);
        std::string s(80, 'a');
        s[at] = '\x80';
        EXPECT_FALSE(isValidUtf8(s));
        EXPECT_FALSE(isValidUtf8AllowingCut(s));
        EXPECT_FALSE(isValidGb18030AllowingCut(s));
        std::string chinese;
        for (std::size_t k = 0; k < at / 3; ++k) chinese += "中";
        for (const std::string& before : {std::string(at, 'a'), chinese}) {
            const std::string cut = before + "中文"s.substr(0, 4);
            for (const char* whole : {"é", "中文", "😀"}) EXPECT_TRUE(isValidUtf8(before + whole)) << whole;
            EXPECT_FALSE(isValidUtf8(cut));
            EXPECT_TRUE(isValidUtf8AllowingCut(cut));
            EXPECT_FALSE(isValidUtf8AllowingCut(cut + "A"));
            EXPECT_FALSE(isValidUtf8(before + "\xED\xA0\x80"));  // a surrogate
        }
    }
}

// Read character by character, a text gets the verdicts of the checks above; an ill-formed
// character spans its longest valid start, so the next reading begins after it.
TEST(Utf8Sequence, CharacterByCharacterAgreesWithTheChecks) {
    enum class Verdict { Whole, Cut, Invalid };
    const auto walk = [](const std::string& s) {
        for (std::size_t i = 0; i < s.size();) {
            const Utf8Sequence c = sequenceAt(s, i);
            if (!c.wellFormed) return c.endsInside && i + c.length == s.size() ? Verdict::Cut : Verdict::Invalid;
            i += c.length;
        }
        return Verdict::Whole;
    };
    int disagreements = 0;
    const auto check = [&](const std::string& s) {
        const Verdict v = walk(s);
        if (isValidUtf8(s) == (v == Verdict::Whole) && isValidUtf8AllowingCut(s) == (v != Verdict::Invalid)) return;
        if (++disagreements <= 10) ADD_FAILURE() << "bytes " << testing::PrintToString(s);
    };
    const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) check(bytes({a, b}));
    // Longer ones after the leads whose second byte has its own range, and their neighbours.
    for (int a : {0x41, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5})
        for (int b = 0; b < 256; ++b)
            for (int c : edges) {
                check(bytes({a, b, c}));
                for (int d : edges) check(bytes({a, b, c, d}));
            }
    EXPECT_EQ(disagreements, 0);

    struct Case {
        std::string text;
        Utf8Sequence expected;
    };
    const Case cases[] = {
        {"A", {1, true, false}},           {"é", {2, true, false}},         {"中", {3, true, false}},
        {"😀", {4, true, false}},          {"\xE4\xB8" "A", {2, false, false}}, {"\xE0\x80\x80", {1, false, false}},
        {"\xED\xA0\x80", {1, false, false}}, {"\xF0\x9F\x8E", {3, false, true}}, {"\x80", {1, false, false}},
        {"\xC2", {1, false, true}},
    };
    for (const Case& c : cases) {
        const Utf8Sequence got = sequenceAt(c.text, 0);
        EXPECT_EQ(got.length, c.expected.length) << testing::PrintToString(c.text);
        EXPECT_EQ(got.wellFormed, c.expected.wellFormed) << testing::PrintToString(c.text);
        EXPECT_EQ(got.endsInside, c.expected.endsInside) << testing::PrintToString(c.text);
    }
}

// ---------------------------------------------------------------- the code pages

TEST(LegacyCodePages, NamesForTheSettingTheReportAndTheConverter) {
    struct Case {
        LegacyCodePage page;
        const char* setting;
        const char* label;
        const char* converter;
        const char* caption;
    };
    const Case cases[] = {
        {LegacyCodePage::Gb18030, "gb18030", "GB18030", "GB18030", "简体中文 (GB18030)"},
        {LegacyCodePage::Big5, "big5", "BIG5", "CP950", "繁體中文 (Big5)"},
        {LegacyCodePage::ShiftJis, "shift-jis", "SHIFT-JIS", "CP932", "日本語 (Shift-JIS)"},
        {LegacyCodePage::EucKr, "euc-kr", "EUC-KR", "CP949", "한국어 (EUC-KR)"},
        {LegacyCodePage::Cp1252, "cp1252", "CP1252", "CP1252", "西欧 (Windows-1252)"},
    };
    ASSERT_EQ(std::size(cases), std::size(kLegacyCodePages));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(kLegacyCodePages[i], c.page);
        EXPECT_EQ(settingValue(c.page), c.setting);
        EXPECT_EQ(label(c.page), c.label);
        EXPECT_STREQ(iconvName(c.page), c.converter);
        EXPECT_STREQ(menuCaption(c.page), c.caption);
        EXPECT_EQ(legacyCodePageFromSetting(c.setting), c.page);
    }
    EXPECT_EQ(kDefaultLegacyCodePage, LegacyCodePage::Gb18030);
    for (const char* other : {"", "GB18030", "gbk", "big5 ", "cp950", "shift_jis"})
        EXPECT_EQ(legacyCodePageFromSetting(other), std::nullopt) << other;
}

// Each page both ways, with the characters only its Windows form has, and what it lacks.
TEST(LegacyCodePages, EncodeAndDecode) {
    struct Case {
        const char* name;
        LegacyCodePage page;
        std::string utf8;
        std::optional<std::string> encoded;  // nothing: the page lacks a character
    };
    const Case cases[] = {
        {"GBK two-byte", LegacyCodePage::Gb18030, "[by:整理者]\r\n", "[by:\xD5\xFB\xC0\xED\xD5\xDF]\r\n"},
        {"GB18030 four-byte", LegacyCodePage::Gb18030, "㐀€😀", "\x81\x39\xEE\x39\xA2\xE3\x94\x39\xFC\x36"},
        {"Big5 traditional", LegacyCodePage::Big5, "中文繁體", "\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9"},
        {"Big5 lacks simplified", LegacyCodePage::Big5, "简体", std::nullopt},
        {"CP932 circled digit", LegacyCodePage::ShiftJis, "①日本", "\x87\x40\x93\xFA\x96\x7B"},
        {"CP949 Windows-only Hangul", LegacyCodePage::EucKr, "똠한", "\x8C\x63\xC7\xD1"},
        {"CP1252 accents and euro", LegacyCodePage::Cp1252, "Café €", "Caf\xE9 \x80"},
        {"CP1252 lacks Chinese", LegacyCodePage::Cp1252, "中", std::nullopt},
        {"text that is not UTF-8", LegacyCodePage::Gb18030, "\xFF", std::nullopt},
        {"empty", LegacyCodePage::ShiftJis, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.page, c.utf8), c.encoded);
        if (!c.encoded) continue;
        EXPECT_EQ(decodeStrict(c.page, *c.encoded), c.utf8);
        EXPECT_EQ(decodeLenient(c.page, *c.encoded), c.utf8);
        EXPECT_TRUE(isValidIn(c.page, *c.encoded));
    }
}

TEST(LegacyCodePages, ValidityAndCutsThroughTheConverter) {
    struct Case {
        const char* name;
        LegacyCodePage page;
        std::string bytes;
        bool valid, validWithCut;
    };
    const Case cases[] = {
        {"Big5 whole", LegacyCodePage::Big5, "\xA4\xA4\xA4\xE5", true, true},
        {"Big5 cut after a lead byte", LegacyCodePage::Big5, "\xA4\xA4\xA4", false, true},
        {"Big5 bad trail byte", LegacyCodePage::Big5, "\xA4\x30", false, false},
        {"CP932 half-width kana", LegacyCodePage::ShiftJis, "\xB1\xB2", true, true},
        {"CP932 cut", LegacyCodePage::ShiftJis, "\x87", false, true},
        {"CP949 cut", LegacyCodePage::EucKr, "A\xC7", false, true},
        {"CP1252 unassigned byte", LegacyCodePage::Cp1252, "a\x81", false, false},
        {"GB18030 Latin-1 accent before a blank", LegacyCodePage::Gb18030, "Caf\xE9 au lait", false, false},
        {"GB18030 cut four-byte", LegacyCodePage::Gb18030, "\x81\x39\xEE", false, true},
        {"GB18030 four-byte past U+10FFFF", LegacyCodePage::Gb18030, "\xE3\x32\x9A\x36", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidIn(c.page, c.bytes), c.valid);
        EXPECT_EQ(isValidInAllowingCut(c.page, c.bytes), c.validWithCut);
        EXPECT_EQ(decodeStrict(c.page, c.bytes).has_value(), c.valid);
    }
}

// A stateful page (CP1258 holds each letter until it knows no combining mark follows) gives
// its last letter too, also before a bad byte; a converter that does not exist decodes nothing
// (strict) or only ASCII (lenient).
TEST(LegacyCodePages, ConvertersByNameGiveTheLetterTheyHoldAtTheEnd) {
    const std::string vietnam = "Vi\xEA\xF2t Nam";  // ê and a combining dot below: ệ
    EXPECT_EQ(decodeStrict("CP1258", vietnam), "Việt Nam");
    EXPECT_EQ(decodeLenient("CP1258", vietnam), "Việt Nam");
    EXPECT_EQ(decodeLenient("CP1258", vietnam, true), "Việt Nam");
    EXPECT_EQ(decodeLenient("CP1258", "Nam\x81x"), "Nam\uFFFDx");
    EXPECT_EQ(decodeStrict("CP1258", "Nam\x81x"), std::nullopt);
    EXPECT_EQ(decodeStrict("CP1258", ""), "");
    EXPECT_EQ(decodeStrict("NO-SUCH-PAGE", "Nam"), std::nullopt);
    EXPECT_EQ(decodeLenient("NO-SUCH-PAGE", "Nam\xEA"), "Nam\uFFFD");
    // The chosen pages through their converters' names read as through the pages.
    for (const LegacyCodePage page : kLegacyCodePages)
        EXPECT_EQ(decodeStrict(iconvName(page), "Caf\xE9"), decodeStrict(page, "Caf\xE9")) << iconvName(page);
}

TEST(LegacyCodePages, LenientDecodingReplacesBadBytesAndDropsACutCharacter) {
    EXPECT_EQ(decodeLenient(LegacyCodePage::Big5, "\xA4\xA4\xFFZ"), "中\uFFFDZ");
    EXPECT_EQ(decodeLenient(LegacyCodePage::Big5, "\xA4\xA4\xA4", true), "中");
    EXPECT_EQ(decodeLenient(LegacyCodePage::Big5, "\xA4\xA4\xA4", false), "中\uFFFD");
}

}  // namespace
}  // namespace quorvel::charset
