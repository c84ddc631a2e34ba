/*
 * Tests the ID3v1 and ID3v2 tag readers by writing byte-exact files, built with the TagBuilder
 * helpers, into a fresh temporary folder and comparing the comma-joined summary each reader
 * returns. Where commas in values make the summary ambiguous, single fields are compared instead.
 * Each parameterised suite takes a table of rows whose names become test names, and an empty
 * expected summary means the reader must report no tag. The legacy code page test runs the path,
 * byte-string and SummarizeTags entry points on the same bytes and expects one answer. The
 * bounded-work suite builds sparse files from pieces and holes and checks a ReadOnlyFile's
 * counters, so reading stays under a ceiling of calls and bytes whatever sizes a tag declares. The
 * last suites cover paths that are no readable file and which tag SummarizeTags prefers.
 */
#include "ByteSource.h"
#include "FileReaders.h"
#include "OrdinaryUser.h"
#include "TagBuilder.h"
#include "TagReaders.h"
#include "TagText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace quorvel::test;

// Declared in this unnamed namespace, it hides quorvel::test's TempDir for every unqualified use
// below. It aborts the whole test program when mkdtemp fails rather than recording a failure, and
// it hands out paths and written files by name.
class TempDir {
public:
    TempDir() {
        // Since C++17 data() gives writable characters, so mkdtemp fills in the XXXXXX in place
        // and pattern then holds the created folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-mp3-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor; whatever
    // cannot be removed stays behind.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Appending an empty name adds only a separator, so path("") is the folder itself with a
    // trailing slash, which the tests below use where the folder is the target.
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    // The temporary stream is destroyed, and so flushed and closed, at the end of the statement,
    // before the path is handed back; operator<< writes every byte of content, zeros included,
    // over any earlier file of that name.
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

private:
    std::filesystem::path path_;
};

// One whole file to read and the summary its reader must give; name doubles as the test name
// through caseName, so each is a single word of letters and digits.
struct FileCase {
    const char* name;
    std::string content;
    // Empty means the reader must find no tag at all; the parameterised tests then expect
    // Kind::NoTag instead of the format's own kind.
    std::string summary;
};

// Lets gtest print a failing parameter as its name instead of its raw, often binary, content.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const testing::TestParamInfo<FileCase>& info) { return info.param.name; }

// ---------------------------------------------------------------- ID3v1

const std::string kGbTitle = bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB8, 0xE8, 0xC3, 0xFB});  // 中文歌名 in GB18030
// Two bytes per character: fourteen of them after one ASCII byte fill 29 of a field's 30 bytes.
const std::string kGbZhong = bytes({0xD6, 0xD0});                                       // 中
// 30 bytes: ASCII and 喔 (E0 B8), whose bytes would also begin a three-byte UTF-8 character.
const std::string kFullFieldGb = "Let It Go (Taipei Live) 2019" + bytes({0xE0, 0xB8});
const std::string kZhouJieLun = bytes({0xD6, 0xDC, 0xBD, 0xDC, 0xC2, 0xD7});  // 周杰伦 in GB18030
const std::string kQBanLove = "Q" + bytes({0xB0, 0xE6}) + "Love";              // Q版Love in GB18030

std::vector<FileCase> id3v1Cases() {
    std::string gbCut = "a";
    for (int i = 0; i < 14; ++i) gbCut += kGbZhong;
    gbCut += kGbZhong[0];  // 30 bytes, the last one a lead byte without its partner
    // Likewise in UTF-8: two ASCII bytes and nine three-byte characters are 29 bytes, and "中"[0]
    // adds only the first byte of a tenth, so the field ends inside it.
    std::string utf8Cut = "ab";
    for (int i = 0; i < 9; ++i) utf8Cut += "中";
    utf8Cut += "中"[0];
    // Thirty bytes with no zero among them: a comment this long leaves no zero marker, so the
    // track reads empty.
    const std::string digits30 = "123456789012345678901234567890";
    // A whole 128-byte block with no audio in front: one case uses it as is, the late-marker case
    // shifts it one byte so TAG no longer starts 128 bytes from the end, and the short-file case
    // keeps only its first 100 bytes.
    const std::string tag = id3v1("Song", "Singer", "Album", "1999", "Nice", 17);

    // An ID3v1 summary is v1 followed by title, artist, album, year, comment, track and genre,
    // joined by commas with none escaped. The track is empty when the comment's 29th byte is not
    // zero, and otherwise is its 30th byte in decimal: id3v1 zero-pads a four-letter comment, so
    // "Nice" with no track still gives track 0, as FileOfExactly128Bytes expects.
    return {
        {"TrackAndGenreAfterZeroMarker", audio() + id3v1("Song", "Singer", "", "1999", commentWithTrack("Nice", 7), 17),
         "v1,Song,Singer,,1999,Nice,7,17"},
        {"LowerCaseMarker", audio() + id3v1("Song", "Singer", "", "1999", "", 17, "tag"), ""},
        {"MarkerOneByteLate", audio() + " " + tag.substr(0, 127), ""},
        {"CommentWithoutZeroIsThirtyBytesAndNoTrack", audio() + id3v1("T", "A", "Al", "2000", digits30, 12),
         "v1,T,A,Al,2000," + digits30 + ",,12"},
        {"ZeroMarkerAndZeroTrackGiveTrack0", audio() + id3v1("T", "A", "Al", "2000", "Nice", 0),
         "v1,T,A,Al,2000,Nice,0,0"},
        {"FullThirtyByteFields", audio() + id3v1(digits30, digits30, digits30, "2000", "", 1),
         "v1," + digits30 + "," + digits30 + "," + digits30 + ",2000,,0,1"},
        {"SpacePaddingKept", audio() + id3v1(padded("Song", 30, ' '), "Singer  ", "", " 99 ", "", 0),
         "v1," + padded("Song", 30, ' ') + ",Singer  ,, 99 ,,0,0"},
        {"CommasCopied", audio() + id3v1("Hello, World", "A,B", ",", "2000", "x,y", 2),
         "v1,Hello, World,A,B,,,2000,x,y,0,2"},
        {"Genre255", audio() + id3v1("T", "A", "", "", commentWithTrack("", 255), 255), "v1,T,A,,,,255,255"},
        {"Gb18030Field", audio() + id3v1(kGbTitle, "Singer", "", "", "", 0), "v1,中文歌名,Singer,,,,0,0"},
        {"Utf8FieldKept", audio() + id3v1("Café 中文", "Singer", "", "", "", 0), "v1,Café 中文,Singer,,,,0,0"},
        {"Utf8CharacterCutByFieldEndDropped", audio() + id3v1(utf8Cut, "S", "", "", "", 0),
         "v1,ab中中中中中中中中中,S,,,,0,0"},
        {"Gb18030CharacterCutByFieldEndDropped", audio() + id3v1(gbCut, "S", "", "", "", 0),
         "v1,a中中中中中中中中中中中中中中,S,,,,0,0"},
        {"Windows1252ByteInLatin1Field", audio() + id3v1("A\x80" "B", "S", "", "", "", 0), "v1,A€B,S,,,,0,0"},
        {"Latin1FieldsNotReadAsGb18030",
         audio() + id3v1("Fran\xE7oise", "M\xF6tley Cr\xFC" "e", "Bj\xF6rk", "", "D\xE9j\xE0 vu", 0),
         "v1,Françoise,Mötley Crüe,Björk,,Déjà vu,0,0"},
        {"Gb18030CharacterEndingFullFieldKept", audio() + id3v1(kFullFieldGb, "S", "", "", "", 0),
         "v1,Let It Go (Taipei Live) 2019喔,S,,,,0,0"},
        {"WesternFieldsWithAccentsInsideWordsStayLatin1",
         audio() + id3v1("Can\xE7\xE3o do Mar", "Gr\xF6\xDF" "e", "S\xFC\xDF" "er", "", "Cora\xE7\xF5" "es", 0),
         "v1,Canção do Mar,Größe,Süßer,,Corações,0,0"},
        // Two Chinese characters in a row in the artist say how the title's one is meant.
        {"ShortRunInTitleChineseWhenArtistIsChinese", audio() + id3v1(kQBanLove, kZhouJieLun, "", "", "", 0),
         "v1,Q版Love,周杰伦,,,,0,0"},
        {"ShortRunInTitleLatin1WhenNoFieldIsChinese", audio() + id3v1(kQBanLove, "Jay", "", "", "", 0),
         "v1,Q°æLove,Jay,,,,0,0"},
        {"FileOfExactly128Bytes", tag, "v1,Song,Singer,Album,1999,Nice,0,17"},
        {"FileShorterThanBlockHasNoTag", tag.substr(0, 100), ""},
        {"EmptyFile", "", ""},
    };
}

