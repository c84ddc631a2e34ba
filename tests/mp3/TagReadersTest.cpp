/*
 * Builds MP3-like files byte by byte with the TagBuilder helpers, writes each into a fresh
 * temporary folder, and checks what ReadId3v1Tag, ReadId3v2Tag and SummarizeTags return. Most
 * cases are parameterised: a FileCase pairs the file's bytes with the expected comma-joined
 * summary. An empty expected summary also means the kind must be NoTag. The summary copies commas
 * from values unescaped, so separate tests read title, artist and other members directly to show
 * each value stays in its own field. Missing paths, non-files and unreadable files are put to all
 * three readers, and SummarizeTags is checked for preferring any ID3v2 tag over ID3v1.
 */
#include "TagBuilder.h"
#include "TagReaders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Owns one folder made by mkdtemp under the system temp directory and removes it, with everything
// in it, on destruction, ignoring errors; each parameterised case gets its own through a fixture
// member.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-mp3-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern holds the real folder name afterwards;
        // a failure aborts the whole test program rather than letting cases write somewhere
        // unplanned.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    // Writes in binary mode so no byte is translated; the temporary stream is destroyed, and so
    // flushed and closed, before the path is returned.
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

private:
    std::filesystem::path path_;
};

// One file to read: name doubles as the gtest case name, content is the whole file, and summary is
// what the reader must report, empty for no tag.
struct FileCase {
    const char* name;
    std::string content;
    std::string summary;
};

// Lets gtest print just the case name instead of dumping the raw bytes of content.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string caseName(const testing::TestParamInfo<FileCase>& info) { return info.param.name; }

// ---------------------------------------------------------------- ID3v1

const std::string kGbTitle = bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB8, 0xE8, 0xC3, 0xFB});  // 中文歌名 in GB18030
// Its first byte alone is a GB18030 lead byte, used below to leave half a character at a field
// end.
const std::string kGbZhong = bytes({0xD6, 0xD0});                                       // 中
// 30 bytes: ASCII and 喔 (E0 B8), whose bytes would also begin a three-byte UTF-8 character.
const std::string kFullFieldGb = "Let It Go (Taipei Live) 2019" + bytes({0xE0, 0xB8});

// ID3v1 summaries read v1, title, artist, album, year, comment, track, genre; a zero byte before
// the last comment byte makes that byte the track, and without it the comment takes all 30 bytes
// and the track stays empty.
std::vector<FileCase> id3v1Cases() {
    // "a" plus fourteen two-byte characters is 29 bytes; one more lead byte fills the 30-byte
    // title with a half character.
    std::string gbCut = "a";
    for (int i = 0; i < 14; ++i) gbCut += kGbZhong;
    gbCut += kGbZhong[0];  // 30 bytes, the last one a lead byte without its partner
    // "ab" plus nine three-byte characters is 29 bytes; the first byte of a tenth fills the field
    // with a cut UTF-8 character.
    std::string utf8Cut = "ab";
    for (int i = 0; i < 9; ++i) utf8Cut += "中";
    utf8Cut += "中"[0];
    const std::string digits30 = "123456789012345678901234567890";
    // Used whole for the 128-byte file, cut to 100 bytes for the too-short file, and cut to 127
    // bytes after one space so the marker sits one byte too late.
    const std::string tag = id3v1("Song", "Singer", "Album", "1999", "Nice", 17);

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
        {"FileOfExactly128Bytes", tag, "v1,Song,Singer,Album,1999,Nice,0,17"},
        {"FileShorterThanBlockHasNoTag", tag.substr(0, 100), ""},
        {"EmptyFile", "", ""},
    };
}

// Fixture giving each parameterised ID3v1 case its own temporary folder.
class Id3v1Reader : public testing::TestWithParam<FileCase> {
protected:
    TempDir dir_;
};

