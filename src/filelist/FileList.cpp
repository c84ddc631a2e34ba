#include "FileList.h"

namespace quorvel {

namespace {
const std::string kEmpty;
}

const std::string& FileList::textAt(int index) const {
    return inRange(index) ? entries_[static_cast<size_t>(index)].text : kEmpty;
}

void FileList::setTextAt(int index, std::string text) {
    if (!inRange(index)) return;
    entries_[static_cast<size_t>(index)].text = std::move(text);
    if (observer_) observer_->entryChanged(index);
}

void FileList::append(std::string text) {
    entries_.push_back(Entry{std::move(text), false});
    if (observer_) observer_->entriesAppended(count() - 1, count() - 1);
}

void FileList::removeAt(int index) {
    if (!inRange(index)) return;
    entries_.erase(entries_.begin() + index);
    // The highlight stays on the same entry; it is gone when its entry is.
    if (current_ == index)
        current_ = -1;
    else if (current_ > index)
        --current_;
    if (observer_) observer_->entryRemoved(index);
}

void FileList::clear() {
    entries_.clear();
    current_ = -1;
    if (observer_) observer_->listCleared();
}

bool FileList::isChecked(int index) const {
    return inRange(index) && entries_[static_cast<size_t>(index)].checked;
}

void FileList::setChecked(int index, bool checked) {
    if (!inRange(index)) return;
    entries_[static_cast<size_t>(index)].checked = checked;
    if (observer_) observer_->entryChanged(index);
}

int FileList::checkedCount() const {
    int n = 0;
    for (const Entry& e : entries_) n += e.checked ? 1 : 0;
    return n;
}

void FileList::setCurrentIndex(int index) { current_ = inRange(index) ? index : -1; }

std::string currentEntryStatus(const FileList& list) {
    const int i = list.currentIndex();
    return std::to_string(i + 1) + "." + list.textAt(i);
}

void setAllChecked(FileList& list, bool checked) {
    const int n = list.count();
    for (int i = 0; i < n; ++i) list.setChecked(i, checked);
}

}  // namespace quorvel
