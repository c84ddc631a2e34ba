/*
 * Keeps, per batch, a file of before-images in the state folder: bytes a batch is about to change,
 * so that an undo can put them back. BeforeImageWriter opens the folder and creates its file only
 * at the first keep or keepFrom, writes a checked header, and holds a lock on byte 0 so that other
 * processes count it as recording. Each image is appended at the end, and its offset, length and a
 * hash seeded by the batch id and that place go back as a BeforeImageRef. One cap bounds all image
 * files together, and makeRoom deletes other batches' files to stay under it. BeforeImageReader
 * checks the header against the batch id and hands out an image only once its hash matches.
 */
#include "BeforeImages.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "JournalFormat.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unordered_set>

namespace quorvel {

namespace {

using journal::bytesOf;
using journal::hashBytes;

constexpr std::uint64_t kMagic = 0x5156424546495231ULL;  // "QVBEFIR1"
constexpr std::string_view kBatchPrefix = "history-";
constexpr std::string_view kBatchSuffix = ".qh";
constexpr std::string_view kImagePrefix = "before-";
constexpr std::string_view kImageSuffix = ".qb";
// The images are checked and copied in pieces of this size, whatever their length.
constexpr std::size_t kPiece = std::size_t{256} << 10;
// A larger cap file is refused without being read, so the stack buffer in readBeforeImageCap never
// overflows.
constexpr std::size_t kMaxCapFileBytes = 64;

struct Header {
    std::uint64_t magic;
    std::uint64_t batchId;
    std::uint64_t check;
};

// The check field is zeroed before hashing, so the check covers the magic and the batch id and can
// be compared with the stored value.
std::uint64_t headerCheck(Header h) {
    h.check = 0;
    return hashBytes(13, bytesOf(h));
}

// Seeding each image's hash with the batch id, offset and length makes a ref match only its own
// bytes at its own place in its own batch's file, not equal bytes found anywhere else.
std::uint64_t imageSeed(std::uint64_t batchId, std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t place[2] = {offset, length};
    return hashBytes(batchId, std::string_view(reinterpret_cast<const char*>(place), sizeof place));
}

// A before-image file: the folder's trust rules, and no second link.
int openImageFile(const StateFolder& folder, std::string_view name, int flags, fileio::Fd& out,
                  std::uint64_t* size = nullptr) {
    if (int err = folder.openTrusted(name, flags, out, size)) return err;
    fileio::Status status;
    // A second link would let another name reach the same bytes, so such a file is treated like
    // one the folder does not trust.
    if (fileio::statusOf(out.get(), status) != 0 || status.links != 1) {
        out.reset();
        return kUntrustedJournal;
    }
    return 0;
}

// The length test requires a non-empty stamp, so "before-.qb" is not an image name.
bool isImageName(std::string_view name) {
    return name.size() > kImagePrefix.size() + kImageSuffix.size() && name.starts_with(kImagePrefix) &&
           name.ends_with(kImageSuffix);
}

// The caller has already passed isImageName. Example: "before-X.qb" keeps the stamp "X" and gives
// "history-X.qh".
std::string batchNameOf(std::string_view imageName) {
    const std::string_view stamp =
        imageName.substr(kImagePrefix.size(), imageName.size() - kImagePrefix.size() - kImageSuffix.size());
    return std::string(kBatchPrefix).append(stamp).append(kBatchSuffix);
}

std::string untrustedImageNotice(const std::string& path) { return "撤销备份不归当前用户独有，已忽略：" + path; }

// The other batches' images, oldest first.
struct ImageFile {
    std::string name;
    std::uint64_t size = 0;
    bool recording = false;  // its batch is still running
    bool orphan = false;     // its batch file is gone
};

// Files the folder refuses are skipped and, when notices is given, reported by path. Files that
// fail for any other reason are skipped without a word.
std::vector<ImageFile> imageFiles(const StateFolder& folder, std::string_view except, std::vector<std::string>* notices) {
    std::vector<ImageFile> out;
    std::unordered_set<std::string> batches;
    for (std::string& name : journal::namesWithPrefix(folder, kBatchPrefix)) batches.insert(std::move(name));
    for (const std::string& name : journal::namesWithPrefix(folder, kImagePrefix)) {
        if (!isImageName(name) || name == except) continue;
        ImageFile file;
        fileio::Fd fd;
        if (int err = openImageFile(folder, name, O_RDONLY, fd, &file.size)) {
            if (err == kUntrustedJournal && notices != nullptr) notices->push_back(untrustedImageNotice(folder.pathOf(name)));
            continue;
        }
        // The writer holds a lock on byte 0 while its batch runs, and makeRoom never deletes a
        // file whose lock is held.
        file.recording = fileio::rangeLocked(fd.get(), 0);
        file.name = name;
        file.orphan = !batches.contains(batchNameOf(name));
        out.push_back(std::move(file));
    }
    return out;
}

}  // namespace

// Surrounding blanks are trimmed, then a decimal count, optional blanks and a case-insensitive
// unit. Example: " 500 mb " gives 500 and "MB", so shift 20 and bytes = 500 << 20; "1.5G" fails
// because ".5G" is no unit.
bool parseByteSize(std::string_view text, std::uint64_t& bytes) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    constexpr std::uint64_t kMax = std::uint64_t{1} << 63;
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (n > kMax) return false;
    }
    if (i == 0) return false;
    while (i < text.size() && blank(text[i])) ++i;
    std::string unit;
    for (; i < text.size(); ++i) unit += static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 'a' + 'A' : text[i]);
    int shift = -1;
    if (unit.empty() || unit == "B") shift = 0;
    for (const auto& [letter, bits] : {std::pair{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}})
        if (unit == std::string(1, letter) || unit == std::string(1, letter) + "B" || unit == std::string(1, letter) + "IB")
            shift = bits;
    // The result may not exceed 2^63. With shift 30, n may be at most 2^33.
    if (shift < 0 || n > (kMax >> shift)) return false;
    bytes = n << shift;
    return true;
}

