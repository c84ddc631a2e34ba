#include "JournalSession.h"

#include "FileFailure.h"
#include "FileOps.h"
#include "Recovery.h"

#include <fcntl.h>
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
    if (fd_.isOpen()) {
        (void)fileio::removeAt(folder_.fd(), name_);
        fd_.reset();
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
        Fd fd;
        if (const int err = fileio::openAt(folder_.fd(), name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd, 0600)) {
            if (err == EEXIST) continue;
            return err;
        }
        // A recovery may have found the new, empty file first and removed it.
        fileio::Status st;
        if (lockRange(fd.get(), F_WRLCK, false, kOwnerByte, 1) != 0 || fileio::statusOf(fd.get(), st) != 0 ||
            st.links == 0)
            continue;
        auto journal = std::make_unique<JournalFile>(fd.get());
        if (int err = journal->reserve(2 * kPage)) {
            (void)fileio::removeAt(folder_.fd(), name_);
            return err;
        }
        fd_ = std::move(fd);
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
        std::uint64_t size = 0;
        Fd journal;
        if (folder_.openTrusted(name, O_RDONLY, journal, &size) != 0) continue;
        const int fd = journal.get();
        const JournalState s = readJournal(fd, size, false);
        // While we hold the file's lock no running process has it in hand: an entry for it
        // of a running owner is complete, one of a stopped owner may not be. The owner's
        // byte is asked first, so a recovery that starts in between still shows.
        const bool conflict = s.pending() && s.plan.identity.dev == static_cast<std::uint64_t>(dev) &&
                              s.plan.identity.ino == static_cast<std::uint64_t>(ino) &&
                              (!rangeLocked(fd, kOwnerByte) || rangeLocked(fd, kRecovererByte));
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
    if (!fd_.isOpen()) return;
    fd_.reset();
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
