#include "JournalSession.h"

#include "FileFailure.h"
#include "Recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

namespace quorvel {

namespace journal {

namespace {

constexpr std::uint64_t kPage = 4096;

int lockWhole(int fd, short type, bool wait) { return lockRange(fd, type, wait, 0, 0); }

}  // namespace

JournalSession::JournalSession(std::string folder) : path_(std::move(folder)) {}

JournalSession::~JournalSession() {
    if (fd_ >= 0) {
        ::unlinkat(folder_.fd(), name_.c_str(), 0);
        ::close(fd_);
        folder_.bumpGeneration();
    }
}

int JournalSession::open() {
    if (journal_) return 0;
    if (!folder_.isOpen())
        if (int err = folder_.open(path_, true)) return err;
    if (int err = folder_.mapGeneration(true)) return err;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        name_ = std::string(kJournalPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + ".qj";
        const int fd =
            ::openat(folder_.fd(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // A recovery may have found the new, empty file first and removed it.
        struct stat st {};
        if (lockRange(fd, F_WRLCK, false, kOwnerByte, 1) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        auto journal = std::make_unique<JournalFile>(fd);
        if (int err = journal->reserve(2 * kPage)) {
            ::unlinkat(folder_.fd(), name_.c_str(), 0);
            ::close(fd);
            return err;
        }
        fd_ = fd;
        journal_ = std::move(journal);
        folder_.bumpGeneration();
        return 0;
    }
    return EEXIST;
}

bool JournalSession::othersClear(dev_t dev, ino_t ino, bool rescan, std::string& blocking) {
    // The shared counter tells whether the set of journals changed, without a system call.
    const std::uint64_t generation = folder_.generation();
    if (rescan || generation != seenGeneration_) {
        seenGeneration_ = generation;
        others_ = namesWithPrefix(folder_, kJournalPrefix);
        std::erase(others_, name_);
    }
    for (const std::string& name : others_) {
        int err = 0;
        std::uint64_t size = 0;
        const int fd = folder_.openTrusted(name, O_RDONLY, err, &size);
        if (fd < 0) continue;
        const JournalState s = readJournal(fd, size, false);
        // While we hold the file's lock no running process has it in hand: an entry for it
        // of a running owner is complete, one of a stopped owner may not be. The owner's
        // byte is asked first, so a recovery that starts in between still shows.
        const bool conflict = s.pending() && s.plan.identity.dev == static_cast<std::uint64_t>(dev) &&
                              s.plan.identity.ino == static_cast<std::uint64_t>(ino) &&
                              (!rangeLocked(fd, kOwnerByte) || rangeLocked(fd, kRecovererByte));
        ::close(fd);
        if (conflict) {
            blocking = name;
            return false;
        }
    }
    return true;
}

int JournalSession::lockTarget(int fd, dev_t dev, ino_t ino) {
    for (int round = 0;; ++round) {
        bool waited = false;
        int err = lockWhole(fd, F_WRLCK, false);
        if (err == EAGAIN || err == EACCES) {
            waited = true;
            err = lockWhole(fd, F_WRLCK, true);
        }
        if (err != 0) return err;
        std::string blocking;
        if (othersClear(dev, ino, waited || round > 0, blocking)) return 0;
        // Never wait for anything while holding the file: its recoverer waits for it.
        (void)lockWhole(fd, F_UNLCK, false);
        RecoveryReport ignored;
        recoverJournal(folder_, blocking, true, false, ignored);
        if (round > 100) return EBUSY;
    }
}

void JournalSession::handOff() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    handedOff_ = name_;
    journal_.reset();
    folder_.bumpGeneration();
}

namespace {
std::string gFolder;
std::unique_ptr<JournalSession> gSession;
}  // namespace

JournalSession& processJournal() {
    if (!gSession) gSession = std::make_unique<JournalSession>(gFolder.empty() ? journalFolder() : gFolder);
    return *gSession;
}

}  // namespace journal

void setJournalFolder(const std::string& folder) {
    journal::gSession.reset();
    journal::gFolder = folder;
}

void closeProcessJournal() { journal::gSession.reset(); }

}  // namespace quorvel
