// The batch kinds of the program, and the types of file their batches hold: each type's record
// and its undo side by side, then the table.

#include "BatchKinds.h"

#include "FileFailure.h"
#include "HistoryFormat.h"
#include "JournalFormat.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace quorvel {

// ---- reading and writing fields ----

void RecordWriter::text(std::string_view text) {
    // The length goes first as eight bytes, so RecordReader::text can bound it before taking the
    // bytes.
    put<std::uint64_t>(text.size());
    fields_.append(text);
}

// The field order here must match RecordReader::identity, which reads them back in the same order
// and sizes.
void RecordWriter::identity(const FileIdentity& id) {
    put(id.dev);
    put(id.ino);
    put(static_cast<std::uint32_t>(id.kind));
    put(id.birthSec);
    put(id.birthNsec);
    put(id.generation);
}

void RecordWriter::image(const BeforeImageRef& ref) {
    put(ref.offset);
    put(ref.length);
    put(ref.check);
}

// The first time some bytes are seen, they get the next number (the pool's size) and their own
// string record goes to pending_ at once. This record's fields are still held apart in fields_, so
// a reader meets each string before any record that names it. Example: a first text gets 0, a
// second distinct one 1, and a repeat of the first writes only 0.
void RecordWriter::pooled(std::string_view bytes) {
    auto it = pool_.find(bytes);
    if (it == pool_.end()) {
        it = pool_.emplace(std::string(bytes), static_cast<std::uint32_t>(pool_.size())).first;
        // The string's own record, before the record that names it.
        pending_.push_back(static_cast<char>(history::kStringRecord));
        const std::uint64_t size = bytes.size();
        pending_.append(reinterpret_cast<const char*>(&size), sizeof size);
        pending_.append(bytes);
    }
    put(it->second);
}

// Fails when length is over max or past the remaining bytes, and the remaining-bytes test cannot
// overflow. The view points into bytes_, so it lives only as long as they do.
std::string_view RecordReader::text(std::uint64_t max) {
    const auto length = get<std::uint64_t>();
    if (!ok_ || length > max || length > bytes_.size() - at_) {
        ok_ = false;
        return {};
    }
    const std::string_view out = bytes_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return out;
}

std::string RecordReader::path(bool absolute) {
    const std::string_view p = text(journal::kMaxPathBytes);
    // A failed text() gives an empty view, so that failure also lands here as not ok.
    if (p.empty() || p.find('\0') != std::string_view::npos || (absolute && p.front() != '/')) ok_ = false;
    return std::string(p);
}

std::string RecordReader::name() {
    const std::string_view item = text(255);
    require(!item.empty() && item != "." && item != ".." && item.find('/') == std::string_view::npos &&
            item.find('\0') == std::string_view::npos);
    return std::string(item);
}

