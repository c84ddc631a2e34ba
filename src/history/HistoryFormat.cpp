#include "HistoryFormat.h"

#include "JournalFormat.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvel::history {

namespace {

using journal::hashBytes;

constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Reads fields from a payload; any read past its end, or a value out of its bounds, marks it
// bad for good.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    T get() {
        T value{};
        if (!ok_ || bytes_.size() - at_ < sizeof value) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string_view text(std::uint64_t max) {
        const auto length = get<std::uint64_t>();
        if (!ok_ || length > max || length > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        const std::string_view out = bytes_.substr(at_, static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return out;
    }
    // A path: not empty, no zero byte, at most a path's length; absolute when asked.
    std::string path(bool absolute) {
        const std::string_view p = text(journal::kMaxPathBytes);
        if (p.empty() || p.find('\0') != std::string_view::npos || (absolute && p.front() != '/')) ok_ = false;
        return std::string(p);
    }
    FileIdentity identity() {
        FileIdentity id;
        id.dev = get<std::uint64_t>();
        id.ino = get<std::uint64_t>();
        const auto kind = get<std::uint32_t>();
        id.birthSec = get<std::int64_t>();
        id.birthNsec = get<std::uint32_t>();
        id.generation = get<std::uint32_t>();
        if (kind > static_cast<std::uint32_t>(FileIdentity::Kind::Generation) || id.birthNsec >= 1'000'000'000)
            ok_ = false;
        id.kind = static_cast<FileIdentity::Kind>(kind);
        return id;
    }
    void require(bool condition) { ok_ = ok_ && condition; }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::uint64_t stateCheck(HistoryStateRecord r) {
    r.check = 0;
    return hashBytes(11, bytesOf(r));
}

std::uint64_t blockCheck(std::uint64_t chain, const BlockHeader& h, std::string_view payload) {
    return hashBytes(hashBytes(chain, bytesOf(h)), payload);
}

bool parseBlock(std::string_view payload, std::uint64_t files, bool first, BatchContent& content) {
    Reader r(payload);
    std::uint64_t seen = 0;
    bool header = false;
    while (r.ok() && !r.atEnd()) {
        const auto type = r.get<std::uint8_t>();
        if (!r.ok()) break;
        if (type == kHeaderRecord) {
            // Only the first record of the first block.
            r.require(first && !header && seen == 0 && content.strings.empty());
            const std::string_view cwd = r.text(journal::kMaxPathBytes);
            r.require(cwd.empty() || (cwd.front() == '/' && cwd.find('\0') == std::string_view::npos));
            content.cwd = std::string(cwd);
            header = true;
            continue;
        }
        r.require(!first || header);
        if (type == kStringRecord) {
            const std::string_view bytes = r.text(journal::kMaxTextBytes);
            r.require(!bytes.empty() && content.strings.size() < std::numeric_limits<std::uint32_t>::max());
            if (r.ok()) content.strings.emplace_back(bytes);
            continue;
        }
        HistoryEntry e;
        switch (type) {
        case kInserted: {
            e.path = r.path(true);
            e.identity = r.identity();
            e.span.lengthBefore = r.get<std::uint64_t>();
            e.span.offset = r.get<std::uint64_t>();
            const auto index = r.get<std::uint32_t>();
            e.span.oldHead.length = r.get<std::uint64_t>();
            e.span.oldHead.hash = r.get<std::uint64_t>();
            r.require(index < content.strings.size());
            if (!r.ok()) break;
            const std::string& bytes = content.strings[index];
            e.span.bytes = bytes;
            r.require(e.span.offset <= e.span.lengthBefore && e.span.lengthBefore <= kMaxFileLength - bytes.size() &&
                      e.span.oldHead.length <= std::min(journal::kCheckBytes, e.span.lengthBefore - e.span.offset));
            break;
        }
        case kMoved:
        case kCopied:
            e.path = r.path(false);
            e.to = r.path(false);
            e.identity = r.identity();
            if (type == kCopied) {
                e.size = r.get<std::uint64_t>();
                e.mtimeNs = r.get<std::int64_t>();
            }
            break;
        case kTrashed: {
            e.path = r.path(false);
            e.trashFolder = r.path(true);
            const std::string_view item = r.text(255);
            r.require(!item.empty() && item != "." && item != ".." && item.find('/') == std::string_view::npos &&
                      item.find('\0') == std::string_view::npos);
            e.item = std::string(item);
            e.identity = r.identity();
            break;
        }
        case kDeletedForGood:
            e.path = r.path(false);
            break;
        default:
            r.require(false);
        }
        if (!r.ok()) break;
        e.type = static_cast<HistoryEntry::Type>(type);
        content.entries.push_back(std::move(e));
        ++seen;
    }
    return r.ok() && (!first || header) && seen == files;
}

int readState(int fd, std::uint64_t size, HistoryStateRecord& out) {
    bool found = false;
    for (int slot = 0; slot < 2; ++slot) {
        HistoryStateRecord r{};
        if (journal::readAll(fd, reinterpret_cast<char*>(&r), sizeof r, static_cast<std::uint64_t>(slot) * kStateSpacing) !=
            0)
            continue;
        if (r.magic != kStateMagic || r.check != stateCheck(r)) continue;
        if (!found || r.seq > out.seq) out = r;
        found = true;
    }
    if (!found) return kBadHistory;
    // A file shorter than what was written whole was cut by someone.
    const bool fits = out.kind >= 1 && out.kind <= 5 && out.flags <= (kEnded | kUndone) &&
                      out.committed >= kFirstBlock && out.committed <= size && out.files <= out.committed &&
                      out.handled <= out.files;
    return fits ? 0 : kBadHistory;
}

}  // namespace quorvel::history
