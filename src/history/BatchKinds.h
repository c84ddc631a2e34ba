#pragma once

// The batch kinds, one row per command whose batches can be undone: its number in the batch
// file, what the user calls it, and the files its batches hold, each type with its record (how it
// is written and read back) and its undo. The batch file's format and its reader follow the
// table (BatchKinds.cpp), so a new kind is a row there and the per-file step of its command.

#include "BeforeImages.h"
#include "DesktopPort.h"
#include "FileSystem.h"
#include "HistoryEntry.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvel {

// Looks byte strings up by view, without a copy.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The fields of one file's record as its row writes them.
class RecordWriter {
public:
    using Pool = std::unordered_map<std::string, std::uint32_t, BytesHash, std::equal_to<>>;
    // pending: the batch's records so far, where the strings the record names go first.
    RecordWriter(std::string& pending, Pool& pool) : pending_(pending), pool_(pool) {}

    template <typename T>
    void put(T value) {
        fields_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view text);
    void identity(const FileIdentity& id);
    void image(const BeforeImageRef& ref);
    // Bytes many files of the batch share (an insertion's text): kept once, named by number.
    void pooled(std::string_view bytes);

    const std::string& fields() const { return fields_; }

private:
    std::string& pending_;
    Pool& pool_;
    std::string fields_;
};

// Reads a record's fields back; any read past its end, or a value out of its bounds, marks it
// bad for good.
class RecordReader {
public:
    RecordReader(std::string_view bytes, const BatchContent& content) : bytes_(bytes), content_(content) {}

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
    std::string_view text(std::uint64_t max);
    // A path: not empty, no zero byte, at most a path's length; absolute when asked.
    std::string path(bool absolute);
    // A file name in a folder: not empty, not "." or "..", no "/" or zero byte.
    std::string name();
    FileIdentity identity();
    BeforeImageRef image();
    // One of the batch's shared byte strings, read before.
    std::string_view pooled();
    void require(bool condition) { ok_ = ok_ && condition; }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    const BatchContent& content_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// What an undo did with one file, as the front ends tell it.
struct UndoOutcome {
    EntryType type = EntryType::Inserted;
    std::string path;    // where the file is before the undo (the copy, the trashed item's old place...)
    std::string target;  // moved back, or put back from the trash: where it goes
    int error = 0;       // 0, a remark (isWarning), or why the file was left as it is
    bool alreadyAsBefore = false;  // nothing to do: the file is as it was before the batch
};

class BeforeImageReader;

// What an undo handler reaches besides the file facts: the ports, the list, the journal's
// removal, the batch's before-images.
class UndoContext {
public:
    virtual ~UndoContext() = default;
    virtual FileSystem& files() = 0;
    virtual DesktopPort& desktop() = 0;
    // Whether a file whose volume has no trash may go for good: asked once per undo.
    virtual bool mayRemoveForGood() = 0;
    // A file went back: the list entry that reads now reads back from then on.
    virtual void follow(const std::string& now, const std::string& back) = 0;
    // A file came back from the trash: the list holds it again.
    virtual void relist(const std::string& path) = 0;
    // Takes an insertion's bytes out of the file through the journal, as removeInsertion does
    // (kAlreadyAsBefore: nothing to do).
    [[nodiscard]] virtual int removeInsertion(const std::string& path, const FileIdentity& identity,
                                              const InsertedSpan& span, bool dryRun) = 0;
    // The before-images of the batch being undone, opened at the first use: 0, or why there
    // are none to read (kBeforeImageLost, kUntrustedJournal, an errno).
    [[nodiscard]] virtual int beforeImages(BeforeImageReader*& reader) = 0;
};

// One type of file a batch holds.
struct EntryRow {
    EntryType type;
    // The record's fields after its type byte, and back.
    void (*write)(RecordWriter& out, const HistoryEntry& entry);
    void (*read)(RecordReader& in, HistoryEntry& entry);
    // Takes the file back where it is still as the batch left it; a dry run only says what it would do.
    UndoOutcome (*undo)(UndoContext& context, const BatchContent& batch, const HistoryEntry& entry, bool dryRun);
    // What `quorvel-cli undo` says it did; none: where the file went back to.
    const char* undoneText;
    // The user knows the file by where the batch put it (to), not by where it was (path).
    bool knownWhereItWent = false;
};

struct BatchKindRow {
    BatchKind id;
    const char* text;  // what the user calls the command: "加入内容"
    std::span<const EntryRow* const> entries;
    // Its files fail when the state folder is refused, which says so already: no notice of
    // its own that the batch runs unrecorded.
    bool failsWithoutStateFolder = false;
};

// A table of batch kinds; the program's is batchKinds(), a test may add rows of its own.
class BatchKinds {
public:
    explicit BatchKinds(std::span<const BatchKindRow> rows) : rows_(rows) {}
    std::span<const BatchKindRow> rows() const { return rows_; }
    const BatchKindRow* find(BatchKind id) const;
    // The row of type among those a batch of kind holds; none when it holds no such files.
    const EntryRow* entry(BatchKind kind, std::uint8_t type) const;
    const EntryRow* entry(EntryType type) const;

private:
    std::span<const BatchKindRow> rows_;
};

const BatchKinds& batchKinds();

// "加入内容", "复制文件", ...: what the user calls the batch's command.
const char* batchKindText(BatchKind kind, const BatchKinds& kinds = batchKinds());

}  // namespace quorvel
