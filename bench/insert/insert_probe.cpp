// insert_probe: times the journalled insertion itself, outside the batch.
//   insert_probe chunks FILE SIZE...    one front insertion into FILE per chunk size (K, M)
//   insert_probe durable FILE           one front insertion, then one with every journal
//                                       and file write forced to the disk (fdatasync)
//   insert_probe durable-small DIR N    N files of 4 KiB made in DIR, front insertion into
//                                       each, plain and then forced to the disk
//   insert_probe rewrite FILE           FILE written anew in place, half as long again (every
//                                       other byte doubled, as a conversion to UTF-8 grows
//                                       GBK text), through an after-image (peak memory:
//                                       run it under /usr/bin/time)
#include "InsertBytes.h"
#include "Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quorvel::journal::JournalSession;
using quorvel::journal::MoveTuning;

// Opens path, locks it in the session by device and inode, and reads its facts; none of this is
// timed. Only the journalled insertion of "x" is timed. On any early failure it sets ok to false
// and returns 0 s.
double insertOnce(JournalSession& session, const std::string& path, const MoveTuning& tuning, bool& ok) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || session.lockTarget(fd, st.st_dev, st.st_ino) != 0) {
        ok = false;
        return 0;
    }
    quorvel::journal::EntryPlan plan;
    quorvel::FileFacts facts;
    if (quorvel::factsOf(fd, facts) != 0) {
        ok = false;
        return 0;
    }
    plan.identity = facts.identity;
    // The plan records the size from fstat, taken before the insertion grows the file.
    plan.oldSize = static_cast<std::uint64_t>(st.st_size);
    const auto start = std::chrono::steady_clock::now();
    // The "&& ok" keeps a failure from an earlier call, so one failure marks the whole run.
    ok = quorvel::journal::insertBytesAt(session.journal(), fd, plan, path, "x", tuning).error == 0 && ok;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    return took.count();
}

// Examples: "64K" gives 65536, "2M" gives 2097152 and "64" gives 64. Any other suffix is ignored.
std::size_t parseSize(const char* text) {
    char* unit = nullptr;
    std::size_t n = std::strtoull(text, &unit, 10);
    if (*unit == 'K') n <<= 10;
    if (*unit == 'M') n <<= 20;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: insert_probe chunks FILE SIZE... | durable FILE | durable-small DIR N | rewrite FILE\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string target = argv[2];
    // In durable-small mode the journal state lives at DIR/.state. In every other mode it sits
    // beside the target as FILE.state.
    JournalSession session(mode == "durable-small" ? target + "/.state" : target + ".state");
    if (session.open() != 0) return 1;
    bool ok = true;
    if (mode == "chunks") {
        for (int i = 3; i < argc; ++i) {
            MoveTuning tuning;
            tuning.chunkBytes = parseSize(argv[i]);
            ::sync();
            // sync flushes writes left by earlier runs before the timed insertion, so they are not
            // flushed during it.
            std::printf("  chunk %-6s %.3f s\n", argv[i], insertOnce(session, target, tuning, ok));
        }
    } else if (mode == "durable") {
        // Both passes insert into the same file, so the forced pass sees a file one byte longer.
        for (const bool durable : {false, true}) {
            MoveTuning tuning;
            tuning.durable = durable;
            ::sync();
            std::printf("  front insertion%s: %.3f s\n", durable ? ", forced to disk" : "",
                        insertOnce(session, target, tuning, ok));
        }
    } else if (mode == "durable-small" && argc > 3) {
        // A non-numeric N gives 0, which makes no files.
        const int count = std::atoi(argv[3]);
        std::vector<std::string> files;
        const std::string content(4096, 'q');
        for (int i = 0; i < count; ++i) {
            files.push_back(target + "/s" + std::to_string(i));
            const int fd = ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A failed open or a short write of the 4096 bytes marks the run as failed.
            ok = fd >= 0 && ::write(fd, content.data(), content.size()) == 4096 && ok;
            ::close(fd);
        }
        for (const bool durable : {false, true}) {
            MoveTuning tuning;
            tuning.durable = durable;
            ::sync();
            double total = 0;
            // The total adds up only the timed insertions, not the open and lock steps.
            for (const std::string& f : files) total += insertOnce(session, f, tuning, ok);
            std::printf("  %d x 4 KiB%s: %.3f s\n", count, durable ? ", forced to disk" : "", total);
        }
    } else if (mode == "rewrite") {
        const int fd = ::open(target.c_str(), O_RDWR);
        struct stat st {};
        quorvel::FileFacts facts;
        if (fd < 0 || ::fstat(fd, &st) != 0 || session.lockTarget(fd, st.st_dev, st.st_ino) != 0 ||
            quorvel::factsOf(fd, facts) != 0)
            return 1;
        // The timing covers building the after-image as well as the rewrite itself.
        const auto start = std::chrono::steady_clock::now();
        quorvel::journal::AfterImage image;
        ok = image.create(session) == 0;
        std::vector<char> in(std::size_t{1} << 20), out;
        // The loop stops at the first failure. A read returning 0 before the recorded size counts
        // as a failure.
        for (std::uint64_t at = 0; ok && at < static_cast<std::uint64_t>(st.st_size); at += in.size()) {
            const ssize_t got = ::pread(fd, in.data(), in.size(), static_cast<off_t>(at));
            ok = got > 0;
            out.clear();
            // Odd positions are doubled, so a block a b c d becomes a b b c d d and 1 MiB grows to
            // 1.5 MiB. Each full read is 1 MiB, an even count, so parity within a block matches
            // parity within the file.
            for (ssize_t i = 0; i < got; ++i) {
                out.push_back(in[static_cast<std::size_t>(i)]);
                if (i % 2 == 1) out.push_back(in[static_cast<std::size_t>(i)]);
            }
            ok = ok && image.append(std::string_view(out.data(), out.size())) == 0;
        }
        ok = ok && image.finish() == 0;
        quorvel::journal::EntryPlan plan;
        plan.identity = facts.identity;
        plan.oldSize = static_cast<std::uint64_t>(st.st_size);
        ok = ok && quorvel::journal::rewriteBytesAt(session.journal(), fd, plan, target, {{}, &image}, {}).error == 0;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("  rewrite, half as long again: %.3f s\n", took.count());
        ::close(fd);
    } else {
        return 2;
    }
    // The exit status is 1 if any open, write, lock or insertion failed along the way.
    return ok ? 0 : 1;
}
