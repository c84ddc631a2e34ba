/*
 * Checks the tag text decoders. For raw 8-bit tag bytes, tagtext::readingOf picks a reading
 * (UTF-8, GB18030 or Latin-1), and fromEightBit turns the bytes into UTF-8 under that reading; the
 * cut flag tells both that the text may end mid-character. UTF-16 text without a byte order mark
 * is checked for its guessed order, and fromUtf16 for how it treats an odd last byte and a cut
 * last character. A last test shows that every decoder stops its output at tagtext::kTextCap bytes
 * on a whole character.
 */
#include "TagBuilder.h"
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

struct EightBitCase {
    const char* name;
    std::string bytes;
    // A full ID3v1 text field holds 30 bytes, which is the length every cut case below is built
    // to.
    bool cut;  // the text fills its room, as a full ID3v1 field does
    // The reading readingOf must report for these bytes and this cut flag; text is the UTF-8 that
    // fromEightBit must return for the same pair.
    EightBit reading;
    std::string text;
};

// gtest finds this overload to print a failing parameter, so only the case name is shown and not
// the raw bytes.
void PrintTo(const EightBitCase& c, std::ostream* os) { *os << c.name; }

std::vector<EightBitCase> eightBitCases() {
    // These are 28 ASCII characters, so the two GBK bytes added in the case make exactly 30.
    const std::string ascii28 = "Let It Go (Taipei Live) 2019";
    // 2 + 9 × 3 = 29 bytes, and the case adds the first byte of a tenth 中, so the field ends
    // mid-character at byte 30.
    std::string utf8Cut = "ab";
    for (int i = 0; i < 9; ++i) utf8Cut += "中";
    // Without cut, a GBK lead byte with nothing after it makes the whole text Latin-1, one letter
    // per byte, as the last case shows; with cut, the same dangling byte is dropped and the text
    // stays GB18030.
    return {
        {"Ascii", "Plain title", false, EightBit::Utf8, "Plain title"},
        {"Utf8Kept", "Café 中文", false, EightBit::Utf8, "Café 中文"},
        {"GbkHouLai", bytes({0xBA, 0xF3, 0xC0, 0xB4}), false, EightBit::Gb18030, "后来"},
        // 學 has a second byte below 0x80; two of the three characters still have both high.
        {"GbkZhangXueYou", bytes({0x8F, 0x88, 0x8C, 0x57, 0xD3, 0xD1}), false, EightBit::Gb18030, "張學友"},
        {"GbkAfterAscii", "Jay " + bytes({0xD6, 0xDC, 0xBD, 0xDC, 0xC2, 0xD7}), false, EightBit::Gb18030, "Jay 周杰伦"},
        {"Gb18030FourByteCharacter", bytes({0xB0, 0xA1, 0x81, 0x39, 0xEE, 0x39}), false, EightBit::Gb18030, "啊㐀"},
        {"Latin1Francoise", "Fran" + bytes({0xE7}) + "oise", false, EightBit::Latin1, "Françoise"},
        {"Latin1Bjork", "Bj" + bytes({0xF6}) + "rk", false, EightBit::Latin1, "Björk"},
        {"Latin1MotleyCrue", "M" + bytes({0xF6}) + "tley Cr" + bytes({0xFC}) + "e", false, EightBit::Latin1,
         "Mötley Crüe"},
        {"Latin1DejaVu", "D" + bytes({0xE9}) + "j" + bytes({0xE0}) + " vu", false, EightBit::Latin1, "Déjà vu"},
        {"Latin1LoneHighByteAtEnd", "Caf" + bytes({0xE9}), false, EightBit::Latin1, "Café"},
        {"Windows1252Punctuation", "Don" + bytes({0x92}) + "t " + bytes({0x85, 0x80}), false, EightBit::Latin1,
         "Don’t …€"},
        // Full fields: the last character may be cut by the field's end.
        {"FullFieldGbkCharacterAfterAsciiKept", ascii28 + bytes({0xE0, 0xB8}), true, EightBit::Gb18030,
         ascii28 + "喔"},
        {"FullFieldUtf8CharacterCutDropped", utf8Cut + "中"[0], true, EightBit::Utf8, "ab中中中中中中中中中"},
        {"FullFieldGbkLeadByteCutDropped", "a" + bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB8}), true, EightBit::Gb18030,
         "a中文"},
        {"FullFieldLatin1LastLetterKept", std::string(29, 'a') + bytes({0xE4}), true, EightBit::Latin1,
         std::string(29, 'a') + "ä"},
        {"UnterminatedGbkLeadIsLatin1", "a" + bytes({0xD6, 0xD0, 0xB8}), false, EightBit::Latin1, "aÖÐ¸"},
    };
}

// A value-parameterized fixture, so each EightBitCase becomes one test named after its case.
class EightBitText : public testing::TestWithParam<EightBitCase> {};