// Example: 1536 stays below 2^20, so u = 0 and shift = 10; whole = 1, and tenths = (512·10 + 512)
// >> 10 = 5, which gives "1.5 KiB".
std::string byteSizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    int u = 0;
    while (u + 1 < 6 && bytes >> (10 * (u + 2)) != 0) ++u;
    const int shift = 10 * (u + 1);
    std::uint64_t whole = bytes >> shift;
    // The fraction is rounded to the nearest tenth by adding half a unit before shifting. For
    // 1048575, tenths comes out as 10, so whole becomes 1024 and then 1 MiB.
    std::uint64_t tenths = ((bytes & ((std::uint64_t{1} << shift) - 1)) * 10 + (std::uint64_t{1} << (shift - 1))) >> shift;
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    // Rounded up to the next unit: 1 MiB, not 1024 KiB.
    if (whole == 1024 && u + 1 < 6) {
        whole = 1;
        ++u;
    }
    std::string text = std::to_string(whole);
    if (tenths != 0) text += "." + std::to_string(tenths);
    return text + " " + kUnits[u];
}

BeforeImageCap readBeforeImageCap(const StateFolder& folder) {
    BeforeImageCap cap;
    if (!folder.isOpen()) return cap;
    const std::string path = folder.pathOf(kBeforeImageCapName);
    const std::string fallback = "，按 " + byteSizeText(kDefaultBeforeImageCap) + "：" + path;
    fileio::Fd fd;
    // With O_NOFOLLOW a symbolic link fails with ELOOP, which counts as not owned by the user.
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO.
    if (const int err = fileio::openAt(folder.fd(), kBeforeImageCapName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, fd)) {
        if (err == ELOOP) cap.notice = "撤销备份上限的设定不归当前用户独有，已忽略" + fallback;
        else if (err != ENOENT) cap.notice = "无法读取撤销备份上限的设定" + fallback;
        return cap;
    }
    // Written by hand, so others may read it; nobody else may have written it.
    fileio::Status status;
    if (fileio::statusOf(fd.get(), status) != 0 || !status.isFile() || status.uid != ::geteuid() || status.links != 1 ||
        (status.mode & (S_IWGRP | S_IWOTH)) != 0) {
        cap.notice = "撤销备份上限的设定不归当前用户独有，已忽略" + fallback;
        return cap;
    }
    char text[kMaxCapFileBytes];
    std::size_t got = 0;
    std::uint64_t bytes = 0;
    if (status.size > kMaxCapFileBytes || fileio::readUpTo(fd.get(), text, sizeof text, 0, got) != 0 ||
        !parseByteSize(std::string_view(text, got), bytes)) {
        cap.notice = "撤销备份上限无法识别（应为 2GiB、500MiB 这样的大小）" + fallback;
        return cap;
    }
    cap.bytes = bytes;
    return cap;
}

