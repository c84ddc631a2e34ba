// Every insertion of this test program journals into a temp folder, never the user's;
// a test that picks another folder goes back with setJournalFolder("").
#include "Journal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class JournalFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<quorvel::test::TempDir>();
        ::setenv("QUORVEL_STATE_DIR", (*dir_ / "state").c_str(), 1);
        quorvel::setJournalFolder("");
    }
    void TearDown() override {
        quorvel::closeProcessJournal();
        dir_.reset();
    }

private:
    std::unique_ptr<quorvel::test::TempDir> dir_;
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JournalFolderEnvironment);

}  // namespace
