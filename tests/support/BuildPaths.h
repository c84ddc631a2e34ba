#pragma once

// Paths of this build that tests need. Each test executable defines, in a source generated for
// it (quorvel_test_paths in tests/CMakeLists.txt), only those it names there: as compile
// definitions they would make every file of a test differ from one clone to the next, and
// ccache could never reuse them.
namespace quorvel::test::built {
extern const char* const cli;                    // quorvel-cli
extern const char* const probe;                  // program_folder_probe
extern const char* const viewer;                 // the recommendation viewer
extern const char* const shippedSkins;           // the source tree's skins folder
extern const char* const shippedRecommendation;  // the source tree's 推荐.html
extern const char* const readme;                 // the source tree's README.md
extern const char* const version;                // the project's version, "1.7.0.0"
extern const char* const quorvel;                // the window program
}  // namespace quorvel::test::built
