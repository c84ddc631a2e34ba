#pragma once

// Before-images: the bytes a change replaced, kept in the state folder for its undo where the
// batch's record alone cannot reverse the change (a file's contents converted to another
// encoding). One file per batch beside its history file ("before-" + the batch file's stamp +
// ".qb"), under the folder's rules plus one more: a file with a second link is not ours either.
// All of them together stay under a cap the user sets; a batch that needs room drops the oldest
// batches' before-images first, never one still being recorded.
//
// A file holds a header (magic, the batch's id, its check) and then the images one after the
// other. The history record of a file names its image (where, how long, its check). The check is
// seeded with the batch's id and the image's place, so an image of another batch or place, one
// cut short and one changed in any byte fail it, and no byte of an image is handed out before
// the whole image has passed it.

#include "Fd.h"
#include "FileIo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class StateFolder;

// Where a file's replaced bytes lie in its batch's before-image file.
struct BeforeImageRef {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t check = 0;
    bool operator==(const BeforeImageRef&) const = default;
};

inline constexpr std::uint64_t kDefaultBeforeImageCap = std::uint64_t{2} << 30;
// The file of the state folder that sets the cap: a size such as "2GiB", "500 MiB" or "0" (no
// before-images: every batch that needs them is not undoable). The folder is where the images
// are, so every process that keeps them (the window, each quorvel-cli command) reads the same cap.
inline constexpr const char* kBeforeImageCapName = "undo-cap";

// The cap in force: the setting, or the default where it is missing or cannot be used.
struct BeforeImageCap {
    std::uint64_t bytes = kDefaultBeforeImageCap;
    std::string notice;  // the line for the user when a setting was there but not used
};
BeforeImageCap readBeforeImageCap(const StateFolder& folder);

// "2GiB", "2 G", "1536M", "0", "4096": a number of bytes with an optional binary unit (K, M, G,
// T, with or without "iB"/"B", any case). False for anything else, and past 2^63.
bool parseByteSize(std::string_view text, std::uint64_t& bytes);
// "0 B", "512 B", "1.5 KiB", "2 GiB": one decimal at most, dropped when zero.
std::string byteSizeText(std::uint64_t bytes);

// What the folder's before-images take together, and the files that were not counted.
struct BeforeImageUsage {
    std::uint64_t bytes = 0;
    std::vector<std::string> notices;
};
BeforeImageUsage beforeImageUsage(const StateFolder& folder);

// "history-STAMP.qh" -> "before-STAMP.qb".
std::string beforeImageName(std::string_view batchName);
// Removes the before-images of the batch file named, if any.
void dropBeforeImages(const StateFolder& folder, std::string_view batchName);

// The before-images of one batch as it runs. Its file is made at the first image and locked for
// the batch's life, so no other batch drops it meanwhile.
class BeforeImageWriter {
public:
    // folder: the state folder's path; batchName: the batch file's name; batchId: its id;
    // hooks: where tests fail or kill its writes.
    BeforeImageWriter(std::string folder, std::string batchName, std::uint64_t batchId,
                      fileio::IoHooks* hooks = nullptr);
    ~BeforeImageWriter();
    BeforeImageWriter(const BeforeImageWriter&) = delete;
    BeforeImageWriter& operator=(const BeforeImageWriter&) = delete;

    // Keeps bytes (or length bytes of the open file fd from offset, read piece by piece) and
    // names them in ref. 0; kBeforeImageFull when they would pass the cap even with every other
    // batch's before-images dropped (nothing kept); kUnsafeStateFolder, kUntrustedJournal or an
    // errno.
    [[nodiscard]] int keep(std::string_view bytes, BeforeImageRef& ref);
    [[nodiscard]] int keepFrom(int fd, std::uint64_t offset, std::uint64_t length, BeforeImageRef& ref);

    std::uint64_t cap() const { return cap_; }

private:
    [[nodiscard]] int ready();
    [[nodiscard]] int makeRoom(std::uint64_t length);
    // Appends length bytes that next() hands out in pieces; the check as it goes.
    [[nodiscard]] int append(std::uint64_t length, const std::function<int(std::uint64_t at, std::string_view& piece)>& next,
                             BeforeImageRef& ref);

    std::string folder_;
    std::string batchName_;
    std::uint64_t batchId_;
    std::uint64_t cap_ = kDefaultBeforeImageCap;
    fileio::IoHooks* hooks_;
    std::unique_ptr<StateFolder> state_;
    fileio::Fd fd_;
    std::uint64_t end_ = 0;     // where the next image goes
    std::uint64_t others_ = 0;  // what the other batches' images took at the last look
    std::string buffer_;
};

// The before-images of one batch, for its undo.
class BeforeImageReader {
public:
    BeforeImageReader() = default;
    ~BeforeImageReader();
    BeforeImageReader(const BeforeImageReader&) = delete;
    BeforeImageReader& operator=(const BeforeImageReader&) = delete;

    // 0; kBeforeImageLost when the batch has none (any more) or its file fails a check;
    // kUntrustedJournal when the file is not the user's alone; or an errno.
    [[nodiscard]] int open(const std::string& folder, std::string_view batchName, std::uint64_t batchId);
    // Checks the image whole, then hands it to sink piece by piece, checking again as it goes.
    // 0; kBeforeImageLost when it is outside the file, cut short or changed (before any piece
    // was handed out, or, where the file changed between the two reads, after: a sink that
    // writes into a user's file does so through the journal, so that it can take it back); an
    // errno; or the first nonzero result of sink.
    [[nodiscard]] int read(const BeforeImageRef& ref, const std::function<int(std::string_view piece)>& sink);

private:
    fileio::Fd fd_;
    std::uint64_t batchId_ = 0;
    std::string buffer_;
};

}  // namespace quorvel
