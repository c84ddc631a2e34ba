// Decoding an ID3v2 tag's frames: the walk from frame header to frame header and the texts of
// the frames the summary wants.

#include "FileReaders.h"
#include "Id3v2Bytes.h"
#include "SummaryText.h"
#include "TagReaders.h"
#include "TagText.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {
namespace {

using id3v2bytes::inflateCapped;
using id3v2bytes::kFirstRead;
using id3v2bytes::kMostHeld;
using id3v2bytes::kReadSize;
using id3v2bytes::kTagHeaderSize;
using id3v2bytes::resynchronise;
using id3v2bytes::TagBytes;

// Of a wanted frame at most this much is read, and a compressed one inflates to at most this
// much: room for the longest text kept in any encoding, with its description before it.
constexpr std::size_t kFrameCap = 4 * tagtext::kTextCap;

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::uint32_t bigEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) value = (value << 8) | byteAt(bytes, i);
    return value;
}

// Four bytes of seven bits each; nothing when a top bit is set.
std::optional<std::uint32_t> syncSafe(std::string_view four) {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (byteAt(four, i) >= 0x80) return std::nullopt;
        size = (size << 7) | byteAt(four, i);
    }
    return size;
}

enum class Layout { Text, Comment, UserUrl, Timestamp };

struct WantedFrame {
    const char* id;       // ID3v2.3 and 2.4
    const char* shortId;  // ID3v2.2
    std::size_t slot;     // in the summary's order
    Layout layout;
};

constexpr std::size_t kSlots = 10;
constexpr std::string TagInfo::*kSlotField[kSlots] = {
    &TagInfo::title, &TagInfo::artist,    &TagInfo::album,    &TagInfo::track,     &TagInfo::year,
    &TagInfo::comment, &TagInfo::genre, &TagInfo::encodedBy, &TagInfo::copyright, &TagInfo::userUrl,
};

constexpr WantedFrame kWanted[] = {
    {"TIT2", "TT2", 0, Layout::Text},    {"TPE1", "TP1", 1, Layout::Text},    {"TALB", "TAL", 2, Layout::Text},
    {"TRCK", "TRK", 3, Layout::Text},    {"TYER", "TYE", 4, Layout::Text},    {"COMM", "COM", 5, Layout::Comment},
    {"TCON", "TCO", 6, Layout::Text},    {"TENC", "TEN", 7, Layout::Text},    {"TCOP", "TCR", 8, Layout::Text},
    {"WXXX", "WXX", 9, Layout::UserUrl},
    // v2.4 keeps the year in its recording time; a TYER, wherever it stands, still wins.
    {"TDRC", "", 4, Layout::Timestamp},
};

const WantedFrame* wantedFrame(std::string_view id) {
    for (const WantedFrame& wanted : kWanted) {
        if (id == wanted.id || id == wanted.shortId) return &wanted;
    }
    return nullptr;
}

// A text up to the terminator of its encoding: one zero byte, or for UTF-16 two at an even
// offset. rest moves on past the terminator; terminated tells whether there was one.
std::string_view takeTerminated(std::string_view& rest, unsigned char encoding, bool& terminated) {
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
    terminated = end != std::string_view::npos;
    const std::string_view text = rest.substr(0, end);
    rest.remove_prefix(terminated ? end + terminator : rest.size());
    return text;
}

// Encodings 1 to 3; encoding-0 texts wait for the whole tag (see FrameWalk::finish).
std::string decodeWide(unsigned char encoding, std::string_view bytes, bool cut) {
    const bool littleMark = bytes.size() >= 2 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xFE;
    const bool bigMark = bytes.size() >= 2 && byteAt(bytes, 0) == 0xFE && byteAt(bytes, 1) == 0xFF;
    switch (encoding) {
    case 1:  // UTF-16 with a byte-order mark, which writers sometimes leave out
    case 2:  // UTF-16BE; a mark, where a writer put one, still tells
        if (littleMark || bigMark) return tagtext::fromUtf16(bytes.substr(2), bigMark, cut);
        return tagtext::fromUtf16(bytes, encoding == 2 || tagtext::looksBigEndian(bytes), cut);
    case 3:
        return tagtext::fromUtf8(bytes, cut);
    default:
        return {};  // an encoding no version defines: the text cannot be read
    }
}

// The text of a frame, still in its encoding: its first value, after the description in the
// frames that have one. cut: the bytes end where the frame's start that was read ends.
struct RawText {
    unsigned char encoding = 0;
    std::string_view bytes;
    bool cut = false;
};