BeforeImageUsage beforeImageUsage(const StateFolder& folder) {
    BeforeImageUsage usage;
    if (!folder.isOpen()) return usage;
    // Every image file in the folder counts, including those of running and orphaned batches.
    for (const ImageFile& file : imageFiles(folder, {}, &usage.notices)) usage.bytes += file.size;
    return usage;
}

// Accepts a batch name with or without its prefix and suffix. Either way the same stamp is kept.
std::string beforeImageName(std::string_view batchName) {
    std::string_view stamp = batchName;
    if (stamp.starts_with(kBatchPrefix)) stamp.remove_prefix(kBatchPrefix.size());
    if (stamp.ends_with(kBatchSuffix)) stamp.remove_suffix(kBatchSuffix.size());
    return std::string(kImagePrefix).append(stamp).append(kImageSuffix);
}

// The error is ignored: a file that is already gone has nothing left to drop.
void dropBeforeImages(const StateFolder& folder, std::string_view batchName) {
    (void)fileio::removeAt(folder.fd(), beforeImageName(batchName));
}

// ---- writing ----

BeforeImageWriter::BeforeImageWriter(std::string folder, std::string batchName, std::uint64_t batchId,
                                     fileio::IoHooks* hooks)
    : folder_(std::move(folder)), batchName_(std::move(batchName)), batchId_(batchId), hooks_(hooks) {}

BeforeImageWriter::~BeforeImageWriter() = default;

// Runs at every append, and returns at once after the first success. O_EXCL means a batch never
// takes over an image file that is already there. The cap is read once, when the file is created.
int BeforeImageWriter::ready() {
    if (fd_.isOpen()) return 0;
    if (!state_) {
        state_ = std::make_unique<StateFolder>();
        if (int err = state_->open(folder_, true)) {
            state_.reset();
            return err;
        }
    }
    cap_ = readBeforeImageCap(*state_).bytes;
    const std::string name = beforeImageName(batchName_);
    fileio::Fd fd;
    if (int err = openImageFile(*state_, name, O_RDWR | O_CREAT | O_EXCL, fd)) return err;
    // A new file of our own: nobody else holds it yet.
    (void)fileio::lockRange(fd.get(), F_WRLCK, false, 0, 1);
    Header h{kMagic, batchId_, 0};
    h.check = headerCheck(h);
    // If the header cannot be written, the new file is removed, so no headerless file is left
    // behind.
    if (int err = fileio::writeAll(fd.get(), {bytesOf(h)}, 0, hooks_)) {
        (void)fileio::removeAt(state_->fd(), name);
        return err;
    }
    fd_ = std::move(fd);
    // Images start right after the header, and every ref offset is at least sizeof(Header).
    end_ = sizeof h;
    std::uint64_t others = 0;
    // Other batches' sizes are counted here once, and makeRoom trusts this count until it no
    // longer fits.
    for (const ImageFile& file : imageFiles(*state_, name, nullptr)) others += file.size;
    others_ = others;
    return 0;
}

// The first test is written as end_ > cap_ - length, so the sum never overflows. Example: cap 100,
// end_ 10, length 30 gives mine 40; others_ 70 exceeds 60, so the folder is looked at again.
int BeforeImageWriter::makeRoom(std::uint64_t length) {
    if (length > cap_ || end_ > cap_ - length) return kBeforeImageFull;
    const std::uint64_t mine = end_ + length;
    // The others as last seen: a batch of another process that grows meanwhile is counted at
    // the next look, so together they may pass the cap by what it kept since.
    if (others_ <= cap_ - mine) return 0;
    // Another look: the images of batches that are gone go first, then the oldest batches' ones.
    std::vector<ImageFile> files = imageFiles(*state_, beforeImageName(batchName_), nullptr);
    // stable_partition moves orphans ahead without changing the order of either group. The loop
    // removes every orphan, even once the total fits, because its break needs a file that is not
    // an orphan.
    std::stable_partition(files.begin(), files.end(), [](const ImageFile& f) { return f.orphan; });
    std::uint64_t others = 0;
    for (const ImageFile& file : files) others += file.size;
    for (const ImageFile& file : files) {
        if (others <= cap_ - mine && !file.orphan) break;
        if (file.recording) continue;
        // A file that vanished in the meantime still frees its counted size. Any other failure
        // leaves it counted.
        if (const int err = fileio::removeAt(state_->fd(), file.name); err == 0 || err == ENOENT) others -= file.size;
    }
    others_ = others;
    return others <= cap_ - mine ? 0 : kBeforeImageFull;
}

