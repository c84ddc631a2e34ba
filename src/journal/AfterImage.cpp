/*
 * Keeps the new bytes of one rewrite in a side file named after the session's journal: create
 * (after the session is open) starts it empty, append writes the bytes back to back while counting
 * their length and checksum, and a recovery reopens it with openToRead, which accepts it only
 * after reading it whole and matching both. keep_ starts true and only create clears it, so only
 * an image this process created is removed by its destructor.
 */
#include "AfterImage.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "JournalSession.h"
#include "Recovery.h"
#include "StateFolder.h"

#include <fcntl.h>

#include <memory>

namespace quorvel::journal {

std::string afterImageOf(std::string_view journalName) {
    // Strips each listed prefix found at the front, in this order, so a kept, told or bad journal
    // maps to the same after-image as its plain name.
    for (const char* prefix : {kKeptPrefix, kToldPrefix, kBadPrefix})
        if (journalName.starts_with(prefix)) journalName.remove_prefix(std::string_view(prefix).size());
    return kAfterImagePrefix + std::string(journalName);
}

AfterImage::~AfterImage() {
    if (!keep_ && folder_ >= 0) (void)fileio::removeAt(folder_, name_);
}

int AfterImage::create(JournalSession& session, IoHooks* hooks) {
    if (int err = session.open()) return err;
    const StateFolder& folder = session.stateFolder();
    name_ = afterImageOf(session.journalName());
    folder_ = folder.fd();
    hooks_ = hooks;
    length_ = 0;
    hash_ = StreamHash();
    // One left by an earlier rewrite of this journal belongs to no entry any more.
    (void)fileio::removeAt(folder_, name_);
    // O_EXCL makes creation fail rather than reuse a file that appeared after the removal above.
    if (int err = folder.openTrusted(name_, O_RDWR | O_CREAT | O_EXCL, fd_)) return err;
    keep_ = false;
    return 0;
}

int AfterImage::append(std::string_view bytes) {
    // Each write lands at length_, so the pieces follow one another from offset 0; length and
    // checksum advance only after a write succeeds.
    if (int err = fileio::writeAll(fd_.get(), {bytes}, length_, hooks_)) return err;
    length_ += bytes.size();
    hash_.add(bytes);
    return 0;
}

int AfterImage::finish(bool durable) { return durable ? fileio::syncData(fd_.get()) : 0; }

int AfterImage::openToRead(const StateFolder& folder, const std::string& name, std::uint64_t length,
                           std::uint64_t hash) {
    std::uint64_t size = 0;
    // A missing file counts as a different file, not as an error.
    if (int err = folder.openTrusted(name, O_RDONLY, fd_, &size)) return err == ENOENT ? kChangedMeanwhile : err;
    name_ = name;
    if (size != length) return kChangedMeanwhile;
    std::size_t piece = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(piece);
    StreamHash check;
    for (std::uint64_t at = 0; at < length; at += piece) {
        // Only the last pass shrinks: for 2.5 MiB, the reads are 1 MiB, 1 MiB, then 0.5 MiB.
        piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, length - at));
        if (int err = fileio::readAll(fd_.get(), buffer.get(), piece, at)) return err;
        check.add(std::string_view(buffer.get(), piece));
    }
    if (check.value() != hash) return kChangedMeanwhile;
    length_ = length;
    return 0;
}

int AfterImage::read(char* data, std::size_t size, std::uint64_t offset) const {
    return fileio::readAll(fd_.get(), data, size, offset);
}

}  // namespace quorvel::journal