RawText frameText(std::string_view data, Layout layout, bool truncated) {
    if (data.empty()) return {};
    const unsigned char encoding = byteAt(data, 0);
    std::string_view rest = data.substr(1);
    bool terminated = false;
    auto text = [&](unsigned char textEncoding) {
        const std::string_view bytes = takeTerminated(rest, textEncoding, terminated);
        return RawText{textEncoding, bytes, truncated && !terminated};
    };
    switch (layout) {
    case Layout::Text:
    case Layout::Timestamp:
        return text(encoding);
    case Layout::Comment:
        if (rest.size() < 3) return {};
        rest.remove_prefix(3);                      // language
        takeTerminated(rest, encoding, terminated);  // short description
        return text(encoding);
    case Layout::UserUrl:
        if (encoding > 3) return {};
        takeTerminated(rest, encoding, terminated);  // description
        return text(0);                              // the URL is always 8-bit
    }
    return {};
}

// The year a recording time begins with, else the time as it is.
std::string yearOf(std::string time) {
    const bool yearFirst =
        time.size() >= 4 && std::all_of(time.begin(), time.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
    if (yearFirst) time.resize(4);
    return time;
}

struct FrameHeader {
    char idBytes[4] = {};
    std::size_t idLength = 0;
    std::uint64_t size = 0;
    unsigned char formatFlags = 0;  // v2.3, v2.4: the second flag byte
    std::uint32_t plainSize = 0;    // v2.4: the size bytes read as a plain number
    bool syncSafeSize = false;      // v2.4: the size bytes were sync-safe

    std::string_view id() const { return std::string_view(idBytes, idLength); }
};

bool isStandardId(std::string_view id) {
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::size_t headerSize(int version) { return version == 2 ? 6 : 10; }

FrameHeader parseHeader(std::string_view raw, int version) {
    FrameHeader header;
    header.idLength = version == 2 ? 3 : 4;
    std::copy_n(raw.begin(), header.idLength, header.idBytes);
    if (version == 2) {
        header.size = bigEndian(raw.substr(3, 3));
        return header;
    }
    // iTunes writes v2.2 frames into v2.3 tags, their identifiers padded with a zero.
    if (version == 3 && header.idBytes[3] == '\0') header.idLength = 3;
    header.formatFlags = byteAt(raw, 9);
    header.plainSize = bigEndian(raw.substr(4, 4));
    header.size = header.plainSize;
    if (version == 4) {
        // A top bit set means a writer put a plain number here, as v2.3 has it.
        if (const std::optional<std::uint32_t> size = syncSafe(raw.substr(4, 4))) {
            header.size = *size;
            header.syncSafeSize = true;
        }
    }
    return header;
}

class FrameWalk {
public:
    FrameWalk(TagBytes& bytes, int version, bool tagUnsynchronised, std::uint64_t end, TagInfo& tag)
        : bytes_(bytes), version_(version), tagUnsynchronised_(tagUnsynchronised), end_(end),
          headerSize_(headerSize(version)), tag_(tag) {}

    // Frame by frame, seeking past what is not wanted, up to the padding, the end of the tag,
    // the first bytes that are no frame, or the point where every wanted frame is found.
    void run(std::uint64_t pos) {
        while (finalCount_ < kSlots && pos + headerSize_ <= end_) {
            bytes_.release(pos);
            const std::string_view raw = bytes_.at(pos, headerSize_);
            if (raw.size() < headerSize_ || raw[0] == '\0') return;  // cut short, or padding
            FrameHeader header = parseHeader(raw, version_);
            if (version_ == 4 && header.syncSafeSize && header.size != header.plainSize)
                header.size = v24Size(pos, header);
            const std::uint64_t next = pos + headerSize_ + header.size;
            if (next > end_) return;
            // An empty frame, or one a writer named its own way, is stepped over when a frame
            // or the padding follows it; otherwise the bytes are no frame and the walk ends.
            const bool regular = isStandardId(header.id()) && header.size > 0;
            if (!regular) {
                if (!headerOrPaddingAt(next)) return;
            } else if (const WantedFrame* wanted = wantedFrame(header.id())) {
                if (!take(*wanted, pos + headerSize_, header)) return;
            }
            pos = next;
        }
    }

    // The 8-bit texts, decoded now that all of them are known: two Chinese characters in a
    // row in any of them (the one at hand included) mean that a short run between ASCII
    // letters in another is Chinese too.
    void finish(charset::LegacyCodePage page) {
        tagtext::EightBitContext context{page, false};
        for (const std::optional<Pending>& text : pending_)
            if (text && tagtext::holdsDoubleByteRun(text->bytes)) context.doubleByteInTag = true;
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (!pending_[slot]) continue;
            const Pending& text = *pending_[slot];
            std::string value = tagtext::fromEightBit(text.bytes, text.cut, context);
            tag_.*kSlotField[slot] = text.layout == Layout::Timestamp ? yearOf(std::move(value)) : std::move(value);
        }
    }

private:
    // False when the frame's bytes could not all be had.
    bool take(const WantedFrame& wanted, std::uint64_t contentPos, const FrameHeader& header) {
        const bool provisional = wanted.layout == Layout::Timestamp;
        if (final_[wanted.slot] || (provisional && yearFromTimestamp_)) return true;
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(header.size, kFrameCap));
        std::string_view data = bytes_.at(contentPos, length);
        if (data.size() < length) return false;
        bool truncated = length < header.size;

        std::string restored, inflated;
        bool compressed = false;
        if (version_ == 3) {
            const unsigned char flags = header.formatFlags;
            if (flags & 0x40) return true;  // encrypted: a later frame of its kind may be readable
            compressed = flags & 0x80;
            const std::size_t extra = (compressed ? 4 : 0) + ((flags & 0x20) ? 1 : 0);  // size, group
            if (data.size() < extra) return true;
            data.remove_prefix(extra);
        } else if (version_ == 4) {
            const unsigned char flags = header.formatFlags;
            if (flags & 0x04) return true;  // encrypted
            if ((flags & 0x02) || tagUnsynchronised_) {
                bool afterFF = false;
                resynchronise(data, restored, afterFF);
                data = restored;
            }
            compressed = flags & 0x08;
            const std::size_t extra = ((flags & 0x40) ? 1 : 0) + ((flags & 0x01) ? 4 : 0);  // group, data length
            if (data.size() < extra) return true;
            data.remove_prefix(extra);
        }
        if (compressed) {
            // Empty frames do not end the search for their kind, so many small compressed ones
            // could each inflate the most: the tag's inflating has a budget too, and every
            // frame costs at least a read's worth of it.
            if (inflated_ >= kMostHeld) return true;
            truncated = false;
            std::optional<std::string> out =
                inflateCapped(data, std::min<std::size_t>(kFrameCap, kMostHeld - inflated_), truncated);
            inflated_ += std::max(out ? out->size() : 0, kReadSize);
            if (!out) return true;  // unreadable
            inflated = std::move(*out);
            data = inflated;
        }

        // A frame that gives no text is as good as absent: a later one of its kind counts.
        const RawText text = frameText(data, wanted.layout, truncated);
        if (text.bytes.empty()) return true;
        if (text.encoding == 0) {
            // Never empty once decoded: every byte gives a character in some reading.
            pending_[wanted.slot] = Pending{std::string(text.bytes), text.cut, wanted.layout};
        } else {
            std::string value = decodeWide(text.encoding, text.bytes, text.cut);
            if (value.empty()) return true;
            tag_.*kSlotField[wanted.slot] = provisional ? yearOf(std::move(value)) : std::move(value);
            pending_[wanted.slot].reset();
        }
        if (provisional) {
            yearFromTimestamp_ = true;
        } else {
            final_[wanted.slot] = true;
            ++finalCount_;
        }
        return true;
    }

    // A v2.4 size whose bytes read differently as sync-safe and as plain: sync-safe is right
    // when a frame, the padding or the end follows it; otherwise plain, as iTunes writes it,
    // when a frame or the padding follows that.
    std::uint64_t v24Size(std::uint64_t pos, const FrameHeader& header) {
        const std::uint64_t start = pos + headerSize_;
        if (frameAt(start + header.size) || paddingOrEndAt(start + header.size)) return header.size;
        const std::uint64_t plainNext = start + header.plainSize;
        if (plainNext <= end_ && (frameAt(plainNext) || paddingOrEndAt(plainNext))) return header.plainSize;
        return header.size;
    }

    bool frameAt(std::uint64_t pos) {
        if (pos + headerSize_ > end_) return false;
        const std::string_view raw = bytes_.at(pos, headerSize_);
        if (raw.size() < headerSize_) return false;
        const FrameHeader header = parseHeader(raw, version_);
        return isStandardId(header.id()) && pos + headerSize_ + header.size <= end_;
    }

    bool paddingOrEndAt(std::uint64_t pos) {
        if (pos == end_) return true;
        if (pos > end_) return false;
        const std::string_view raw = bytes_.at(pos, 1);
        return raw.empty() || raw[0] == '\0';  // nothing more to read ends the tag as well
    }

    // The padding, the end, a frame, or an odd frame that one of these follows, a few deep.
    bool headerOrPaddingAt(std::uint64_t pos, int depth = 4) {
        if (paddingOrEndAt(pos)) return true;
        if (pos + headerSize_ > end_) return false;
        const std::string_view raw = bytes_.at(pos, headerSize_);
        if (raw.size() < headerSize_) return false;
        const FrameHeader header = parseHeader(raw, version_);
        const std::uint64_t next = pos + headerSize_ + header.size;
        if (next > end_) return false;
        if (isStandardId(header.id()) && header.size > 0) return true;
        return depth > 0 && headerOrPaddingAt(next, depth - 1);
    }

    // An 8-bit text as the frame holds it.
    struct Pending {
        std::string bytes;
        bool cut;
        Layout layout;
    };

    TagBytes& bytes_;
    const int version_;
    const bool tagUnsynchronised_;
    const std::uint64_t end_;  // tag position
    const std::size_t headerSize_;
    TagInfo& tag_;
    bool final_[kSlots] = {};
    std::size_t finalCount_ = 0;
    bool yearFromTimestamp_ = false;
    std::optional<Pending> pending_[kSlots];
    std::size_t inflated_ = 0;  // bytes inflated from compressed frames
};

