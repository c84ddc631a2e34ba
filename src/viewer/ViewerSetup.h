#pragma once

#include <QUrl>

namespace quorvel {

// Before the QApplication exists: Chromium will not start its sandbox for root, so the sandbox
// is turned off only then; every other user keeps it.
void prepareWebEngine();

// The page to show: QUORVEL_RECOMMEND_URL from the environment when set, else the built-in one.
QUrl recommendationAddress();

}  // namespace quorvel
