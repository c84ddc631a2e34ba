#include "Insertion.h"

#include <cerrno>

namespace quorvel {

int insertIntoFile(const std::string&, std::string_view, InsertPlacement) { return ENOSYS; }

Insertion::Insertion(FileList& list, FeedbackPort& feedback, InsertControls& controls)
    : list_(list), feedback_(feedback), controls_(controls) {}

void Insertion::startOrCancel() {}
void Insertion::runBatch() {}

}  // namespace quorvel