// The tag-level layout: version, unsynchronisation, extended header. Unknown versions have an
// unknown layout and a size with a top bit set is a damaged header: no frame is read then.
void readFrames(const tagfile::ByteSource& source, std::string first, charset::LegacyCodePage page, TagInfo& tag) {
    if (first.size() < kTagHeaderSize) return;
    const std::string_view header(first.data(), kTagHeaderSize);
    const int version = byteAt(header, 3);
    const unsigned char flags = byteAt(header, 5);
    const std::optional<std::uint32_t> size = syncSafe(header.substr(6, 4));
    if (version < 2 || version > 4 || !size) return;
    // The v2.2 compression flag: no scheme was ever defined, so such a tag cannot be read.
    if (version == 2 && (flags & 0x40)) return;

    // v2.2 and v2.3 unsynchronisation covers the whole tag, the extended header included; v2.4
    // unsynchronisation is per frame. The footer lies past the declared size.
    const bool tagUnsynchronised = flags & 0x80;
    const std::uint64_t tagEnd = std::min<std::uint64_t>(kTagHeaderSize + *size, source.size());
    TagBytes bytes(source, std::move(first), tagEnd, tagUnsynchronised && version <= 3);

    std::uint64_t pos = 0;
    if (version >= 3 && (flags & 0x40)) {
        // v2.3: a plain size not counting itself; v2.4: sync-safe, counting itself.
        const std::string_view sizeBytes = bytes.at(0, 4);
        if (sizeBytes.size() < 4) return;
        std::uint64_t extendedSize = 0;
        if (version == 3) {
            extendedSize = 4 + std::uint64_t{bigEndian(sizeBytes)};
        } else if (const std::optional<std::uint32_t> v24Size = syncSafe(sizeBytes)) {
            extendedSize = *v24Size;
        }
        if (extendedSize < 4 || extendedSize > *size) return;
        pos = extendedSize;
    }
    FrameWalk walk(bytes, version, tagUnsynchronised, *size, tag);
    walk.run(pos);
    walk.finish(page);
}

}  // namespace

namespace filereaders {

TagInfo id3v2(const tagfile::ByteSource& source, charset::LegacyCodePage page) {
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kFirstRead)), '\0');
    std::size_t got = 0;
    if (!source.readAt(0, first.data(), first.size(), got)) return {};
    first.resize(got);
    if (!first.starts_with("ID3")) return {};
    TagInfo tag;
    tag.kind = TagInfo::Kind::Id3v2;
    readFrames(source, std::move(first), page, tag);
    tag.summary = summarytext::compose(tag);
    return tag;
}

}  // namespace filereaders

TagInfo ParseId3v2Tag(std::string_view head, charset::LegacyCodePage page) {
    return filereaders::id3v2(tagfile::MemorySource(head), page);
}

TagInfo ReadId3v2Tag(const std::string& path, charset::LegacyCodePage page) {
    const tagfile::ReadOnlyFile file(path);
    if (file.status() != tagfile::ReadOnlyFile::Status::Open) return filereaders::notOpen(file);
    return filereaders::id3v2(file, page);
}

}  // namespace quorvel
