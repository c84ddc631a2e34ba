#include "FileReaders.h"
#include "SummaryText.h"
#include "TagReaders.h"
#include "TagText.h"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/tbytevector.h>
#include <taglib/unknownframe.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {
namespace {

constexpr std::size_t kHeaderSize = 10;
// One read covers a small tag; a larger one is read on to its declared end.
constexpr std::size_t kFirstRead = 1024;

enum class Layout { Text, Comment, UserUrl };

struct WantedFrame {
    const char* id;       // ID3v2.3 and 2.4
    const char* shortId;  // ID3v2.2
    std::string TagInfo::*field;
    Layout layout;
};

// In the order of the summary.
constexpr WantedFrame kWanted[] = {
    {"TIT2", "TT2", &TagInfo::title, Layout::Text},
    {"TPE1", "TP1", &TagInfo::artist, Layout::Text},
    {"TALB", "TAL", &TagInfo::album, Layout::Text},
    {"TRCK", "TRK", &TagInfo::track, Layout::Text},
    {"TYER", "TYE", &TagInfo::year, Layout::Text},
    {"COMM", "COM", &TagInfo::comment, Layout::Comment},
    {"TCON", "TCO", &TagInfo::genre, Layout::Text},
    {"TENC", "TEN", &TagInfo::encodedBy, Layout::Text},
    {"TCOP", "TCR", &TagInfo::copyright, Layout::Text},
    {"WXXX", "WXX", &TagInfo::userUrl, Layout::UserUrl},
};
constexpr std::size_t kWantedCount = std::size(kWanted);

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// A tag header size: four bytes of seven bits each; nothing when a top bit is set.
std::optional<std::uint32_t> syncSafeSize(std::string_view four) {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (byteAt(four, i) >= 0x80) return std::nullopt;
        size = (size << 7) | byteAt(four, i);
    }
    return size;
}

std::string removeUnsynchronisation(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (byteAt(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
    }
    return out;
}

// The tag's frames and the tag header that TagLib's frame parser is to read them under.
struct TagFrames {
    TagLib::ByteVector header;
    TagLib::ByteVector frames;  // from the first frame to the end of the declared tag
};

// Nothing when no frame of the tag can be read. The tag-level layout is undone here, frames
// are TagLib's: v2.2 and v2.3 unsynchronisation covers the whole tag, the extended header
// included, so it is removed first and its flag cleared; v2.4 unsynchronisation is per
// frame, so its flag stays for TagLib. Extended headers are skipped, sized the way each
// version stores them (v2.3: a plain size not counting itself; v2.4: sync-safe, counting
// itself). The footer lies past the declared size and is never looked at.
std::optional<TagFrames> tagFrames(std::string_view head) {
    if (head.size() < kHeaderSize) return std::nullopt;
    const unsigned char major = byteAt(head, 3);
    unsigned char flags = byteAt(head, 5);
    const std::optional<std::uint32_t> size = syncSafeSize(head.substr(6, 4));
    // Unknown versions have an unknown layout; a size with a top bit set is a damaged header.
    if (major < 2 || major > 4 || !size) return std::nullopt;
    // The v2.2 compression flag: no scheme was ever defined, so such a tag cannot be read.
    if (major == 2 && (flags & 0x40)) return std::nullopt;

    std::string_view body = head.substr(kHeaderSize, *size);
    std::string decoded;
    if (major <= 3 && (flags & 0x80)) {
        decoded = removeUnsynchronisation(body);
        body = decoded;
        flags &= ~0x80;
    }
    if (major >= 3 && (flags & 0x40)) {
        if (body.size() < 4) return std::nullopt;
        std::uint64_t extendedSize = 0;
        if (major == 3) {
            extendedSize = 4 + (std::uint64_t{byteAt(body, 0)} << 24 | byteAt(body, 1) << 16 | byteAt(body, 2) << 8 |
                                byteAt(body, 3));
        } else if (const std::optional<std::uint32_t> v24Size = syncSafeSize(body.substr(0, 4))) {
            extendedSize = *v24Size;
        }
        if (extendedSize < 4 || extendedSize > body.size()) return std::nullopt;
        body.remove_prefix(static_cast<std::size_t>(extendedSize));
        flags &= ~0x40;
    }

    TagFrames tag{TagLib::ByteVector(head.data(), static_cast<unsigned int>(kHeaderSize)),
                  TagLib::ByteVector(body.data(), static_cast<unsigned int>(body.size()))};
    tag.header[5] = static_cast<char>(flags);
    return tag;
}

// TagLib keeps its frame header parser protected inside Frame; a subclass can name it.
struct FrameAccess : TagLib::ID3v2::Frame {
    using Header = TagLib::ID3v2::Frame::Header;
};

// Makes every frame an UnknownFrame under its stored identifier: TagLib then neither renames
// frames the v2.4 way (TYER would become TDRC) nor rewrites genres, and hands out the frame's
// field bytes after undoing its unsynchronisation, data length indicator and compression.
class StoredFrameFactory final : public TagLib::ID3v2::FrameFactory {
public:
    StoredFrameFactory() = default;
    ~StoredFrameFactory() override = default;

protected:
    bool updateFrame(FrameAccess::Header*) const override { return false; }
};

// A text up to the terminator of its encoding: one zero byte, or for UTF-16 two at an even
// offset. rest moves on past the terminator.
std::string_view takeTerminated(std::string_view& rest, unsigned char encoding) {
    std::size_t end = std::string_view::npos;
    std::size_t terminator = 1;
    if (encoding == 1 || encoding == 2) {
        terminator = 2;
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
            if (rest[i] == '\0' && rest[i + 1] == '\0') {
                end = i;
                break;
            }
        }
    } else {
        end = rest.find('\0');
    }
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + terminator);
    return text;
}

