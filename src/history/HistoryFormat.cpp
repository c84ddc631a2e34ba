/*
 * Holds the batch-file checks and parsing shared by the recorder and the reader: the state-record
 * check, the chained block check, parsing one block's records, and choosing the valid state
 * record. parseBlock reads each file's record through the row that the BatchKinds table gives for
 * the batch's kind and the record's type byte. A type that is not the kind's rejects the block at
 * once.
 */
#include "HistoryFormat.h"

#include "History.h"
#include "JournalFormat.h"

#include <limits>

namespace quorvel::history {

namespace {
using journal::hashBytes;
}  // namespace

// The hash covers every field, with check itself zeroed and seeded with 11. That is why a copy is
// taken by value.
std::uint64_t stateCheck(HistoryStateRecord r) {
    r.check = 0;
    return hashBytes(11, bytesOf(r));
}

// The header's hash continues from the previous block's check and then runs over the payload, so a
// block that is dropped, reordered or altered breaks the chain.
std::uint64_t blockCheck(std::uint64_t chain, const BlockHeader& h, std::string_view payload) {
    return hashBytes(hashBytes(chain, bytesOf(h)), payload);
}

bool parseBlock(std::string_view payload, std::uint64_t files, bool first, const BatchKinds& kinds,
                BatchContent& content) {
    RecordReader r(payload, content);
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
            // Empty strings are refused, and the count stays below what a uint32 index can name.
            r.require(!bytes.empty() && content.strings.size() < std::numeric_limits<std::uint32_t>::max());
            if (r.ok()) content.strings.emplace_back(bytes);
            continue;
        }
        const EntryRow* row = kinds.entry(content.summary.kind, type);
        // A type byte with no row for this batch's kind makes the whole block bad.
        if (row == nullptr) return false;
        HistoryEntry e;
        e.type = row->type;
        row->read(r, e);
        // The entry is appended only when its row read it whole.
        if (!r.ok()) break;
        content.entries.push_back(std::move(e));
        ++seen;
    }
    // The file records parsed must match the header's count, and a first block must have had its
    // header.
    return r.ok() && (!first || header) && seen == files;
}

int readState(int fd, std::uint64_t size, const BatchKinds& kinds, HistoryStateRecord& out) {
    bool found = false;
    for (int slot = 0; slot < 2; ++slot) {
        HistoryStateRecord r{};
        if (journal::readAll(fd, reinterpret_cast<char*>(&r), sizeof r, static_cast<std::uint64_t>(slot) * kStateSpacing) !=
            0)
            continue;
        // A slot that cannot be read whole, has the wrong magic or fails its check is skipped.
        if (r.magic != kStateMagic || r.check != stateCheck(r)) continue;
        // The valid slot with the higher seq wins, so a torn write of one slot falls back to the
        // other.
        if (!found || r.seq > out.seq) out = r;
        found = true;
    }
    if (!found) return kBadHistory;
    // A file shorter than what was written whole was cut by someone.
    const bool fits = kinds.find(static_cast<BatchKind>(out.kind)) != nullptr && out.flags <= (kEnded | kUndone) &&
                      out.committed >= kFirstBlock && out.committed <= size && out.files <= out.committed &&
                      out.handled <= out.files;
    // A kind the table does not know, an unknown flag bit, committed outside [kFirstBlock, size],
    // more files than committed bytes or handled beyond files all make the history bad.
    return fits ? 0 : kBadHistory;
}

}  // namespace quorvel::history