int BeforeImageWriter::append(std::uint64_t length,
                              const std::function<int(std::uint64_t at, std::string_view& piece)>& next,
                              BeforeImageRef& ref) {
    if (int err = ready()) return err;
    if (int err = makeRoom(length)) return err;
    // A failure partway through returns without moving end_, so the next image is written over the
    // partial bytes.
    std::uint64_t check = imageSeed(batchId_, end_, length);
    for (std::uint64_t at = 0; at < length;) {
        std::string_view piece;
        if (int err = next(at, piece)) return err;
        check = hashBytes(check, piece);
        if (int err = fileio::writeAll(fd_.get(), {piece}, end_ + at, hooks_)) return err;
        at += piece.size();
    }
    ref = {end_, length, check};
    end_ += length;
    return 0;
}

int BeforeImageWriter::keep(std::string_view bytes, BeforeImageRef& ref) {
    return append(bytes.size(),
                  [bytes](std::uint64_t at, std::string_view& piece) {
                      // Each piece is a view into bytes itself, at most kPiece long, so nothing is
                      // copied before the write.
                      piece = bytes.substr(static_cast<std::size_t>(at), kPiece);
                      return 0;
                  },
                  ref);
}

int BeforeImageWriter::keepFrom(int fd, std::uint64_t offset, std::uint64_t length, BeforeImageRef& ref) {
    return append(length,
                  [&](std::uint64_t at, std::string_view& piece) {
                      // The piece is a view into buffer_, which stays valid until append has
                      // written it, because the next call to next comes only after that write.
                      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - at));
                      buffer_.resize(n);
                      if (int err = fileio::readAll(fd, buffer_.data(), n, offset + at)) return err;
                      piece = std::string_view(buffer_.data(), n);
                      return 0;
                  },
                  ref);
}

// ---- reading ----

BeforeImageReader::~BeforeImageReader() = default;

// A missing folder or image file becomes kBeforeImageLost. So do a short file and a header with a
// wrong magic, batch id or check.
int BeforeImageReader::open(const std::string& folder, std::string_view batchName, std::uint64_t batchId) {
    StateFolder state;
    if (int err = state.open(folder, false)) return err == ENOENT ? kBeforeImageLost : err;
    std::uint64_t size = 0;
    fileio::Fd fd;
    if (int err = openImageFile(state, beforeImageName(batchName), O_RDONLY, fd, &size))
        return err == ENOENT ? kBeforeImageLost : err;
    Header h{};
    if (size < sizeof h || fileio::readAll(fd.get(), reinterpret_cast<char*>(&h), sizeof h, 0) != 0 ||
        h.magic != kMagic || h.batchId != batchId || h.check != headerCheck(h))
        return kBeforeImageLost;
    fd_ = std::move(fd);
    batchId_ = batchId;
    return 0;
}

int BeforeImageReader::read(const BeforeImageRef& ref, const std::function<int(std::string_view piece)>& sink) {
    if (!fd_.isOpen()) return kBeforeImageLost;
    std::uint64_t size = 0;
    if (int err = fileio::sizeOf(fd_.get(), size)) return err;
    // The size is read anew at each call, so a file cut short since open fails here instead of at
    // a short read.
    if (ref.offset < sizeof(Header) || ref.offset > size || ref.length > size - ref.offset) return kBeforeImageLost;
    // One piece is checked and handed out from one read; a longer image is read twice.
    const bool whole = ref.length <= kPiece;
    // When the image is longer than one piece, pass 0 only hashes it, and pass 1 reads it again
    // and hands pieces to sink. Nothing reaches sink before the whole image is known to match,
    // though pass 1 can still fail after some pieces were sent.
    for (int pass = whole ? 1 : 0; pass < 2; ++pass) {
        std::uint64_t check = imageSeed(batchId_, ref.offset, ref.length);
        for (std::uint64_t at = 0; at < ref.length;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, ref.length - at));
            buffer_.resize(n);
            if (int err = fileio::readAll(fd_.get(), buffer_.data(), n, ref.offset + at))
                return err == kChangedMeanwhile ? kBeforeImageLost : err;
            const std::string_view piece(buffer_.data(), n);
            check = hashBytes(check, piece);
            at += n;
            if (pass == 0) continue;
            // For an image of one piece there is one pass, and the check happens before sink sees
            // the piece.
            if (whole && check != ref.check) return kBeforeImageLost;
            if (int err = sink(piece)) return err;
        }
        if (check != ref.check) return kBeforeImageLost;
    }
    return 0;
}

}  // namespace quorvel