std::string decodeText(unsigned char encoding, std::string_view bytes) {
    switch (encoding) {
    case 0:
        return tagtext::fromEightBit(bytes);
    case 1:
        if (bytes.size() >= 2 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xFE)
            return tagtext::fromUtf16(bytes.substr(2), false);
        if (bytes.size() >= 2 && byteAt(bytes, 0) == 0xFE && byteAt(bytes, 1) == 0xFF)
            return tagtext::fromUtf16(bytes.substr(2), true);
        return tagtext::fromUtf16(bytes, true);  // no mark: big-endian, the Unicode default
    case 2:
        return tagtext::fromUtf16(bytes, true);
    case 3:
        return tagtext::fromUtf8(bytes);
    default:
        return {};  // an encoding no version defines: the text cannot be read
    }
}

std::string frameValue(std::string_view data, Layout layout) {
    if (data.empty()) return {};
    const unsigned char encoding = byteAt(data, 0);
    std::string_view rest = data.substr(1);
    switch (layout) {
    case Layout::Text:
        return decodeText(encoding, takeTerminated(rest, encoding));
    case Layout::Comment:
        if (rest.size() < 3) return {};
        rest.remove_prefix(3);               // language
        takeTerminated(rest, encoding);      // short description
        return decodeText(encoding, takeTerminated(rest, encoding));
    case Layout::UserUrl:
        if (encoding > 3) return {};
        takeTerminated(rest, encoding);      // description
        return tagtext::fromEightBit(takeTerminated(rest, 0));  // the URL is always 8-bit
    }
    return {};
}

// The slot of the summary a frame identifier fills, or -1.
int wantedSlot(std::string_view id) {
    for (std::size_t i = 0; i < kWantedCount; ++i) {
        if (id == kWanted[i].id || id == kWanted[i].shortId) return static_cast<int>(i);
    }
    return -1;
}

