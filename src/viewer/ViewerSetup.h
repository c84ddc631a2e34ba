#pragma once

#include <QUrl>

namespace quorvel {

// Before the QApplication exists: Chromium will not start its sandbox for root, so the sandbox
// is turned off only then; every other user keeps it.
void prepareWebEngine();

inline constexpr const char* kRecommendationPageName = "推荐.html";

// The address the build set for the page; empty when it set none.
QString builtInRecommendationAddress();

// The page to show: QUORVEL_RECOMMEND_URL from the environment when set, else the build's
// address, else the page shipped beside the viewer.
QUrl recommendationAddress();

}  // namespace quorvel
