#include "TagBuilder.h"
#include "LegacyCodePage.h"
#include "TagText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace quorvel::test;
using tagtext::EightBit;

// ---------------------------------------------------------------- 8-bit texts

using charset::LegacyCodePage;

struct EightBitCase {
    std::string name;
    std::string bytes;
    bool cut;  // the text fills its room, as a full ID3v1 field does
    EightBit reading;
    std::string text;
    LegacyCodePage page = LegacyCodePage::Gb18030;
    bool doubleByteInTag = false;  // another text of the tag holds two Chinese characters in a row
};

void PrintTo(const EightBitCase& c, std::ostream* os) { *os << c.name; }

// Western names with an accented letter or two inside a word: Latin-1 whatever the legacy code
// page, although their bytes would also pair up as GBK (and Big5, Shift-JIS, Korean).
struct WesternName {
    const char* name;
    std::string bytes;
    const char* text;
};

std::vector<WesternName> westernNames() {
    return {
        {"CancaoDoMar", "Can" + bytes({0xE7, 0xE3}) + "o do Mar", "Canção do Mar"},
        {"Coracao", "Cora" + bytes({0xE7, 0xE3}) + "o", "Coração"},
        {"Coracoes", "Cora" + bytes({0xE7, 0xF5}) + "es", "Corações"},
        {"Acao", "A" + bytes({0xC7, 0xC3}) + "O", "AÇÃO"},
        {"Groesse", "Gr" + bytes({0xF6, 0xDF}) + "e", "Größe"},
        {"SuesserDieGlocken", "S" + bytes({0xFC, 0xDF}) + "er die Glocken nie klingen", "Süßer die Glocken nie klingen"},
        {"Francoise", "Fran" + bytes({0xE7}) + "oise", "Françoise"},
        {"Bjork", "Bj" + bytes({0xF6}) + "rk", "Björk"},
        {"MotleyCrue", "M" + bytes({0xF6}) + "tley Cr" + bytes({0xFC}) + "e", "Mötley Crüe"},
        {"DejaVu", "D" + bytes({0xE9}) + "j" + bytes({0xE0}) + " vu", "Déjà vu"},
    };
}

const char* pageName(LegacyCodePage page) {
    switch (page) {
    case LegacyCodePage::Gb18030: return "Gb18030";
    case LegacyCodePage::Big5: return "Big5";
    case LegacyCodePage::ShiftJis: return "ShiftJis";
    case LegacyCodePage::EucKr: return "EucKr";
    case LegacyCodePage::Cp1252: return "Cp1252";
    }
    return "";
}