bool isFrameId(std::string_view id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Walks the frames in order up to the padding, the end of the declared tag or the first bytes
// that are not a frame, and stops early once every wanted frame is found. TagLib reads each
// frame header (identifier, size as the version stores it, flags); a wanted frame whose
// content is transformed (compressed, unsynchronised, with a data length indicator or group
// byte) is parsed whole by TagLib, which undoes that. Plain content is used as it stands,
// which is all TagLib's frame parser would make of it, at several times the cost: a TagLib
// frame object takes a dozen small allocations.
void readFrames(std::string_view head, TagInfo& tag) {
    const std::optional<TagFrames> tagData = tagFrames(head);
    if (!tagData) return;
    static const StoredFrameFactory factory;
    const TagLib::ID3v2::Header tagHeader(tagData->header);
    const unsigned int version = tagHeader.majorVersion();
    const unsigned int headerSize = version == 2 ? 6 : 10;
    const TagLib::ByteVector& frames = tagData->frames;

    bool taken[kWantedCount] = {};
    std::size_t found = 0;
    unsigned int position = 0;
    // One header object for all frames; setData reads every field the walk uses, given the
    // full header the loop condition guarantees.
    FrameAccess::Header frameHeader(TagLib::ByteVector(), version);
    while (found < kWantedCount && position + headerSize < frames.size() && frames[position] != '\0') {
        const TagLib::ByteVector rest = frames.mid(position);
        frameHeader.setData(rest, version);
        // The identifier is the header's first bytes, as TagLib reads it; taken in place.
        std::string_view id(frames.data() + position, version == 2 ? 3 : 4);
        // iTunes writes v2.2 frames into v2.3 tags, their identifiers padded with a zero.
        if (version == 3 && id[3] == '\0') id.remove_suffix(1);
        const unsigned int size = frameHeader.frameSize();
        if (!isFrameId(id) || size == 0 || size > rest.size() - headerSize) break;
        const unsigned int start = position + headerSize;
        position = start + size;

        const int slot = wantedSlot(id);
        // An encrypted frame cannot be read; a later frame of its kind may be.
        if (slot < 0 || taken[slot] || frameHeader.encryption()) continue;
        const WantedFrame& wanted = kWanted[slot];
        if (frameHeader.compression() || frameHeader.unsynchronisation() || frameHeader.dataLengthIndicator() ||
            frameHeader.groupingIdentity() || tagHeader.unsynchronisation()) {
            const std::unique_ptr<TagLib::ID3v2::Frame> frame(factory.createFrame(rest, &tagHeader));
            const auto* stored = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frame.get());
            if (stored == nullptr) continue;
            const TagLib::ByteVector content = stored->data();
            tag.*(wanted.field) = frameValue(std::string_view(content.data(), content.size()), wanted.layout);
        } else {
            tag.*(wanted.field) = frameValue(std::string_view(frames.data() + start, size), wanted.layout);
        }
        taken[slot] = true;
        ++found;
    }
}

}  // namespace

TagInfo ParseId3v2Tag(std::string_view head) {
    if (head.substr(0, 3) != "ID3") return {};
    TagInfo tag;
    tag.kind = TagInfo::Kind::Id3v2;
    readFrames(head, tag);
    tag.summary = summarytext::compose(tag);
    return tag;
}

namespace filereaders {

TagInfo id3v2(const tagfile::ReadOnlyFile& file) {
    char first[kFirstRead];
    std::size_t got = 0;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kFirstRead));
    if (!file.readAt(0, first, length, got)) return {};
    std::string_view head(first, got);
    std::string whole;
    if (head.size() >= kHeaderSize && head.starts_with("ID3")) {
        const std::optional<std::uint32_t> size = syncSafeSize(head.substr(6, 4));
        const std::uint64_t end = std::min<std::uint64_t>(kHeaderSize + size.value_or(0), file.size());
        if (end > head.size()) {
            whole.resize(static_cast<std::size_t>(end));
            std::copy(head.begin(), head.end(), whole.begin());
            if (!file.readAt(head.size(), whole.data() + head.size(), whole.size() - head.size(), got)) return {};
            whole.resize(head.size() + got);
            head = whole;
        }
    }
    return ParseId3v2Tag(head);
}

}  // namespace filereaders

TagInfo ReadId3v2Tag(const std::string& path) {
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    return filereaders::id3v2(file);
}

}  // namespace quorvel
