#pragma once

#include "TempDir.h"

#include <grp.h>
#include <unistd.h>

#include <functional>

namespace quorvel::test {

// The exit status of a child that could not become an ordinary user.
inline constexpr int kNoOrdinaryUser = 77;

// Runs body in a forked child as an ordinary user and returns its exit status (see
// exitStatusInChild). Root reads and writes past any file mode, so a test of a file or folder
// it may not touch runs its step here: root drops to nobody first. Nobody must be able to
// reach what the body uses: the folders on its way need their x bit for others.
inline int exitStatusAsOrdinaryUser(const std::function<int()>& body) {
    return exitStatusInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return kNoOrdinaryUser;
        if (::geteuid() == 0) return kNoOrdinaryUser;
        return body();
    });
}

}  // namespace quorvel::test