// Each parameter runs with its own fixture, and so in its own fresh folder.
class Id3v1Reader : public testing::TestWithParam<FileCase> {
protected:
    TempDir dir_;
};

TEST_P(Id3v1Reader, Summary) {
    // Reads through the path-taking reader without naming a legacy code page.
    const TagInfo tag = ReadId3v1Tag(dir_.write("song.mp3", GetParam().content));
    EXPECT_EQ(tag.summary, GetParam().summary);
    // The kind follows from the expected summary alone, so every case that must find a tag has a
    // non-empty summary.
    EXPECT_EQ(tag.kind, GetParam().summary.empty() ? TagInfo::Kind::NoTag : TagInfo::Kind::Id3v1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3v1Reader, testing::ValuesIn(id3v1Cases()), caseName);

// Commas in values make the summary impossible to split, so the fields themselves are checked: the
// title keeps its comma, the track comes from commentWithTrack and the genre byte reads as decimal
// text.
TEST(Id3v1Fields, CommaStaysInsideItsField) {
    TempDir dir;
    const TagInfo tag =
        ReadId3v1Tag(dir.write("a.mp3", audio() + id3v1("Hello, World", "Band", "", "", commentWithTrack("", 3), 9)));
    EXPECT_EQ(tag.title, "Hello, World");
    EXPECT_EQ(tag.artist, "Band");
    EXPECT_EQ(tag.track, "3");
    EXPECT_EQ(tag.genre, "9");
}

// ---------------------------------------------------------------- ID3v2

const std::string kEmptyV2 = "v2,,,,,,,,,,";

// Compresses data into a buffer of compressBound bytes, then trims it to the length compress
// reports; the frames flagged as compressed use it.
std::string zlib(const std::string& data) {
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(length);
    return out;
}

// All ten summary fields as v2.2 three-letter frames, in summary order; the track 3/9 and the
// genre (17) come back as stored, as Id3v2Fields checks.
std::string allTenV22() {
    return frame(2, "TT2", text("Title")) + frame(2, "TP1", text("Artist")) + frame(2, "TAL", text("Album")) +
           frame(2, "TRK", text("3/9")) + frame(2, "TYE", text("1998")) +
           frame(2, "COM", comment("eng", "", "Comment")) + frame(2, "TCO", text("(17)")) +
           frame(2, "TEN", text("Enc")) + frame(2, "TCR", text("2001 Me")) +
           frame(2, "WXX", userUrl("", "http://example.org/"));
}

// The same kinds of value as four-letter v2.3 frames in reverse order, so a summary in the usual
// order shows that fields are placed by frame id, not by position; the WXXX description and the
// plain Rock genre differ from the v2.2 set.
std::string allTenV23Reversed() {
    return frame(3, "WXXX", userUrl("home", "http://example.org/")) + frame(3, "TCOP", text("2001 Me")) +
           frame(3, "TENC", text("Enc")) + frame(3, "TCON", text("Rock")) +
           frame(3, "COMM", comment("eng", "", "Comment")) + frame(3, "TYER", text("1998")) +
           frame(3, "TRCK", text("3")) + frame(3, "TALB", text("Album")) + frame(3, "TPE1", text("Artist")) +
           frame(3, "TIT2", text("Title"));
}

std::vector<FileCase> id3v2Cases() {
    // With its encoding byte the title frame's body is 201 bytes: sync-safe that is 00 00 01 49,
    // which read as a plain size would be 329.
    std::string longUtf8Title;
    for (int i = 0; i < 33; ++i) longUtf8Title += "標題";
    longUtf8Title += "ab";  // 200 bytes: its frame size only reads right sync-safe
    std::string title300;
    while (title300.size() < 300) title300 += "0123456789";
    // An APIC body: encoding 0, the MIME type and its zero, a picture-type byte, the description
    // cover and its zero, then 100 KiB of filler that the title frame must be found behind.
    const std::string picture = text("image/jpeg") + '\0' + '\x03' + "cover" + '\0' + audio(100 * 1024);
    // A v2.3 extended header of 10 bytes: its size 6 counts the two flag bytes and the four-byte
    // padding size that follow it.
    const std::string extendedV23 = bigEndian(6, 4) + bytes({0, 0}) + bigEndian(0, 4);
    // A UTF-16 title with its little-endian mark, whose 0xFF byte gives unsynchronisation a byte
    // to pad and the reader one to restore.
    const std::string utf16Title = text(utf16(u"Ÿes", false, true), 1);
    // Shared by the footer case, whose footer repeats the header's size and so needs these frames'
    // length.
    const std::string v24Frames = frame(4, "TPE1", text("Band")) + frame(4, "TIT2", text("Last"));

    // Beyond the fields, the cases fix how the walk runs: frames are stepped over by their sizes,
    // so an id inside text is never taken; bytes past the declared tag size are not read; the
    // first frame of a kind wins; a text ends at its first zero; and a cut header, an unknown
    // major version or a size byte over 0x7F yields kEmptyV2.
    return {
        {"V22ThreeLetterFrames", id3v2(2, allTenV22()) + audio(),
         "v2,Title,Artist,Album,3/9,1998,Comment,(17),Enc,2001 Me,http://example.org/"},
        {"V23FramesTakenInSummaryOrder", id3v2(3, allTenV23Reversed()) + audio(),
         "v2,Title,Artist,Album,3,1998,Comment,Rock,Enc,2001 Me,http://example.org/"},
        {"V23Latin1FourLetterValues", id3v2(3, frame(3, "TIT2", text("Song")) + frame(3, "TPE1", text("Band"))) + audio(),
         "v2,Song,Band,,,,,,,,"},
        {"Utf16EitherMarkAndBigEndian",
         id3v2(3, frame(3, "TIT2", text(utf16(u"Héllo", false, true), 1)) +
                      frame(3, "TPE1", text(utf16(u"Wörld 𝄞", true, true), 1)) +
                      frame(3, "TALB", text(utf16(u"Plain", true, false), 2))),
         "v2,Héllo,Wörld 𝄞,Plain,,,,,,,"},
        {"V24Utf8WithSyncSafeSizesAndPadding",
         id3v2(4, frame(4, "TIT2", text(longUtf8Title, 3)) + frame(4, "TPE1", text("Künstler", 3)) + std::string(64, '\0')) +
             audio(),
         "v2," + longUtf8Title + ",Künstler,,,,,,,,"},
        {"TitleOf300BytesKeptWhole", id3v2(3, frame(3, "TIT2", text(title300)) + frame(3, "TPE1", text("Band"))),
         "v2," + title300 + ",Band,,,,,,,,"},
        {"IdentifierInsideEarlierTextNotTaken",
         id3v2(3, frame(3, "TALB", text("xxTIT2" + bytes({0, 0, 0, 5, 0, 0, 0}) + "Fake")) +
                      frame(3, "TIT2", text("Real"))),
         "v2,Real,,xxTIT2,,,,,,,"},
        {"FrameAfterLargePictureFound",
         id3v2(3, frame(3, "APIC", picture) + frame(3, "TIT2", text("After")) + frame(3, "TPE1", text("Band"))) + audio(),
         "v2,After,Band,,,,,,,,"},
        {"DeclaredSizeHidesLaterFrame",
         id3v2(3, frame(3, "TIT2", text("Seen"))) + frame(3, "TPE1", text("Hidden")) + audio(), "v2,Seen,,,,,,,,,"},
        {"LowerCaseMarker", "id3" + id3v2(3, frame(3, "TIT2", text("Song"))).substr(3), ""},
        {"CommaCopied", id3v2(3, frame(3, "TIT2", text("Hello, World"))), "v2,Hello, World,,,,,,,,,"},
        {"CommentTextAndUrlNotTheirDescriptions",
         id3v2(3, frame(3, "COMM", comment("eng", "desc", "Real comment")) +
                      frame(3, "WXXX", userUrl("home page", "http://x.org/"))),
         "v2,,,,,,Real comment,,,,http://x.org/"},
        {"Utf16CommentDescriptionAndTextEachWithMark",
         id3v2(3, frame(3, "COMM", comment("eng", utf16(u"d", false, true), utf16(u"Text", false, true), 1))),
         "v2,,,,,,Text,,,,"},
        {"YearAndGenreAsStored",
         id3v2(3, frame(3, "TYER", text("2003")) + frame(3, "TDAT", text("1505")) + frame(3, "TCON", text("(13)Pop"))),
         "v2,,,,,2003,,(13)Pop,,,"},
        {"Latin1SlotGb18030OrUtf8", id3v2(3, frame(3, "TIT2", text(kGbTitle)) + frame(3, "TPE1", text("Café"))),
         "v2,中文歌名,Café,,,,,,,,"},
        {"V23ExtendedHeaderAndUnsynchronisation",
         id3v2(3,
               unsynchronised(extendedV23 + frame(3, "TIT2", text(utf16(u"Ünsync ÿ", false, true), 1)) +
                              frame(3, "TPE1", text("Band"))),
               0xC0) +
             audio(),
         "v2,Ünsync ÿ,Band,,,,,,,,"},
        {"V24FooterWithoutPadding",
         id3v2(4, v24Frames, 0x10) + "3DI" + bytes({4, 0, 0x10}) + syncSafe(v24Frames.size()) + audio(),
         "v2,Last,Band,,,,,,,,"},
        {"V24ExtendedHeader",
         id3v2(4, syncSafe(6) + bytes({1, 0}) + frame(4, "TIT2", text("Title")) + frame(4, "TPE1", text("Band")), 0x40),
         "v2,Title,Band,,,,,,,,"},
        {"V24TagWideUnsynchronisation", id3v2(4, frame(4, "TIT2", unsynchronised(utf16Title)), 0x80),
         "v2,Ÿes,,,,,,,,,"},
        {"V24FrameUnsynchronisedWithDataLength",
         id3v2(4, frame(4, "TIT2", syncSafe(utf16Title.size()) + unsynchronised(utf16Title), 0x0003)),
         "v2,Ÿes,,,,,,,,,"},
        {"V23CompressedFrame",
         id3v2(3, frame(3, "TIT2", bigEndian(static_cast<std::uint32_t>(text("Packed").size()), 4) + zlib(text("Packed")),
                        0x0080)),
         "v2,Packed,,,,,,,,,"},
        {"V23TagHoldingV22FrameIds",
         id3v2(3, frame(3, std::string("TT2\0", 4), text("Title")) + frame(3, std::string("TP1\0", 4), text("Artist"))),
         "v2,Title,Artist,,,,,,,,"},
        {"FrameRunningPastTagEndEndsTheWalk",
         id3v2(3, frame(3, "TIT2", text("Kept")) + frame(3, "TPE1", text("Cut")).substr(0, 12)) + audio(),
         "v2,Kept,,,,,,,,,"},
        {"FirstValueOfSeveral", id3v2(4, frame(4, "TPE1", text(std::string("One\0Two", 7), 3))), "v2,,One,,,,,,,,"},
        {"FirstFrameOfAKind", id3v2(3, frame(3, "TIT2", text("First")) + frame(3, "TIT2", text("Second"))),
         "v2,First,,,,,,,,,"},
        {"EncryptedFrameSkipped",
         id3v2(3, frame(3, "TIT2", "\x01Secret", 0x0040) + frame(3, "TIT2", text("Plain"))), "v2,Plain,,,,,,,,,"},
        {"UnknownTextEncodingReadsEmpty", id3v2(3, frame(3, "TIT2", text("X", 7)) + frame(3, "TPE1", text("Band"))),
         "v2,,Band,,,,,,,,"},
        {"EmptyTag", id3v2(3, "") + audio(), kEmptyV2},
        {"HeaderCutShort", "ID3\x03", kEmptyV2},
        {"UnknownMajorVersion", id3v2(5, frame(4, "TIT2", text("X"))), kEmptyV2},
        {"SizeByteWithTopBitSet", "ID3" + bytes({3, 0, 0, 0, 0, 0, 0x8F}) + frame(3, "TIT2", text("X")), kEmptyV2},
        {"NoTagAtAll", audio(), ""},
    };
}

// Faults seen in files from real taggers, one fixture each.
std::vector<FileCase> realWorldCases() {
    // title200 and title300 sit in v2.4 tags with plain v2.3 sizes: 201 is 00 00 00 C9, whose top
    // bit a sync-safe size cannot have, while 301 is 00 00 01 2D, valid either way but 173 when
    // read sync-safe, so the whole title comes back only when it is taken as plain.
    const std::string title200(200, 't'), title300(300, 'u');
    // Seven bytes with the encoding byte; the v2.4 case writes this length sync-safe ahead of the
    // zlib data.
    const std::string packed = text("Packed");
    // An empty frame, or one with a non-standard id, is stepped over without ending the walk, yet
    // bytes that form no frame end it. A year comes from TYER when present, otherwise from the
    // first non-empty TDRC's leading four characters. Encoding 1 without a mark reads right in
    // either byte order, and encoding 2 is big-endian unless a little-endian mark says otherwise.
    return {
        {"EmptyFrameBeforeTitle",
         id3v2(3, frame(3, "TXXX", "") + frame(3, "TIT2", text("Title")) + frame(3, "TPE1", text("Band"))) + audio(),
         "v2,Title,Band,,,,,,,,"},
        {"EmptyTitleFrameSteppedOver",
         id3v2(4, frame(4, "TIT2", "") + frame(4, "TIT2", text("Title")) + std::string(100, '\0')),
         "v2,Title,,,,,,,,,"},
        {"TwoOddFramesInARowBeforeTitle",
         id3v2(3, frame(3, "TCOP", "") + frame(3, "Xx-1", text("own")) + frame(3, "TIT2", text("Title"))),
         "v2,Title,,,,,,,,,"},
        {"NonStandardIdentifierBeforeTitle",
         id3v2(3, frame(3, "tit2", text("lower")) + frame(3, "TIT2", text("Title")) + frame(3, "TPE1", text("Band"))),
         "v2,Title,Band,,,,,,,,"},
        {"OddFrameFollowedByNoFrameEndsWalk",
         id3v2(3, frame(3, "Xx-1", text("own")) + "garbage!!!" + frame(3, "TIT2", text("Title"))), kEmptyV2},
        {"Latin1TextNotGb18030",
         id3v2(3, frame(3, "TIT2", text("D\xE9j\xE0 vu")) + frame(3, "TPE1", text("Fran\xE7oise")) +
                      frame(3, "TALB", text("M\xF6tley Cr\xFC" "e"))),
         "v2,Déjà vu,Françoise,Mötley Crüe,,,,,,,"},
        {"V24YearFromRecordingTime", id3v2(4, frame(4, "TDRC", text("2004-05-06T10:20")) + frame(4, "TIT2", text("T"))),
         "v2,T,,,,2004,,,,,"},
        {"V23RecordingTimeWhenNoYearFrame", id3v2(3, frame(3, "TDRC", text("2010"))), "v2,,,,,2010,,,,,"},
        {"YearFrameWinsOverRecordingTime",
         id3v2(4, frame(4, "TDRC", text("2004")) + frame(4, "TDRC", text("2005")) + frame(4, "TYER", text("1999"))),
         "v2,,,,,1999,,,,,"},
        {"Utf16WithoutMarkLittleEndian", id3v2(3, frame(3, "TIT2", text(utf16(u"Hello", false, false), 1))),
         "v2,Hello,,,,,,,,,"},
        {"Utf16WithoutMarkChineseEitherOrder",
         id3v2(3, frame(3, "TIT2", text(utf16(u"千本桜", false, false), 1)) +
                      frame(3, "TPE1", text(utf16(u"初音ミク", true, false), 1)) +
                      frame(3, "TALB", text(utf16(u"Album", true, false), 1))),
         "v2,千本桜,初音ミク,Album,,,,,,,"},
        // Encoding 2 is big-endian, whatever its characters would look like the other way round.
        {"Utf16BigEndianOfTheStandard",
         id3v2(4, frame(4, "TIT2", text(utf16(u"一路向北", true, false), 2)) +
                      frame(4, "TPE1", text(utf16(u"가시나", true, false), 2)) +
                      frame(4, "TALB", text(utf16(u"最长的电影", true, false), 2)) +
                      frame(4, "TCON", text(utf16(u"言", true, false), 2))),
         "v2,一路向北,가시나,最长的电影,,,,言,,,"},
        {"Utf16BigEndianMarkDroppedAndLittleEndianMarkHonoured",
         id3v2(4, frame(4, "TIT2", text(utf16(u"开始", true, true), 2)) +
                      frame(4, "TPE1", text(utf16(u"Band", false, true), 2))),
         "v2,开始,Band,,,,,,,,"},
        {"Utf16BigEndianWithoutMarkInEncoding1",
         id3v2(3, frame(3, "TIT2", text(utf16(u"一路向北", true, false), 1)) +
                      frame(3, "TPE1", text(utf16(u"最长的电影", true, false), 1))),
         "v2,一路向北,最长的电影,,,,,,,,"},
        // A frame that gives no text does not hide a later one of its kind.
        {"EmptyFramesThenRealOnes",
         id3v2(3, frame(3, "TIT2", text("")) + frame(3, "TPE1", text(utf16(u"", false, true), 1)) +
                      frame(3, "COMM", comment("eng", "", "")) + frame(3, "TYER", text("", 3)) +
                      frame(3, "TIT2", text("Title")) + frame(3, "TPE1", text("Band")) +
                      frame(3, "COMM", comment("eng", "", "Comment")) + frame(3, "TYER", text("1999"))),
         "v2,Title,Band,,,1999,Comment,,,,"},
        {"EmptyRecordingTimeThenYear",
         id3v2(4, frame(4, "TDRC", text("")) + frame(4, "TDRC", text("2004-05-06"))), "v2,,,,,2004,,,,,"},
        {"WesternTextsStayLatin1",
         id3v2(3, frame(3, "TIT2", text("Can\xE7\xE3o do Mar")) + frame(3, "TPE1", text("A\xC7\xC3O")) +
                      frame(3, "TALB", text("S\xFC\xDF" "er die Glocken nie klingen"))),
         "v2,Canção do Mar,AÇÃO,Süßer die Glocken nie klingen,,,,,,,"},
        // Chinese in any 8-bit text of the tag, before or after, decides a short run elsewhere;
        // the text itself counts too.
        {"ShortRunChineseWhenALaterTextIsChinese",
         id3v2(3, frame(3, "TIT2", text(kQBanLove)) + frame(3, "TPE1", text(kZhouJieLun))), "v2,Q版Love,周杰伦,,,,,,,,"},
        {"ShortRunChineseWhenItsOwnTextIsChinese", id3v2(3, frame(3, "TIT2", text(kZhouJieLun + kQBanLove))),
         "v2,周杰伦Q版Love,,,,,,,,,"},
        {"ShortRunLatin1WhenOnlyAUtf16TextIsChinese",
         id3v2(3, frame(3, "TIT2", text(kQBanLove)) + frame(3, "TPE1", text(utf16(u"周杰伦", false, true), 1))),
         "v2,Q°æLove,周杰伦,,,,,,,,"},
        {"V24PlainSizeWithTopBitSet",
         id3v2(4, frame(3, "TIT2", text(title200)) + frame(4, "TPE1", text("Band"))), "v2," + title200 + ",Band,,,,,,,,"},
        {"V24PlainSizesAsITunesWrites",
         id3v2(4, frame(3, "TIT2", text(title300)) + frame(3, "TPE1", text("Band")) + std::string(50, '\0')),
         "v2," + title300 + ",Band,,,,,,,,"},
        {"V23GroupedFrame", id3v2(3, frame(3, "TIT2", "\x07" + text("Grouped"), 0x0020)), "v2,Grouped,,,,,,,,,"},
        {"V24CompressedFrameWithDataLength",
         id3v2(4, frame(4, "TIT2", syncSafe(static_cast<std::uint32_t>(packed.size())) + zlib(packed), 0x0009)),
         "v2,Packed,,,,,,,,,"},
        {"CompressedFrameNotZlibUnreadable",
         id3v2(3, frame(3, "TIT2", bigEndian(5, 4) + "plain", 0x0080) + frame(3, "TIT2", text("Next"))),
         "v2,Next,,,,,,,,,"},
    };
}

// Same fixture pattern as Id3v1Reader, for the ID3v2 reader and both of its case tables.
class Id3v2Reader : public testing::TestWithParam<FileCase> {
protected:
    TempDir dir_;
};

TEST_P(Id3v2Reader, Summary) {
    const TagInfo tag = ReadId3v2Tag(dir_.write("song.mp3", GetParam().content));
    EXPECT_EQ(tag.summary, GetParam().summary);
    EXPECT_EQ(tag.kind, GetParam().summary.empty() ? TagInfo::Kind::NoTag : TagInfo::Kind::Id3v2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3v2Reader, testing::ValuesIn(id3v2Cases()), caseName);
// The two prefixes keep the tables' test names apart.
INSTANTIATE_TEST_SUITE_P(RealWorld, Id3v2Reader, testing::ValuesIn(realWorldCases()), caseName);

// Each of the ten summary fields lands in its own member; v2.2 values are copied as stored, so the
// track stays 3/9 and the genre (17).
TEST(Id3v2Fields, EachValueInItsOwnField) {
    TempDir dir;
    const TagInfo tag = ReadId3v2Tag(dir.write("a.mp3", id3v2(2, allTenV22())));
    EXPECT_EQ(tag.title, "Title");
    EXPECT_EQ(tag.artist, "Artist");
    EXPECT_EQ(tag.album, "Album");
    EXPECT_EQ(tag.track, "3/9");
    EXPECT_EQ(tag.year, "1998");
    EXPECT_EQ(tag.comment, "Comment");
    EXPECT_EQ(tag.genre, "(17)");
    EXPECT_EQ(tag.encodedBy, "Enc");
    EXPECT_EQ(tag.copyright, "2001 Me");
    EXPECT_EQ(tag.userUrl, "http://example.org/");
}

// ---------------------------------------------------------------- legacy code pages

// 8-bit texts in the chosen legacy code page; UTF-16 and UTF-8 texts whatever it is.
TEST(LegacyCodePages, EachReaderReadsEightBitTextsInTheChosenPage) {
    // One folder for every page: each page writes its own pair of files, named after it.
    TempDir dir;
    for (const LegacyText& t : legacyTexts()) {
        SCOPED_TRACE(t.name);
        const std::string v1 = audio() + id3v1(t.title, t.artist, "", "", "", 0);
        // Title and artist as 8-bit frames in the page's bytes; the album as UTF-16 with a mark
        // and the genre as UTF-8 (encoding 3), which must read the same under every page.
        const std::string v2 = id3v2(3, frame(3, "TIT2", text(t.title)) + frame(3, "TPE1", text(t.artist)) +
                                            frame(3, "TALB", text(utf16(u"專輯", false, true), 1)) +
                                            frame(3, "TCON", text("Рок", 3))) +
                               audio();
        const std::string v1Path = dir.write(std::string(t.name) + "-1.mp3", v1);
        const std::string v2Path = dir.write(std::string(t.name) + "-2.mp3", v2);
        // Album, year and comment are empty; the zero-padded comment leaves a zero marker and so
        // track 0, and genre byte 0 reads 0.
        const std::string v1Summary = "v1," + std::string(t.titleText) + "," + t.artistText + ",,,,0,0";
        const std::string v2Summary = "v2," + std::string(t.titleText) + "," + t.artistText + ",專輯,,,,Рок,,,";
        // The path reader, the byte-string parser and SummarizeTags each take the page and must
        // agree on the same bytes.
        EXPECT_EQ(ReadId3v1Tag(v1Path, t.page).summary, v1Summary);
        EXPECT_EQ(ParseId3v1Tag(v1, t.page).summary, v1Summary);
        EXPECT_EQ(SummarizeTags(v1Path, t.page).summary, v1Summary);
        EXPECT_EQ(ReadId3v2Tag(v2Path, t.page).summary, v2Summary);
        EXPECT_EQ(ParseId3v2Tag(v2, t.page).summary, v2Summary);
        EXPECT_EQ(SummarizeTags(v2Path, t.page).summary, v2Summary);
    }
    // Left at its default, the legacy code page is GB18030, which takes Big5 bytes for other
    // characters: the reason the user can choose.
    const std::string big5 = dir.write("big5.mp3", audio() + id3v1(legacyTexts()[0].title, "", "", "", "", 0));
    // legacyTexts()[0] is the Big5 entry; only its title is written, and it is read with no page
    // given.
    EXPECT_EQ(SummarizeTags(big5).title, "\uE09Eㄓ");
}

// ---------------------------------------------------------------- bounded work

// A file made of pieces at given offsets, the rest a hole, so that a tag can declare and hold
// hundreds of megabytes without the test writing them.
struct Piece {
    // Where the piece's bytes start; gaps between pieces are never written.
    std::uint64_t offset;
    std::string bytes;
};

struct BoundedFile {
    std::vector<Piece> pieces;
    // The file's final length: ftruncate extends it past the last piece, and the extension reads
    // as zeros.
    std::uint64_t size;
};

struct BoundedCase {
    const char* name;
    BoundedFile (*make)();  // run by the test alone: some take a moment to build
    std::optional<std::string> title;  // none: not looked at, only the work is
    // Ceiling on the read calls the ReadOnlyFile counts.
    unsigned mostReads;
    // Ceiling on the bytes those calls return.
    std::uint64_t mostBytes;
};

void PrintTo(const BoundedCase& c, std::ostream* os) { *os << c.name; }

// 1 << 20 is computed in int and widened; it fits, and so does 100 MiB, 104857600, in kPicture's
// 32 bits.
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint32_t kPicture = 100 * kMiB;

// A frame header declaring a body of size bytes, which the caller places or leaves a hole.
std::string frameHeader(int version, std::string_view id, std::uint32_t size) {
    // Ten bytes: the id, the size, plain for version 3 and sync-safe otherwise, and two zero flag
    // bytes; nothing of the body.
    return std::string(id) + (version == 3 ? bigEndian(size, 4) : syncSafe(size)) + bytes({0, 0});
}

// zlib of a text frame body: encoding 0 and length times c.
std::string deflatedText(char c, std::size_t length) {
    // Deflates a body of one encoding byte and length copies of c in 1 MiB chunks, so the full
    // text is never built in memory, only its compressed output.
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string chunk(kMiB, c);
    std::string out;
    char buffer[1 << 16];
    char encoding = '\0';
    stream.next_in = reinterpret_cast<Bytef*>(&encoding);
    stream.avail_in = 1;
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    // The encoding byte goes in first with no flush; whatever output that gives is kept.
    deflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Worked for 64 MiB: 64 chunks of 1 MiB, the last one fed with Z_FINISH.
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min<std::size_t>(chunk.size(), length - done);
        done += n;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = static_cast<uInt>(n);
        // Deflate is called again while it filled the whole 64 KiB buffer, since a full buffer may
        // mean more output is waiting.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, done == length ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// 31 bytes: a 16-byte TIT2 frame and a 15-byte TPE1 frame, each body an encoding byte and its
// text.
std::string titleAndArtist() { return frame(3, "TIT2", text("Title")) + frame(3, "TPE1", text("Band")); }

// The APIC header declaring 100 MiB and the first 14 bytes of its body; the rest of the body is
// left a hole.
std::string pictureStart() { return frameHeader(3, "APIC", kPicture) + text("image/jpeg") + '\0' + '\x03' + '\0'; }

// The frames behind a 100 MiB hole ending the picture.
constexpr std::uint64_t kAfterPicture = 10 + 10 + kPicture;

// Bytes read: a small first read and, per later read, what it asked for and 4 KiB more.
constexpr std::uint64_t kRead = 4096 + 10;
// What one tag may cost at most, however it is made.
constexpr std::uint64_t kBudget = 16 * kMiB;

// count frames of size bytes each before the title, their bodies left as holes.
BoundedFile largeFramesBeforeTitle(int count, std::uint32_t size) {
    // Frames follow the 10-byte tag header; each APIC gets only its header, its body a hole.
    BoundedFile file{{}, 0};
    std::uint64_t pos = 10;
    for (int i = 0; i < count; ++i) {
        file.pieces.push_back({pos, frameHeader(3, "APIC", size)});
        pos += 10 + size;
    }
    file.pieces.push_back({pos, titleAndArtist()});
    // Worked for 32 frames of 5000: pos ends at 10 + 32 × 5010 = 160330, so the tag declares
    // 160320 + 31 + 100 = 160451 bytes, the last 100 of them zero padding.
    const std::uint64_t tagSize = pos - 10 + titleAndArtist().size() + 100;
    // The header goes first in the list and declares that size over an empty data part.
    file.pieces.insert(file.pieces.begin(), {0, id3v2(3, "", 0, static_cast<long>(tagSize))});
    // The file ends 1000 bytes after the tag: 161461 in the worked case.
    file.size = 10 + tagSize + 1000;
    return file;
}

// Picture bytes in which every fourth is 0xFF, so that unsynchronisation has work to do.
std::string noisyPicture(std::size_t size) {
    // A fixed seed makes the bytes the same on every run; positions 0, 4, 8 and on are 0xFF, so
    // unsynchronisation adds at least one zero byte per four.
    std::string data(size, '\0');
    unsigned state = 7;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245 + 12345;
        data[i] = i % 4 == 0 ? '\xFF' : static_cast<char>(state >> 16);
    }
    return data;
}

// Each case gives its file builder, the title to expect and ceilings on reads and bytes read.
std::vector<BoundedCase> boundedCases() {
    return {
        {"HugePictureBeforeTitle",
         [] {
             // The tag header and picture start sit at offset 0 and the title frames at
             // kAfterPicture, behind the tag header, the frame header and 100 MiB of body. The tag
             // declares the picture frame and 200 bytes more, room for the 31 title bytes.
             return BoundedFile{{{0, id3v2(3, pictureStart(), 0, kPicture + 10 + 200)}, {kAfterPicture, titleAndArtist()}},
                                kAfterPicture + 1000};
         },
         "Title", 2, 2 * kRead},
        {"HugePictureAfterTitle",
         [] {
             const std::string frames = titleAndArtist() + pictureStart();
             // Here the title frames come first, so the title is met before the 100 MiB body.
             return BoundedFile{{{0, id3v2(3, frames, 0, frames.size() + kPicture + 200)}},
                                titleAndArtist().size() + kAfterPicture + 1000};
         },
         "Title", 2, 2 * kRead},
        // Booklet scans before the title: each is seeked past, not read.
        {"ThirtyTwoLargeFramesBeforeTitle", [] { return largeFramesBeforeTitle(32, 5000); }, "Title", 34,
         32 * 5010 + kRead},
        {"SixtyFourPicturesBeforeTitle", [] { return largeFramesBeforeTitle(64, 300 * 1000); }, "Title", 66, 66 * kRead},
        {"HugeDeclaredTagOfPadding",
         [] { return BoundedFile{{{0, id3v2(3, titleAndArtist(), 0, 200 * kMiB)}}, 200 * kMiB + 10}; }, "Title", 1,
         kRead},
        // 64 MiB of "A" inflate from 64 KB: a title bomb.
        {"CompressedTitleBomb",
         [] {
             // Flag 0x0080 marks the v2.3 frame compressed; the four bytes before the zlib data
             // give the inflated length, the 64 MiB of text plus its encoding byte.
             const std::string bomb = frame(3, "TIT2", bigEndian(64 * kMiB + 1, 4) + deflatedText('A', 64 * kMiB), 0x0080);
             // The title frames after the bomb are not the expected title: the first TIT2 wins,
             // cut to tagtext::kTextCap bytes.
             return BoundedFile{{{0, id3v2(3, bomb + titleAndArtist())}}, 10 + bomb.size() + titleAndArtist().size()};
         },
         std::string(tagtext::kTextCap, 'A'), 3, 128 * 1024},
        // Compressed frames that give no title do not stop the search for one; past the
        // inflating budget they are not inflated.
        {"ThousandCompressedEmptyTitlesBeforeTitle",
         [] {
             // Each frame declares an inflated length of one byte, the encoding byte alone; a
             // thousand copies come before the real title.
             const std::string empty = frame(3, "TIT2", bigEndian(1, 4) + deflatedText('x', 0), 0x0080);
             std::string frames;
             for (int i = 0; i < 1000; ++i) frames += empty;
             return BoundedFile{{{0, id3v2(3, frames + titleAndArtist())}}, 10 + frames.size() + 21};
         },
         "Title", 10, 10 + 1000 * 30 + 256 * 1024},
        {"HugeTitle",
         [] {
             // An 8 MiB uncompressed title: the tag is its 10-byte header, a 10-byte frame header,
             // an encoding byte and the text, 8 MiB + 21 in all.
             return BoundedFile{{{0, id3v2(3, frame(3, "TIT2", text(std::string(8 * kMiB, 'B'))))}}, 8 * kMiB + 21};
         },
         std::string(tagtext::kTextCap, 'B'), 2, 4 * tagtext::kTextCap + 3 * kRead},
        // Small frames one after another are read in ever larger pieces.
        {"ThousandsOfSmallFramesBeforeTitle",
         [] {
             std::string frames;
             // Two thousand TXXX frames of 45 to 48 bytes each, every key different.
             for (int i = 0; i < 2000; ++i) frames += frame(3, "TXXX", text("key" + std::to_string(i) + std::string(30, 'v')));
             frames += titleAndArtist();
             return BoundedFile{{{0, id3v2(3, frames)}}, 10 + frames.size()};
         },
         "Title", 10, 10 + 2000 * 44 + 256 * 1024},
        {"TwoMegabytesOfSmallFramesBeforeTitle",
         [] {
             std::string frames;
             // Each PRIV frame is a 10-byte header and a one-byte body, 11 bytes, so 200000 of
             // them are 2.2 MB.
             for (int i = 0; i < 200000; ++i) frames += frame(3, "PRIV", "p");
             return BoundedFile{{{0, id3v2(3, frames + titleAndArtist())}}, 10 + frames.size() + 21};
         },
         "Title", 20, 10 + 200000 * 11 + 21 + 256 * 1024},
        {"SmallFramesPastTheBudget",
         [] {
             std::string frames;
             // 1600000 frames of 11 bytes are 17.6 MB, past the 16 MiB kBudget, so the title
             // behind them is expected to read empty.
             for (int i = 0; i < 1600000; ++i) frames += frame(3, "PRIV", "p");
             return BoundedFile{{{0, id3v2(3, frames + titleAndArtist())}}, 10 + frames.size() + 21};
         },
         "", 80, kBudget},
        // Unsynchronisation hides where frames end, so the tag is read through as a stream,
        // within the budget.
        {"UnsynchronisedTagWithPicture",
         [] {
             // One MiB of 0xFF bytes, each followed by a zero once unsynchronised.
             const std::uint32_t picture = kMiB;  // 2 MiB unsynchronised
             const std::string frames =
                 unsynchronised(frameHeader(3, "APIC", picture) + std::string(picture, '\xFF') + titleAndArtist());
             // Header flag 0x80 declares the tag unsynchronised; its size is the padded length.
             return BoundedFile{{{0, id3v2(3, frames, 0x80)}}, 10 + frames.size()};
         },
         "Title", 16, 2 * kMiB + kRead},
        {"UnsynchronisedFiveMegabytePictureBeforeTitle",
         [] {
             // Five million bytes, at least a quarter of them 0xFF, grow by 1250000 or more once
             // unsynchronised, which the 6500000-byte ceiling allows for.
             const std::uint32_t picture = 5 * 1000 * 1000;
             const std::string frames =
                 unsynchronised(frameHeader(3, "APIC", picture) + noisyPicture(picture) + titleAndArtist());
             return BoundedFile{{{0, id3v2(3, frames, 0x80)}}, 10 + frames.size()};
         },
         "Title", 30, 6500 * 1000},
        {"UnsynchronisedTagWithHugePicture",
         [] {
             // Only the picture's frame header is written, and unsynchronising changes nothing in
             // it since it holds no 0xFF; the tag declares 100 MiB more, all of it a hole of
             // zeros, and the title is not checked.
             return BoundedFile{{{0, id3v2(3, unsynchronised(frameHeader(3, "APIC", kPicture)), 0x80, kPicture + 200)}},
                                kPicture + 300};
         },
         std::nullopt, 70, kBudget},
    };
}

class BoundedWork : public testing::TestWithParam<BoundedCase> {
protected:
    TempDir dir_;
};

TEST_P(BoundedWork, ReadsWithinTheBudgetWhateverTheTagDeclares) {
    const BoundedCase& c = GetParam();
    // make runs here rather than when the table is built, so only this case pays for building its
    // file.
    const BoundedFile made = c.make();
    const std::string path = dir_.path("big.mp3");
    {
        // Pieces go in with pwrite at their offsets and ftruncate sets the length, so the
        // unwritten ranges stay holes.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        for (const Piece& piece : made.pieces) {
            ASSERT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)),
                      static_cast<ssize_t>(piece.bytes.size()));
        }
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(made.size)), 0);
        ::close(fd);
    }
    // ReadOnlyFile counts its reads and bytes; handing it to filereaders::id3v2 directly makes
    // those counts this reader's work alone.
    const tagfile::ReadOnlyFile file(path);
    const TagInfo tag = filereaders::id3v2(file);
    // Every case starts with an ID3v2 header, so the kind holds even when the walk stops early.
    EXPECT_EQ(tag.kind, TagInfo::Kind::Id3v2);
    if (c.title) {
        // EXPECT_TRUE with == keeps a mismatch from printing megabytes; the message gives the
        // length and the first 40 bytes.
        EXPECT_TRUE(tag.title == *c.title) << tag.title.size() << " bytes: " << tag.title.substr(0, 40);
        // SummarizeTags opens the path itself, so its reads fall outside the counts; only its
        // title is compared.
        EXPECT_TRUE(SummarizeTags(path).title == *c.title);
    }
    EXPECT_LE(file.reads(), c.mostReads);
    EXPECT_LE(file.bytesRead(), c.mostBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedWork, testing::ValuesIn(boundedCases()),
                         [](const testing::TestParamInfo<BoundedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- both readers

TEST(TagReaders, ThingsThatExistButAreNoFilesHaveNoTag) {
    // A named pipe with no writer: opening it for reading would wait for one.
    TempDir dir;
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Neither may block waiting for a writer to the pipe.
    for (const std::string& path : {dir.path(""), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadId3v1Tag(path).summary, "");
        EXPECT_EQ(ReadId3v2Tag(path).summary, "");
    }
}

// Read as an ordinary user: root reads any file.
TEST(TagReaders, UnreadableFileHasNoTag) {
    // The file holds both kinds of tag, so an empty summary shows the read was refused rather than
    // the tag missing.
    TempDir dir;
    const std::string path = dir.write("locked.mp3", id3v2(3, frame(3, "TIT2", text("T"))) + audio() +
                                                         id3v1("T", "A", "", "", "", 0));
    // 0755 gives others the x bit the child needs to reach the file; mode 0 on the file is what
    // must refuse the read.
    ASSERT_EQ(::chmod(dir.path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Each check returns its own status, 1 to 4, so a failure tells which one it was; 0 means all
    // gave no tag.
    const int status = exitStatusAsOrdinaryUser([&] {
        if (::access(dir.path("").c_str(), X_OK) != 0) return 1;  // the folder alone must not stop it
        if (ReadId3v1Tag(path).summary != "") return 2;
        if (ReadId3v2Tag(path).summary != "") return 3;
        return SummarizeTags(path).summary == "" ? 0 : 4;
    });
    // The child returns kNoOrdinaryUser when it could not drop root; the test is then skipped
    // rather than failed.
    if (status == kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------- SummarizeTags

struct SummaryCase {
    const char* name;
    std::optional<std::string> content;  // written to song.mp3; none: no file there
    // The expected summary; 文件不存在! is what a path with no file behind it gives.
    std::string summary;
    // What rename reads: the fields as the tag holds them, commas and blanks included.
    std::string title;
    std::string artist;
    // Where the readers look, in the test's folder; none: the empty path.
    std::optional<std::string> at = "song.mp3";
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

std::vector<SummaryCase> summaryCases() {
    // An ID3v1 block with a title, an artist and genre 1; its zero-padded comment gives track 0.
    const std::string v1 = id3v1("V1 Title", "V1 Artist", "", "", "", 1);
    // An ID3v2 tag with only an artist, to show it beats the ID3v1 title.
    const std::string v2 = id3v2(3, frame(3, "TPE1", text("V2 Artist")));
    // Whenever an ID3v2 tag is found its summary stands, even empty or without a title, and ID3v1
    // counts only otherwise. A path through a missing folder or through a file, or the empty path,
    // reports the missing-file text, while an existing file with no tag, even one starting with
    // TAG but too short for a block, gives an empty summary.
    return {
        {"MissingFile", std::nullopt, "文件不存在!", "", ""},
        {"MissingFolder", std::nullopt, "文件不存在!", "", "", "gone/song.mp3"},
        {"EmptyPath", std::nullopt, "文件不存在!", "", "", std::nullopt},
        {"PathThroughAFile", audio() + v1, "文件不存在!", "", "", "song.mp3/x"},
        {"NoTag", audio(), "", "", ""},
        {"UntaggedTextFile", "TAG list\nnot a song\n", "", "", ""},
        {"OnlyId3v1", audio() + v1, "v1,V1 Title,V1 Artist,,,,0,1", "V1 Title", "V1 Artist"},
        {"OnlyId3v2", v2 + audio(), "v2,,V2 Artist,,,,,,,,", "", "V2 Artist"},
        {"Id3v2WinsEvenWithoutTitle", v2 + audio() + v1, "v2,,V2 Artist,,,,,,,,", "", "V2 Artist"},
        {"EmptyId3v2Wins", id3v2(3, "") + audio() + v1, kEmptyV2, "", ""},
        {"BothTags",
         id3v2(3, frame(3, "TIT2", text("Hello, World")) + frame(3, "TPE1", text("Band"))) + audio() +
             id3v1("Other", "Other", "", "", "", 0),
         "v2,Hello, World,Band,,,,,,,,", "Hello, World", "Band"},
        {"SlashAndQuestionMarkKept", id3v2(4, frame(4, "TIT2", text("AC/DC?", 3)) + frame(4, "TPE1", text("Who?", 3))),
         "v2,AC/DC?,Who?,,,,,,,,", "AC/DC?", "Who?"},
        {"BlanksKept", audio() + id3v1("  Song  ", " Singer", "", "", "", 0), "v1,  Song  , Singer,,,,0,0", "  Song  ",
         " Singer"},
        {"Gb18030InId3v1", audio() + id3v1(kGbTitle, "Singer", "", "", "", 0), "v1,中文歌名,Singer,,,,0,0", "中文歌名",
         "Singer"},
    };
}

// Same fixture pattern: a fresh folder per case.
class SummarizeTagsCase : public testing::TestWithParam<SummaryCase> {
protected:
    TempDir dir_;
};

TEST_P(SummarizeTagsCase, Picks) {
    const SummaryCase& c = GetParam();
    // With no content nothing is written, so the missing cases have nothing at their path.
    if (c.content) dir_.write("song.mp3", *c.content);
    // The empty path is passed as is, not joined to the folder.
    const std::string path = c.at ? dir_.path(*c.at) : std::string();
    const TagInfo tag = SummarizeTags(path);
    EXPECT_EQ(tag.summary, c.summary);
    EXPECT_EQ(tag.title, c.title);
    EXPECT_EQ(tag.artist, c.artist);
    // Nothing at the path: each reader alone says so too.
    const bool missing = c.summary == "文件不存在!";
    // All three entry points must agree on Kind::FileMissing; the summaries are compared only
    // then, since each reader alone sees just its own tag.
    for (const TagInfo& one : {tag, ReadId3v1Tag(path), ReadId3v2Tag(path)}) {
        EXPECT_EQ(one.kind == TagInfo::Kind::FileMissing, missing);
        if (missing) {
            EXPECT_EQ(one.summary, c.summary);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SummarizeTagsCase, testing::ValuesIn(summaryCases()),
                         [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