TEST_P(EightBitText, ReadingAndText) {
    const EightBitCase& c = GetParam();
    // Both calls get the same bytes and cut flag, so the chosen reading and the decoded text are
    // checked together for each case.
    EXPECT_EQ(tagtext::readingOf(c.bytes, c.cut), c.reading);
    EXPECT_EQ(tagtext::fromEightBit(c.bytes, c.cut), c.text);
}

// The generator uses the case name as the test name, so names must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, EightBitText, testing::ValuesIn(eightBitCases()),
                         [](const testing::TestParamInfo<EightBitCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- UTF-16 without a mark

struct ByteOrderCase {
    const char* name;
    std::u16string text;
    // This is the order the text is written in and also the order looksBigEndian must guess.
    bool bigEndian;
};

void PrintTo(const ByteOrderCase& c, std::ostream* os) { *os << c.name; }

class Utf16WithoutMark : public testing::TestWithParam<ByteOrderCase> {};

TEST_P(Utf16WithoutMark, OrderGuessed) {
    const ByteOrderCase& c = GetParam();
    // The bytes carry no byte order mark, so looksBigEndian has only the code units themselves to
    // judge by.
    const std::string raw = utf16(c.text, c.bigEndian, false);
    EXPECT_EQ(tagtext::looksBigEndian(raw), c.bigEndian);
}

// Each script appears written in both orders, so a guess that always says one order fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16WithoutMark,
    testing::Values(ByteOrderCase{"LatinLittle", u"Hello", false}, ByteOrderCase{"LatinBig", u"Hello", true},
                    // Read the other way round, 千本桜 gives rare Extension A and Latin Extended-C characters.
                    ByteOrderCase{"CjkLittle", u"千本桜", false}, ByteOrderCase{"CjkBig", u"千本桜", true},
                    ByteOrderCase{"CyrillicLittle", u"Кино", false}, ByteOrderCase{"HangulBig", u"아이유", true},
                    // U+4E4E reads the same either way: big-endian, the standard's order.
                    ByteOrderCase{"EvenIsBig", u"乎", true}),
    [](const testing::TestParamInfo<ByteOrderCase>& info) { return std::string(info.param.name); });

TEST(Utf16Text, LoneZeroLastByteEndsTheText) {
    // The second argument is the byte order. After the whole code units ("Hi", 4 bytes), an odd
    // fifth byte that is zero is dropped.
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi", false, false) + '\0', false), "Hi");
    // A nonzero odd last byte is not dropped but becomes U+FFFD.
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi", false, false) + 'x', false), "Hi\uFFFD");
    // A cut text loses its cut character, a surrogate pair's first half included.
    EXPECT_EQ(tagtext::fromUtf16(utf16(u"Hi𝄞", true, false).substr(0, 6), true, true), "Hi");
}

// ---------------------------------------------------------------- caps

TEST(TextCap, EveryDecodedTextStopsAt64KiBOnACharacterBoundary) {
    const std::size_t cap = tagtext::kTextCap;
    // At 3 × cap ASCII bytes, with one output byte per input byte, both decoders must stop at
    // exactly cap.
    const std::string ascii(3 * cap, 'A');
    EXPECT_EQ(tagtext::fromEightBit(ascii), std::string(cap, 'A'));
    EXPECT_EQ(tagtext::fromUtf8(ascii), std::string(cap, 'A'));

    // Two output bytes per Latin-1 letter (ÿ: no GBK lead byte), three per GBK character: whole characters only.
    const std::string latin1 = tagtext::fromEightBit(std::string(cap, '\xFF'));
    // The cap 0xFF bytes would give 2 × cap output bytes; cut on two-byte letters, the result
    // fills the even 64 KiB cap exactly.
    EXPECT_EQ(latin1.size(), cap);
    EXPECT_TRUE(tagtext::isValidUtf8(latin1));
    std::string gbk;
    while (gbk.size() < 2 * cap) gbk += bytes({0xD6, 0xD0});
    const std::string chinese = tagtext::fromEightBit(gbk);
    // Only whole characters fit: with cap = 65536, 65536 % 3 = 1, so 21845 characters make 65535
    // bytes.
    EXPECT_EQ(chinese.size(), cap - cap % 3);
    EXPECT_TRUE(chinese.starts_with("中中"));
    EXPECT_TRUE(tagtext::isValidUtf8(chinese));

    std::u16string wide(cap, u'中');
    // The cap code units of 中, written big-endian, would give 3 × cap UTF-8 bytes, and the result
    // is cut to whole characters the same way.
    const std::string fromWide = tagtext::fromUtf16(utf16(wide, true, false), true);
    EXPECT_EQ(fromWide.size(), cap - cap % 3);
    EXPECT_TRUE(tagtext::isValidUtf8(fromWide));
}

}  // namespace
}  // namespace quorvel
