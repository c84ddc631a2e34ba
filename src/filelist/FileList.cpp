/*
 * Implements FileList's gap buffer: logical indices skip the gap through slotOf, a removal moves
 * the gap to the removed index and widens it, and appends reuse a gap left at the end. Each
 * mutation notifies every observer after the change. removeFlagged and clear close or drop the gap
 * so slots again map one to one to indices.
 */
#include "FileList.h"

#include "FeedbackPort.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {
// Out-of-range reads return a reference to this, so it must live for the whole program.
const std::string kEmpty;
}

const std::string& FileList::textAt(int index) const {
    return inRange(index) ? slots_[slotOf(index)].text : kEmpty;
}

void FileList::setTextAt(int index, std::string text) {
    if (!inRange(index)) return;
    slots_[slotOf(index)].text = std::move(text);
    notify([&](FileListObserver& o) { o.entryChanged(index); });
}

// If the gap is not at the end, push_back puts the entry after the last slot, which slotOf still
// maps to the last index.
void FileList::append(std::string text) {
    // A gap left at the end by earlier removals takes new entries first.
    if (gapLength() > 0 && gapEnd_ == slots_.size())
        slots_[gapBegin_++] = Entry{std::move(text), false};
    else
        slots_.push_back(Entry{std::move(text), false});
    const int last = count() - 1;
    notify([&](FileListObserver& o) { o.entriesAppended(last, last); });
}

void FileList::moveGapTo(std::size_t index) {
    const std::size_t gap = gapLength();
    if (gap == 0) {
        gapBegin_ = gapEnd_ = index;
        return;
    }
    // E.g. six slots with gap [2,4), moving to 0: slots 0..1 shift up to 2..3 and the gap becomes
    // [0,2); moving to 3 instead moves slot 4 down to 2 and the gap becomes [3,5).
    if (index < gapBegin_) {
        std::move_backward(slots_.begin() + static_cast<std::ptrdiff_t>(index),
                           slots_.begin() + static_cast<std::ptrdiff_t>(gapBegin_),
                           slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_));
    } else if (index > gapBegin_) {
        std::move(slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                  slots_.begin() + static_cast<std::ptrdiff_t>(index + gap),
                  slots_.begin() + static_cast<std::ptrdiff_t>(gapBegin_));
    }
    gapBegin_ = index;
    gapEnd_ = index + gap;
}

void FileList::closeGap() {
    moveGapTo(count());
    slots_.resize(gapBegin_);
    gapEnd_ = gapBegin_;
}

void FileList::removeAt(int index) {
    if (!inRange(index)) return;
    moveGapTo(static_cast<std::size_t>(index));
    // The entry now sits just behind the gap; the gap swallows it.
    slots_[gapEnd_] = Entry{};
    ++gapEnd_;
    // The highlight stays on the same entry; it is gone when its entry is.
    if (current_ == index)
        current_ = -1;
    else if (current_ > index)
        --current_;
    notify([&](FileListObserver& o) { o.entryRemoved(index); });
}

void FileList::removeFlagged(const std::vector<bool>& flags) {
    // Closing the gap first makes slot i hold entry i, so flags can be read by slot.
    closeGap();
    std::size_t kept = 0;
    int current = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (i < flags.size() && flags[i]) continue;
        if (static_cast<int>(i) == current_) current = static_cast<int>(kept);
        if (kept != i) slots_[kept] = std::move(slots_[i]);
        ++kept;
    }
    // Nothing flagged: no observer is told and the highlight stays.
    if (kept == slots_.size()) return;
    slots_.resize(kept);
    gapBegin_ = gapEnd_ = kept;
    current_ = current;
    notify([](FileListObserver& o) { o.entriesRemoved(); });
}

void FileList::clear() {
    // Swapping with an empty vector releases the storage, which clear() on the vector would keep.
    std::vector<Entry>().swap(slots_);
    gapBegin_ = gapEnd_ = 0;
    current_ = -1;
    notify([](FileListObserver& o) { o.entriesRemoved(); });
}

bool FileList::isChecked(int index) const { return inRange(index) && slots_[slotOf(index)].checked; }

void FileList::setChecked(int index, bool checked) {
    if (!inRange(index)) return;
    slots_[slotOf(index)].checked = checked;
    notify([&](FileListObserver& o) { o.entryChanged(index); });
}

int FileList::checkedCount() const {
    int n = 0;
    for (std::size_t i = 0; i < gapBegin_; ++i) n += slots_[i].checked ? 1 : 0;
    for (std::size_t i = gapEnd_; i < slots_.size(); ++i) n += slots_[i].checked ? 1 : 0;
    return n;
}

void FileList::setCurrentIndex(int index) { current_ = inRange(index) ? index : -1; }

void FileList::addObserver(FileListObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void FileList::removeObserver(FileListObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

std::string currentEntryStatus(const FileList& list, FeedbackPort& feedback) {
    const int i = list.currentIndex();
    // With no current entry, index -1 reads as empty text, giving "0.".
    return std::to_string(i + 1) + "." + feedback.displayPath(list.textAt(i));
}

}  // namespace quorvel
