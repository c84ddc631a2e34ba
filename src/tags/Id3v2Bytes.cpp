#include "Id3v2Bytes.h"

#include <zlib.h>

#include <cstring>

namespace quorvel::id3v2bytes {
namespace {

// A tag-wide unsynchronised tag past the first read is read through in steps of this much.
constexpr std::size_t kStreamStep = 256 * 1024;

}  // namespace

void resynchronise(std::string_view bytes, std::string& out, bool& afterFF) {
    std::size_t i = 0;
    if (afterFF && !bytes.empty()) {
        if (bytes[0] == '\0') i = 1;
        afterFF = false;
    }
    while (i < bytes.size()) {
        const void* ff = std::memchr(bytes.data() + i, 0xFF, bytes.size() - i);
        if (ff == nullptr) {
            out.append(bytes.substr(i));
            return;
        }
        const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(ff) - bytes.data()) + 1;
        out.append(bytes.substr(i, next - i));
        i = next;
        if (i == bytes.size()) {
            afterFF = true;
            return;
        }
        if (bytes[i] == '\0') ++i;
    }
}

TagBytes::TagBytes(const tagfile::ByteSource& source, std::string first, std::uint64_t tagEnd, bool unsynchronised)
    : source_(source), tagEnd_(tagEnd), unsynchronised_(unsynchronised), bytesRead_(first.size()) {
    if (!unsynchronised_) {
        windows_[0].bytes = std::move(first);
        return;
    }
    const std::size_t rawEnd = static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), tagEnd_));
    if (rawEnd > kTagHeaderSize)
        resynchronise(std::string_view(first).substr(kTagHeaderSize, rawEnd - kTagHeaderSize), stream_, afterFF_);
    rawNext_ = std::max(rawEnd, kTagHeaderSize);
}

// Two windows, so that a look ahead at a later frame does not throw away the one in hand.
std::string_view TagBytes::storedAt(std::uint64_t offset, std::size_t length) {
    if (offset >= tagEnd_) return {};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, tagEnd_ - offset));
    for (std::size_t k = 0; k < 2; ++k) {
        const Window& window = windows_[k];
        if (window.holds(offset, length)) {
            recent_ = k;
            return std::string_view(window.bytes).substr(static_cast<std::size_t>(offset - window.offset), length);
        }
    }
    // A read just past the recent window means small frames one after the other: read
    // further each time. A longer jump means a large frame was seeked past: a small read
    // again.
    const Window& last = windows_[recent_];
    const bool readingOn = offset >= last.offset && offset <= last.offset + last.bytes.size() + kReadSize;
    lookAhead_ = readingOn ? std::min(2 * lookAhead_, kMostLookAhead) : kReadSize;
    recent_ = 1 - recent_;
    Window& window = windows_[recent_];
    window.bytes.clear();
    window.offset = offset;
    read(offset, static_cast<std::size_t>(std::min<std::uint64_t>(length + lookAhead_, tagEnd_ - offset)),
         window.bytes);
    return std::string_view(window.bytes).substr(0, length);
}

std::string_view TagBytes::restoredAt(std::uint64_t pos, std::size_t length) {
    dropBefore(keepFrom_);
    std::string raw;
    while (streamPos_ + stream_.size() < pos + length && rawNext_ < tagEnd_ && stream_.size() < kMostHeld) {
        raw.clear();
        const std::size_t got =
            read(rawNext_, static_cast<std::size_t>(std::min<std::uint64_t>(kStreamStep, tagEnd_ - rawNext_)), raw);
        if (got == 0) break;
        rawNext_ += got;
        resynchronise(raw, stream_, afterFF_);
        dropBefore(keepFrom_);
    }
    if (pos < streamPos_ || pos >= streamPos_ + stream_.size()) return {};
    return std::string_view(stream_).substr(static_cast<std::size_t>(pos - streamPos_), length);
}

void TagBytes::dropBefore(std::uint64_t pos) {
    if (pos <= streamPos_) return;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(pos - streamPos_, stream_.size()));
    stream_.erase(0, n);
    streamPos_ += n;
}

std::size_t TagBytes::read(std::uint64_t offset, std::size_t length, std::string& out) {
    if (bytesRead_ >= kMostRead) return 0;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, kMostRead - bytesRead_));
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t got = 0;
    if (!source_.readAt(offset, out.data() + start, length, got)) got = 0;
    out.resize(start + got);
    // A short read near the end of the tag counts as a whole one, so that the budget also
    // bounds the number of reads.
    bytesRead_ += std::max(length, kReadSize);
    return got;
}

std::optional<std::string> inflateCapped(std::string_view in, std::size_t most, bool& truncated) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    std::string out(most, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    if (result == Z_STREAM_END) return out;
    if (result == Z_BUF_ERROR && !out.empty()) {
        truncated = true;
        return out;
    }
    return std::nullopt;
}

}  // namespace quorvel::id3v2bytes
