#pragma once

#include "LegacyCodePage.h"

#include <string>
#include <string_view>

namespace quorvel {

// A file's tag as one comma-separated text: "" (no tag), "文件不存在!", "v1,..." or "v2,...".
// Values are not escaped, so a comma inside a value cannot be told from a separator there;
// whoever needs a value reads it from TagInfo instead.
using TagSummary = std::string;

inline constexpr std::string_view kFileMissingText = "文件不存在!";

// What a reader found. Every value is UTF-8 (see TagText.h for how tag bytes are decoded),
// exactly as the tag holds it: blanks around a value are kept. 8-bit texts that are not UTF-8
// are read in the legacy code page each reader is given (GB18030 unless told otherwise).
struct TagInfo {
    enum class Kind { NoTag, FileMissing, Id3v1, Id3v2 };
    Kind kind = Kind::NoTag;

    std::string title;
    std::string artist;
    std::string album;
    std::string track;
    std::string year;
    std::string comment;
    std::string genre;
    // ID3v2 only.
    std::string encodedBy;
    std::string copyright;
    std::string userUrl;

    // The text form of all of the above.
    TagSummary summary;
};

// ID3v1: "v1," + title, artist, album, year, comment, track, genre. A file shorter than the
// 128-byte block has no ID3v1 tag, even when it begins with "TAG".
TagInfo ReadId3v1Tag(const std::string& path, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);

// ID3v2 (2.2, 2.3, 2.4), read frame header by frame header, seeking past frames it does not
// need and stopping once it has them all: "v2," + title, artist, album, track, year, comment
// text, genre, encoded by, copyright, user URL, each the first value of the first readable
// frame of its kind that is not empty, empty when there is none. The year is TYER's, else the
// year of TDRC (v2.4's recording time). Any file that begins with "ID3" gives the "v2," form,
// even when no frame can be read. Whatever the file, it costs at most 16 MiB read from it,
// 16 MiB of unsynchronised bytes held at once and 16 MiB inflated: frames past that are not
// seen, skipped frames are not read, and every text is capped (tagtext::kTextCap).
TagInfo ReadId3v2Tag(const std::string& path, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);

// Both readers, ID3v1 first. A missing file gives "文件不存在!"; an ID3v2 tag wins over an
// ID3v1 tag even when all its values are empty; otherwise the ID3v1 result, possibly empty.
TagInfo SummarizeTags(const std::string& path, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);

// The same readers over bytes already in memory. tail: the last bytes of a file (only the
// last 128 are looked at; fewer means a file too short for a tag). head: the file from its
// first byte, at least as far as the tag reaches.
TagInfo ParseId3v1Tag(std::string_view tail, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);
TagInfo ParseId3v2Tag(std::string_view head, charset::LegacyCodePage page = charset::kDefaultLegacyCodePage);

}  // namespace quorvel