TEST_P(Id3v1Reader, Summary) {
    // Every case writes the same file name, which cannot collide because dir_ is new for each
    // case.
    const TagInfo tag = ReadId3v1Tag(dir_.write("song.mp3", GetParam().content));
    EXPECT_EQ(tag.summary, GetParam().summary);
    // The kind is derived from the expected summary, so the case list never states it.
    EXPECT_EQ(tag.kind, GetParam().summary.empty() ? TagInfo::Kind::NoTag : TagInfo::Kind::Id3v1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3v1Reader, testing::ValuesIn(id3v1Cases()), caseName);

// In the summary "Hello, World" cannot be told apart from two fields; reading title, artist, track
// and genre directly shows the comma never spills into the next field.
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

// Body for a compressed ID3v2.3 frame: the buffer starts at compressBound and is cut to the length
// compress writes back.
std::string zlib(const std::string& data) {
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(length);
    return out;
}

// All ten summary fields as ID3v2.2 three-letter frames, in the summary's own order.
std::string allTenV22() {
    return frame(2, "TT2", text("Title")) + frame(2, "TP1", text("Artist")) + frame(2, "TAL", text("Album")) +
           frame(2, "TRK", text("3/9")) + frame(2, "TYE", text("1998")) +
           frame(2, "COM", comment("eng", "", "Comment")) + frame(2, "TCO", text("(17)")) +
           frame(2, "TEN", text("Enc")) + frame(2, "TCR", text("2001 Me")) +
           frame(2, "WXX", userUrl("", "http://example.org/"));
}

// The same ten fields as ID3v2.3 frames in reverse order, so the expected summary shows values are
// placed by frame kind, not by position; the WXXX description "home" must not appear.
std::string allTenV23Reversed() {
    return frame(3, "WXXX", userUrl("home", "http://example.org/")) + frame(3, "TCOP", text("2001 Me")) +
           frame(3, "TENC", text("Enc")) + frame(3, "TCON", text("Rock")) +
           frame(3, "COMM", comment("eng", "", "Comment")) + frame(3, "TYER", text("1998")) +
           frame(3, "TRCK", text("3")) + frame(3, "TALB", text("Album")) + frame(3, "TPE1", text("Artist")) +
           frame(3, "TIT2", text("Title"));
}

std::vector<FileCase> id3v2Cases() {
    std::string longUtf8Title;
    // Thirty-three copies of a six-byte pair give 198 bytes, made 200 by the "ab" that follows.
    for (int i = 0; i < 33; ++i) longUtf8Title += "標題";
    longUtf8Title += "ab";  // 200 bytes: its frame size only reads right sync-safe
    // Filled ten characters at a time, it stops at exactly 300 bytes, a frame size beyond one
    // byte.
    std::string title300;
    while (title300.size() < 300) title300 += "0123456789";
    // An APIC body of MIME type, zero, picture type 3, description and zero, then 100 KiB of data,
    // so the following frames are reached only by stepping over a large declared size.
    const std::string picture = text("image/jpeg") + '\0' + '\x03' + "cover" + '\0' + audio(100 * 1024);
    // A v2.3 extended header: a 4-byte size of 6, two zero flag bytes and a 4-byte padding size of
    // 0; tag flag 0xC0 below marks both it and unsynchronisation.
    const std::string extendedV23 = bigEndian(6, 4) + bytes({0, 0}) + bigEndian(0, 4);
    // Its byte-order mark holds a 0xFF byte, which gives unsynchronisation something to change in
    // the two v2.4 cases that use it.
    const std::string utf16Title = text(utf16(u"Ÿes", false, true), 1);
    // Used twice in the footer case: as the frames and as the size the footer repeats.
    const std::string v24Frames = frame(4, "TPE1", text("Band")) + frame(4, "TIT2", text("Last"));

    // The walk steps by each frame's declared size, so an identifier inside earlier text is never
    // taken, nothing after the tag's declared size is read, a frame cut by the tag end ends the
    // walk keeping earlier values, and an encrypted frame is passed over so a later frame of its
    // kind counts; flag 0x0080 in v2.3 marks a 4-byte size then zlib data, and 0x0003 in v2.4 a
    // data length plus unsynchronisation.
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

class Id3v2Reader : public testing::TestWithParam<FileCase> {
protected:
    TempDir dir_;
};

TEST_P(Id3v2Reader, Summary) {
    // Only the ID3v2 reader is called, so any ID3v1 bytes would be ignored here.
    const TagInfo tag = ReadId3v2Tag(dir_.write("song.mp3", GetParam().content));
    EXPECT_EQ(tag.summary, GetParam().summary);
    // Same rule as for ID3v1: an empty summary must come with NoTag, any other with Id3v2.
    EXPECT_EQ(tag.kind, GetParam().summary.empty() ? TagInfo::Kind::NoTag : TagInfo::Kind::Id3v2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Id3v2Reader, testing::ValuesIn(id3v2Cases()), caseName);

// Each of the ten v2.2 values lands in its own member as stored: the track keeps "3/9" and the
// genre "(17)" without interpretation.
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

// ---------------------------------------------------------------- both readers

TEST(TagReaders, MissingFile) {
    TempDir dir;
    // A missing name, a name under a missing folder, and the empty path: each of the three readers
    // must give the missing-file text and kind for all of them.
    for (const std::string& path : {dir.path("gone.mp3"), dir.path("gone/inside.mp3"), std::string()}) {
        SCOPED_TRACE(path);
        for (const TagInfo& tag : {ReadId3v1Tag(path), ReadId3v2Tag(path), SummarizeTags(path)}) {
            EXPECT_EQ(tag.summary, "文件不存在!");
            EXPECT_EQ(tag.kind, TagInfo::Kind::FileMissing);
        }
    }
    // A path through a regular file names nothing either.
    const std::string file = dir.write("plain.mp3", audio());
    EXPECT_EQ(ReadId3v1Tag(file + "/x").summary, "文件不存在!");
}

// A folder, a named pipe and a character device exist but hold no tag, so the summary is empty
// rather than the missing-file text.
TEST(TagReaders, ThingsThatExistButAreNoFilesHaveNoTag) {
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

TEST(TagReaders, UnreadableFileHasNoTag) {
    // Root could still open a file with permission bits 0, so the case would not show a refusal.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    const std::string path = dir.write("locked.mp3", id3v2(3, frame(3, "TIT2", text("T"))) + audio() +
                                                         id3v1("T", "A", "", "", "", 0));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // A file that exists but cannot be opened is not reported as missing: all three readers give
    // the empty summary.
    EXPECT_EQ(ReadId3v1Tag(path).summary, "");
    EXPECT_EQ(ReadId3v2Tag(path).summary, "");
    EXPECT_EQ(SummarizeTags(path).summary, "");
}

// ---------------------------------------------------------------- SummarizeTags

struct SummaryCase {
    const char* name;
    std::optional<std::string> content;  // none: no file at the path
    std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

// v1 is complete with title and artist, v2 holds only an artist, so the cases show SummarizeTags
// takes any ID3v2 tag, even one without a title or with no frames, over ID3v1.
std::vector<SummaryCase> summaryCases() {
    const std::string v1 = id3v1("V1 Title", "V1 Artist", "", "", "", 1);
    const std::string v2 = id3v2(3, frame(3, "TPE1", text("V2 Artist")));
    return {
        {"MissingFile", std::nullopt, "文件不存在!"},
        {"NoTag", audio(), ""},
        {"OnlyId3v1", audio() + v1, "v1,V1 Title,V1 Artist,,,,0,1"},
        {"OnlyId3v2", v2 + audio(), "v2,,V2 Artist,,,,,,,,"},
        {"Id3v2WinsEvenWithoutTitle", v2 + audio() + v1, "v2,,V2 Artist,,,,,,,,"},
        {"EmptyId3v2Wins", id3v2(3, "") + audio() + v1, kEmptyV2},
    };
}

class SummarizeTagsCase : public testing::TestWithParam<SummaryCase> {
protected:
    TempDir dir_;
};

TEST_P(SummarizeTagsCase, Picks) {
    const SummaryCase& c = GetParam();
    // With no content nothing is written, and only the path inside the fresh folder is given,
    // which makes the missing-file case.
    const std::string path = c.content ? dir_.write("song.mp3", *c.content) : dir_.path("song.mp3");
    EXPECT_EQ(SummarizeTags(path).summary, c.summary);
}

INSTANTIATE_TEST_SUITE_P(Cases, SummarizeTagsCase, testing::ValuesIn(summaryCases()),
                         [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST(SummarizeTags, FieldsKeepACommaInTheTitle) {
    TempDir dir;
    const std::string path = dir.write(
        "a.mp3", id3v2(3, frame(3, "TIT2", text("Hello, World")) + frame(3, "TPE1", text("Band"))) + audio() +
                     id3v1("Other", "Other", "", "", "", 0));
    // The ID3v2 values must come back in their own members as well as in the summary, with the
    // ID3v1 "Other" values ignored.
    const TagInfo tag = SummarizeTags(path);
    EXPECT_EQ(tag.kind, TagInfo::Kind::Id3v2);
    EXPECT_EQ(tag.title, "Hello, World");
    EXPECT_EQ(tag.artist, "Band");
    EXPECT_EQ(tag.summary, "v2,Hello, World,Band,,,,,,,,");
}

}  // namespace
}  // namespace quorvel