// The kind is cast even when out of range, so callers must check ok() before they trust id.kind.
FileIdentity RecordReader::identity() {
    FileIdentity id;
    id.dev = get<std::uint64_t>();
    id.ino = get<std::uint64_t>();
    const auto kind = get<std::uint32_t>();
    id.birthSec = get<std::int64_t>();
    id.birthNsec = get<std::uint32_t>();
    id.generation = get<std::uint32_t>();
    if (kind > static_cast<std::uint32_t>(FileIdentity::Kind::Generation) || id.birthNsec >= 1'000'000'000) ok_ = false;
    id.kind = static_cast<FileIdentity::Kind>(kind);
    return id;
}

BeforeImageRef RecordReader::image() {
    BeforeImageRef ref;
    ref.offset = get<std::uint64_t>();
    ref.length = get<std::uint64_t>();
    ref.check = get<std::uint64_t>();
    // Where no file can end.
    require(ref.offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
            ref.length <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - ref.offset);
    return ref;
}

std::string_view RecordReader::pooled() {
    const auto index = get<std::uint32_t>();
    require(index < content_.strings.size());
    // require only clears ok_, so the ok_ test is what keeps a bad index from being used on
    // strings.
    return ok_ ? std::string_view(content_.strings[index]) : std::string_view();
}

namespace {

constexpr std::uint64_t kMaxFileLength = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Whether the entry at path is still the file the batch left there.
bool stillThere(const std::string& path, const FileIdentity& identity, FileFacts& facts) {
    // False both when nothing is at path and when another file took its place.
    return factsAt(path, facts) == 0 && sameFile(identity, facts.identity);
}

bool taken(UndoContext& context, const std::string& path) {
    FileStatus status;
    // linkStatus is used, so a dangling symbolic link still counts as taken.
    return context.files().linkStatus(path, status) == 0;
}

// ---- inserted: the text comes out again ----

void writeInserted(RecordWriter& out, const HistoryEntry& e) {
    out.text(e.path);
    out.identity(e.identity);
    out.put(e.span.lengthBefore);
    out.put(e.span.offset);
    out.pooled(e.span.bytes);
    out.put(e.span.oldHead.length);
    out.put(e.span.oldHead.hash);
}

void readInserted(RecordReader& in, HistoryEntry& e) {
    e.path = in.path(true);
    e.identity = in.identity();
    e.span.lengthBefore = in.get<std::uint64_t>();
    e.span.offset = in.get<std::uint64_t>();
    e.span.bytes = in.pooled();
    e.span.oldHead.length = in.get<std::uint64_t>();
    e.span.oldHead.hash = in.get<std::uint64_t>();
    // The bytes start within the old length, the new length fits in off_t, and the checked head is
    // no longer than kCheckBytes or the bytes after offset. Example: lengthBefore 100 and offset
    // 90 limit oldHead.length to min(kCheckBytes, 10).
    in.require(e.span.offset <= e.span.lengthBefore && e.span.lengthBefore <= kMaxFileLength - e.span.bytes.size() &&
               e.span.oldHead.length <= std::min(journal::kCheckBytes, e.span.lengthBefore - e.span.offset));
}

UndoOutcome undoInserted(UndoContext& context, const BatchContent&, const HistoryEntry& e, bool dryRun) {
    UndoOutcome outcome{e.type, e.path, {}, 0, false};
    // kAlreadyAsBefore becomes a flag with error 0. Every other value, 0 included, is passed on as
    // the error.
    const int err = context.removeInsertion(e.path, e.identity, e.span, dryRun);
    if (err == kAlreadyAsBefore)
        outcome.alreadyAsBefore = true;
    else
        outcome.error = err;
    return outcome;
}

// ---- moved: back to the old name, never over a file that took it ----

void writeMoved(RecordWriter& out, const HistoryEntry& e) {
    out.text(e.path);
    out.text(e.to);
    out.identity(e.identity);
}

void readMoved(RecordReader& in, HistoryEntry& e) {
    // Both paths are read as not absolute, so the undo turns them into full paths through
    // batch.absolute.
    e.path = in.path(false);
    e.to = in.path(false);
    e.identity = in.identity();
}

// The copy is found by its identity, not its name. If it is back at the old name already, the list
// is still told to follow. If neither name holds it, the error says whether the new name is used
// by another file or stands empty.
UndoOutcome undoMoved(UndoContext& context, const BatchContent& batch, const HistoryEntry& e, bool dryRun) {
    const std::string now = batch.absolute(e.to);
    const std::string back = batch.absolute(e.path);
    UndoOutcome outcome{e.type, now, back, 0, false};
    FileFacts facts;
    if (!stillThere(now, e.identity, facts)) {
        // Moved back already (an undo stopped before it could say so), or by hand.
        if (stillThere(back, e.identity, facts)) {
            outcome.alreadyAsBefore = true;
            if (!dryRun) context.follow(e.to, e.path);
        } else {
            outcome.error = taken(context, now) ? kChangedSinceBatch : ENOENT;
        }
        return outcome;
    }
    if (dryRun) {
        // A dry run reports a taken old name first. Otherwise it reports whatever heldBack says
        // about the file now.
        outcome.error = taken(context, back) ? kOldPlaceTaken : context.files().heldBack(now);
        return outcome;
    }
    // A file that appears at the old name after the dry run is never replaced, and EEXIST is
    // reported the same way the dry run reports it.
    const int err = context.files().moveNoReplace(now, back);
    outcome.error = err == EEXIST ? kOldPlaceTaken : err;
    if (err == 0) context.follow(e.to, e.path);
    return outcome;
}

// ---- copied: the copy goes to the trash while it is still exactly as made ----

void writeCopied(RecordWriter& out, const HistoryEntry& e) {
    // A copy's record is a move's record (source, copy, the copy's identity) followed by its size
    // and modification time.
    writeMoved(out, e);
    out.put(e.size);
    out.put(e.mtimeNs);
}

void readCopied(RecordReader& in, HistoryEntry& e) {
    readMoved(in, e);
    e.size = in.get<std::uint64_t>();
    e.mtimeNs = in.get<std::int64_t>();
}

UndoOutcome undoCopied(UndoContext& context, const BatchContent& batch, const HistoryEntry& e, bool dryRun) {
    const std::string copy = batch.absolute(e.to);
    UndoOutcome outcome{e.type, copy, {}, 0, false};
    FileFacts facts;
    // Only ENOENT counts as gone. Other failures to read facts fall through to the next test and
    // come out as kChangedSinceBatch.
    if (factsAt(copy, facts) == ENOENT) {
        // Gone already: nothing of the batch is left to take back.
        outcome.alreadyAsBefore = true;
        return outcome;
    }
    // Size and modification time must also match, so a copy edited since the batch is left in
    // place.
    if (!stillThere(copy, e.identity, facts) || facts.size != e.size || facts.mtimeNs != e.mtimeNs) {
        outcome.error = kChangedSinceBatch;
        return outcome;
    }
    // heldBack applies to dry runs too, and a dry run ends here with its result, 0 or the reason.
    if (const int held = context.files().heldBack(copy); dryRun || held != 0) {
        outcome.error = held;
        return outcome;
    }
    TrashedItem where;
    int err = context.desktop().moveToTrash(copy, where);
    // As a delete does: gone for good only when the user agrees.
    if (err == kNoTrash && context.mayRemoveForGood()) err = context.files().remove(copy);
    outcome.error = err;
    return outcome;
}

// ---- trashed: back from where the trash put it ----

void writeTrashed(RecordWriter& out, const HistoryEntry& e) {
    out.text(e.path);
    out.text(e.trashFolder);
    out.text(e.item);
    out.identity(e.identity);
}

void readTrashed(RecordReader& in, HistoryEntry& e) {
    e.path = in.path(false);
    e.trashFolder = in.path(true);
    e.item = in.name();
    e.identity = in.identity();
}

UndoOutcome undoTrashed(UndoContext& context, const BatchContent& batch, const HistoryEntry& e, bool dryRun) {
    const std::string back = batch.absolute(e.path);
    // The trashed file is looked for in the trash folder's "files" subfolder under its item name.
    const std::string item = e.trashFolder + "/files/" + e.item;
    UndoOutcome outcome{e.type, back, back, 0, false};
    FileFacts facts;
    if (!stillThere(item, e.identity, facts)) {
        if (stillThere(back, e.identity, facts)) {
            outcome.alreadyAsBefore = true;
            if (!dryRun) context.relist(e.path);
        } else {
            outcome.error = taken(context, item) ? kChangedSinceBatch : kNotInTrash;
        }
        return outcome;
    }
    if (dryRun) {
        outcome.error = taken(context, back) ? kOldPlaceTaken : 0;
        return outcome;
    }
    const int err = context.files().moveNoReplace(item, back);
    outcome.error = err == EEXIST ? kOldPlaceTaken : err;
    if (err != 0) return outcome;
    // The trash no longer lists it.
    (void)context.files().remove(e.trashFolder + "/info/" + e.item + ".trashinfo");
    context.relist(e.path);
    return outcome;
}

// ---- deleted for good: nothing to bring back, said so ----

void writeDeleted(RecordWriter& out, const HistoryEntry& e) { out.text(e.path); }

void readDeleted(RecordReader& in, HistoryEntry& e) { e.path = in.path(false); }

UndoOutcome undoDeleted(UndoContext&, const BatchContent& batch, const HistoryEntry& e, bool) {
    // Every deleted-for-good file yields kNotRestorable, and a dry run says the same.
    return {e.type, batch.absolute(e.path), {}, kNotRestorable, false};
}

// ---- the table ----

constexpr EntryRow kInserted{EntryType::Inserted, writeInserted, readInserted, undoInserted, "已去掉加入的内容"};
// No undone text here, so the front end names the place the file went back to. knownWhereItWent is
// set because the user knows a moved file by its new name.
constexpr EntryRow kMoved{EntryType::Moved, writeMoved, readMoved, undoMoved, nullptr, true};
constexpr EntryRow kCopied{EntryType::Copied, writeCopied, readCopied, undoCopied, "已移到回收站", true};
constexpr EntryRow kTrashed{EntryType::Trashed, writeTrashed, readTrashed, undoTrashed, "已从回收站放回"};
// An empty text, unlike the null of kMoved, tells the front end not to name a place.
constexpr EntryRow kDeletedForGood{EntryType::DeletedForGood, writeDeleted, readDeleted, undoDeleted, ""};

constexpr const EntryRow* kInsertionFiles[] = {&kInserted};
constexpr const EntryRow* kCopyFiles[] = {&kCopied};
constexpr const EntryRow* kMoveFiles[] = {&kMoved};
// A delete batch can hold both types, because files without a trash go for good.
constexpr const EntryRow* kDeleteFiles[] = {&kTrashed, &kDeletedForGood};

// Rename reuses the move's entry list, so a renamed file is written, read and undone exactly as a
// moved one. Only the insertion row sets failsWithoutStateFolder.
constexpr BatchKindRow kRows[] = {
    {BatchKind::Insertion, "加入内容", kInsertionFiles, true},
    {BatchKind::Copy, "复制文件", kCopyFiles},
    {BatchKind::Move, "移动文件", kMoveFiles},
    {BatchKind::Rename, "MP3更名", kMoveFiles},
    {BatchKind::Delete, "删除文件", kDeleteFiles},
};

}  // namespace

// A linear search that returns the first row with the id, or null.
const BatchKindRow* BatchKinds::find(BatchKind id) const {
    for (const BatchKindRow& row : rows_)
        if (row.id == id) return &row;
    return nullptr;
}

// Null when the kind is unknown or the type byte is not one this kind's batches hold, so a reader
// can reject a record that does not belong in such a batch.
const EntryRow* BatchKinds::entry(BatchKind kind, std::uint8_t type) const {
    const BatchKindRow* row = find(kind);
    if (row == nullptr) return nullptr;
    for (const EntryRow* e : row->entries)
        if (static_cast<std::uint8_t>(e->type) == type) return e;
    return nullptr;
}

// Returns the first row listing the type. Move and Rename share kMoved, so either way the same row
// comes back.
const EntryRow* BatchKinds::entry(EntryType type) const {
    for (const BatchKindRow& row : rows_)
        for (const EntryRow* e : row.entries)
            if (e->type == type) return e;
    return nullptr;
}

const BatchKinds& batchKinds() {
    // A function-local static, so the table is built once and safely even when first used from
    // several threads.
    static const BatchKinds kinds{kRows};
    return kinds;
}

const char* batchKindText(BatchKind kind, const BatchKinds& kinds) {
    const BatchKindRow* row = kinds.find(kind);
    // An unknown kind gives an empty text, never null.
    return row != nullptr ? row->text : "";
}

}  // namespace quorvel