std::vector<EightBitCase> eightBitCases() {
    const std::string ascii28 = "Let It Go (Taipei Live) 2019";
    std::string utf8Cut = "ab";
    for (int i = 0; i < 9; ++i) utf8Cut += "中";
    const std::string qBan = bytes({0xB0, 0xE6});  // 版 in GB18030
    std::vector<EightBitCase> cases = {
        {"Ascii", "Plain title", false, EightBit::Utf8, "Plain title"},
        {"Utf8Kept", "Café 中文", false, EightBit::Utf8, "Café 中文"},
        {"Utf8KeptWhateverThePage", "Süßer 後來", false, EightBit::Utf8, "Süßer 後來", LegacyCodePage::Big5},
        // Chinese stays Chinese, also with ASCII letters on one side.
        {"GbkHouLai", bytes({0xBA, 0xF3, 0xC0, 0xB4}), false, EightBit::Legacy, "后来"},
        {"GbkShiNian", bytes({0xCA, 0xAE, 0xC4, 0xEA}), false, EightBit::Legacy, "十年"},
        {"GbkNiHaoArtist", bytes({0xC4, 0xE3, 0xBA, 0xC3}) + "Artist", false, EightBit::Legacy, "你好Artist"},
        {"GbkKGeZhiWang", "K" + bytes({0xB8, 0xE8, 0xD6, 0xAE, 0xCD, 0xF5}), false, EightBit::Legacy, "K歌之王"},
        {"GbkQBan", "Q" + qBan, false, EightBit::Legacy, "Q版"},
        // 學 has a second byte below 0x80; two of the three characters still have both high.
        {"GbkZhangXueYou", bytes({0x8F, 0x88, 0x8C, 0x57, 0xD3, 0xD1}), false, EightBit::Legacy, "張學友"},
        {"GbkAfterAscii", "Jay " + bytes({0xD6, 0xDC, 0xBD, 0xDC, 0xC2, 0xD7}), false, EightBit::Legacy, "Jay 周杰伦"},
        {"Gb18030FourByteCharacter", bytes({0xB0, 0xA1, 0x81, 0x39, 0xEE, 0x39}), false, EightBit::Legacy, "啊㐀"},
        // One Chinese character between ASCII letters reads as Latin-1 on its own, and as
        // Chinese when the tag shows Chinese elsewhere.
        {"ShortRunBetweenLettersAlone", "Q" + qBan + "Love", false, EightBit::Latin1, "Q°æLove"},
        {"ShortRunBetweenLettersInAChineseTag", "Q" + qBan + "Love", false, EightBit::Legacy, "Q版Love",
         LegacyCodePage::Gb18030, true},
        {"CoracaoInAChineseTag", "Cora" + bytes({0xE7, 0xE3}) + "o", false, EightBit::Legacy, "Cora玢o",
         LegacyCodePage::Gb18030, true},
        {"Latin1LoneHighByteAtEnd", "Caf" + bytes({0xE9}), false, EightBit::Latin1, "Café"},
        {"Windows1252Punctuation", "Don" + bytes({0x92}) + "t " + bytes({0x85, 0x80}), false, EightBit::Latin1,
         "Don’t …€"},
        // Full fields: the last character may be cut by the field's end.
        {"FullFieldGbkCharacterAfterAsciiKept", ascii28 + bytes({0xE0, 0xB8}), true, EightBit::Legacy,
         ascii28 + "喔"},
        {"FullFieldUtf8CharacterCutDropped", utf8Cut + "中"[0], true, EightBit::Utf8, "ab中中中中中中中中中"},
        {"FullFieldGbkLeadByteCutDropped", "a" + bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB8}), true, EightBit::Legacy,
         "a中文"},
        {"FullFieldLatin1LastLetterKept", std::string(29, 'a') + bytes({0xE4}), true, EightBit::Latin1,
         std::string(29, 'a') + "ä"},
        {"UnterminatedGbkLeadIsLatin1", "a" + bytes({0xD6, 0xD0, 0xB8}), false, EightBit::Latin1, "aÖÐ¸"},

        // The other legacy code pages: what decodes in the chosen one is read so...
        {"Big5HouLai", bytes({0xAB, 0xE1, 0xA8, 0xD3}), false, EightBit::Legacy, "後來", LegacyCodePage::Big5},
        {"Big5QBan", "Q" + bytes({0xAA, 0xA9}), false, EightBit::Legacy, "Q版", LegacyCodePage::Big5},
        {"Big5FullFieldLeadByteCutDropped", "a" + bytes({0xAB, 0xE1, 0xAB}), true, EightBit::Legacy, "a後",
         LegacyCodePage::Big5},
        {"ShiftJisTokyoJihen", bytes({0x93, 0x8C, 0x8B, 0x9E, 0x8E, 0x96, 0x95, 0xCF}), false, EightBit::Legacy,
         "東京事変", LegacyCodePage::ShiftJis},
        {"EucKrGasina", bytes({0xB0, 0xA1, 0xBD, 0xC3, 0xB3, 0xAA}), false, EightBit::Legacy, "가시나",
         LegacyCodePage::EucKr},
        {"Cp1252Beyonce", "Beyonc" + bytes({0xE9}), false, EightBit::Legacy, "Beyoncé", LegacyCodePage::Cp1252},
        {"Cp1252TakesGbkBytesAsLetters", bytes({0xD6, 0xD0, 0xCE, 0xC4}), false, EightBit::Legacy, "ÖÐÎÄ",
         LegacyCodePage::Cp1252},
        // ...and what does not is Latin-1.
        {"ShiftJisLeadWithoutTrailIsLatin1", "Caf" + bytes({0xE9}), false, EightBit::Latin1, "Café",
         LegacyCodePage::ShiftJis},
        {"Big5ByteFFIsLatin1", "1" + bytes({0xFF}), false, EightBit::Latin1, "1ÿ", LegacyCodePage::Big5},
        {"EucKrByte80IsLatin1", "A " + bytes({0x80}), false, EightBit::Latin1, "A €", LegacyCodePage::EucKr},
    };
    for (const WesternName& western : westernNames()) {
        for (const LegacyCodePage page : charset::kLegacyCodePages) {
            cases.push_back({std::string(western.name) + "StaysLatin1In" + pageName(page), western.bytes, false,
                             EightBit::Latin1, western.text, page});
        }
    }
    return cases;
}

class EightBitText : public testing::TestWithParam<EightBitCase> {};

