#pragma once

// The batch file's layout: what the recording writes and what the history reads back, kept in
// one place so that the two cannot drift apart. The records of the files follow the batch kinds'
// table.

#include "BatchKinds.h"
#include "JournalFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

struct HistoryStateRecord {
    std::uint64_t magic;
    std::uint64_t seq;
    std::uint64_t batchId;   // seeds the chain of block checks
    std::uint32_t kind;
    std::uint32_t flags;
    std::int64_t started;
    std::uint64_t committed;  // blocks [kFirstBlock, committed) are whole
    std::uint64_t files;      // file records in them
    std::uint64_t handled;    // of those, dealt with by an undo, newest first
    std::uint64_t chain;      // the check of the last whole block
    std::uint64_t check;
};

namespace history {

using journal::bytesOf;

constexpr std::uint64_t kStateMagic = 0x5156485354415431ULL;  // "QVHSTAT1"
constexpr std::uint64_t kBlockMagic = 0x515648424c4f434bULL;  // "QVHBLOCK"
constexpr std::uint64_t kStateSpacing = 512;                   // two records, never in one sector
constexpr std::uint64_t kFirstBlock = 4096;
constexpr std::uint32_t kEnded = 1;
constexpr std::uint32_t kUndone = 2;

struct BlockHeader {
    std::uint64_t magic;
    std::uint64_t length;  // payload bytes
    std::uint64_t files;   // file records in the payload
};

// The batch file's own records; any other first byte is the EntryType of one of its files.
enum RecordType : std::uint8_t {
    kHeaderRecord = 1,
    kStringRecord = 2,
};

template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void putText(std::string& out, std::string_view text) {
    put<std::uint64_t>(out, text.size());
    out.append(text);
}

std::uint64_t stateCheck(HistoryStateRecord r);
std::uint64_t blockCheck(std::uint64_t chain, const BlockHeader& h, std::string_view payload);

// Parses one block's records into content, each file's by its type's row among those of the
// batch's kind. false when any field is out of its bounds or a type is not the kind's.
bool parseBlock(std::string_view payload, std::uint64_t files, bool first, const BatchKinds& kinds,
                BatchContent& content);

// The newer of the two state records, checked against the file's length and the kinds. 0, or
// kBadHistory.
int readState(int fd, std::uint64_t size, const BatchKinds& kinds, HistoryStateRecord& out);

}  // namespace history
}  // namespace quorvel
