// The undo history's reader over any block of records: the first byte picks the batch kind, the
// second whether it is the first block and how many files it claims. Whatever it takes must be
// of the kind's own types, and must come back the same when written by the rows and read again.

#include "FuzzSupport.h"
#include "HistoryFormat.h"

namespace {

using namespace quorvel;

bool same(const HistoryEntry& a, const HistoryEntry& b) {
    return a.type == b.type && a.path == b.path && a.to == b.to && a.trashFolder == b.trashFolder && a.item == b.item &&
           a.identity == b.identity && a.size == b.size && a.mtimeNs == b.mtimeNs && a.span.bytes == b.span.bytes &&
           a.span.lengthBefore == b.span.lengthBefore && a.span.offset == b.span.offset &&
           a.span.oldHead == b.span.oldHead && a.image == b.image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const BatchKindRow> rows = batchKinds().rows();
    const BatchKind kind = rows[data[0] % rows.size()].id;
    const bool first = (data[1] & 1) != 0;
    const std::uint64_t files = data[1] >> 1;
    const std::string_view payload(reinterpret_cast<const char*>(data + 2), size - 2);

    BatchContent content;
    content.summary.kind = kind;
    if (!history::parseBlock(payload, files, first, batchKinds(), content)) return 0;
    FUZZ_REQUIRE(content.entries.size() == files);

    // Written again by the rows, read again: the same files.
    std::string again;
    again.push_back(static_cast<char>(history::kHeaderRecord));
    history::putText(again, content.cwd);
    RecordWriter::Pool pool;
    for (const HistoryEntry& e : content.entries) {
        const EntryRow* row = batchKinds().entry(kind, static_cast<std::uint8_t>(e.type));
        FUZZ_REQUIRE(row != nullptr);
        RecordWriter out(again, pool);
        row->write(out, e);
        again.push_back(static_cast<char>(e.type));
        again.append(out.fields());
    }
    BatchContent reread;
    reread.summary.kind = kind;
    FUZZ_REQUIRE(history::parseBlock(again, files, true, batchKinds(), reread));
    FUZZ_REQUIRE(reread.cwd == content.cwd && reread.entries.size() == content.entries.size());
    for (std::size_t i = 0; i < files; ++i) FUZZ_REQUIRE(same(reread.entries[i], content.entries[i]));
    return 0;
}