TEST_P(EightBitText, ReadingAndText) {
    const EightBitCase& c = GetParam();
    const tagtext::EightBitContext context{c.page, c.doubleByteInTag};
    EXPECT_EQ(tagtext::readingOf(c.bytes, c.cut, context), c.reading);
    EXPECT_EQ(tagtext::fromEightBit(c.bytes, c.cut, context), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, EightBitText, testing::ValuesIn(eightBitCases()),
                         [](const testing::TestParamInfo<EightBitCase>& info) { return info.param.name; });

TEST(DoubleByteRun, TwoHighPairsInARowAndNothingLess) {
    EXPECT_TRUE(tagtext::holdsDoubleByteRun(bytes({0xD6, 0xDC, 0xBD, 0xDC})));                // 周杰
    EXPECT_TRUE(tagtext::holdsDoubleByteRun("K" + bytes({0x80, 0xB8, 0xE8, 0xD6, 0xAE})));  // pairs after a stray byte
    EXPECT_FALSE(tagtext::holdsDoubleByteRun("Cora" + bytes({0xE7, 0xF5}) + "es"));
    EXPECT_FALSE(tagtext::holdsDoubleByteRun(bytes({0xC4, 0xE3}) + "x" + bytes({0xBA, 0xC3})));  // not consecutive
    EXPECT_FALSE(tagtext::holdsDoubleByteRun(bytes({0xFF, 0xFF, 0xFF, 0xFF})));                  // no GBK pair
    EXPECT_FALSE(tagtext::holdsDoubleByteRun(bytes({0x8F, 0x88, 0x8C, 0x57})));                  // 張學: second trail is ASCII
}

// ---------------------------------------------------------------- UTF-16 without a mark

// Each text is written in both byte orders and must be read back in the order it was written.
struct ByteOrderCase {
    const char* name;
    std::u16string text;
};

void PrintTo(const ByteOrderCase& c, std::ostream* os) { *os << c.name; }

class Utf16WithoutMark : public testing::TestWithParam<ByteOrderCase> {};

TEST_P(Utf16WithoutMark, OrderGuessedEitherWay) {
    const ByteOrderCase& c = GetParam();
    EXPECT_TRUE(tagtext::looksBigEndian(utf16(c.text, true, false))) << "written big-endian";
    EXPECT_FALSE(tagtext::looksBigEndian(utf16(c.text, false, false))) << "written little-endian";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16WithoutMark,
    testing::Values(ByteOrderCase{"Latin", u"Hello"}, ByteOrderCase{"LowerCaseLatin", u"hello world"},
                    ByteOrderCase{"LatinOneAndSurrogatePair", u"Wörld 𝄞"},
                    // Read the other way round, 千本桜 gives rare Extension A and Latin Extended-C characters.
                    ByteOrderCase{"Cjk", u"千本桜"}, ByteOrderCase{"Kana", u"初音ミク"},
                    ByteOrderCase{"Cyrillic", u"Кино"}, ByteOrderCase{"Greek", u"Ελλάδα"},
                    ByteOrderCase{"Hangul", u"아이유"},
                    // Characters whose code ends in 00 (一 4E00, 最 6700, 가 AC00, 开 5F00, 需 9700,
                    // 言 8A00, 退 9000, the ideographic space 3000): read the other way round they
                    // give ASCII letters and digits.
                    ByteOrderCase{"YiLuXiangBei", u"一路向北"}, ByteOrderCase{"ZuiChangDeDianYing", u"最长的电影"},
                    ByteOrderCase{"Gasina", u"가시나"}, ByteOrderCase{"KaiShiDongLe", u"开始懂了"},
                    ByteOrderCase{"XuYaoNi", u"需要你"}, ByteOrderCase{"YanBuYouZhong", u"言不由衷"},
                    ByteOrderCase{"TuiHou", u"退后"}, ByteOrderCase{"IdeographicSpace", u"你好　世界"},
                    ByteOrderCase{"ChineseThenLatin", u"你好Artist"}),
    [](const testing::TestParamInfo<ByteOrderCase>& info) { return std::string(info.param.name); });

TEST(Utf16WithoutMarkTie, GoesToLittleEndian) {
    // U+4E4E reads the same either way.
    EXPECT_FALSE(tagtext::looksBigEndian(utf16(u"乎", true, false)));
    EXPECT_FALSE(tagtext::looksBigEndian(""));
}

TEST(Utf16Text, LoneZeroLastByteEndsTheText) {
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi", false, false) + '\0', false), "Hi");
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi", false, false) + 'x', false), "Hi\uFFFD");
    // A cut text loses its cut character, a surrogate pair's first half included.
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi𝄞", true, false).substr(0, 6), true, true), "Hi");
}

// ---------------------------------------------------------------- caps

TEST(TextCap, EveryDecodedTextStopsAt64KiBOnACharacterBoundary) {
    const std::size_t cap = tagtext::kTextCap;
    const std::string ascii(3 * cap, 'A');
    EXPECT_EQ(tagtext::fromEightBit(ascii), std::string(cap, 'A'));
    EXPECT_EQ(tagtext::fromUtf8(ascii), std::string(cap, 'A'));

    // Two output bytes per Latin-1 letter (ÿ: no GBK lead byte), three per GBK character: whole characters only.
    const std::string latin1 = tagtext::fromEightBit(std::string(cap, '\xFF'));
    EXPECT_EQ(latin1.size(), cap);
    EXPECT_TRUE(tagtext::isValidUtf8(latin1));
    std::string gbk;
    while (gbk.size() < 2 * cap) gbk += bytes({0xD6, 0xD0});
    const std::string chinese = tagtext::fromEightBit(gbk);
    EXPECT_EQ(chinese.size(), cap - cap % 3);
    EXPECT_TRUE(chinese.starts_with("中中"));
    EXPECT_TRUE(tagtext::isValidUtf8(chinese));

    std::u16string wide(cap, u'中');
    const std::string fromWide = tagtext::fromUtf16(utf16(wide, true, false), true);
    EXPECT_EQ(fromWide.size(), cap - cap % 3);
    EXPECT_TRUE(tagtext::isValidUtf8(fromWide));
}

}  // namespace
}  // namespace quorvel
