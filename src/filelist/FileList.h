#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// Told after every change of a FileList, so a view can follow it. Calls arrive once per
// operation; a view that wants to stay cheap over a million changes should coalesce them.
class FileListObserver {
public:
    virtual ~FileListObserver() = default;
    virtual void entriesAppended(int first, int last) = 0;
    virtual void entryRemoved(int index) = 0;
    // Many entries went at once, or all of them.
    virtual void entriesRemoved() = 0;
    // Text or check mark of one entry changed.
    virtual void entryChanged(int index) = 0;
};

// The ordered list of paths the commands work on. Paths are byte strings kept exactly as
// added. Every index outside 0..count-1 is tolerated: reads give the empty text and no
// tick, writes change nothing, so loops that pump events survive a list shrunk under them.
//
// The entries sit in a gap buffer: removing an entry costs as many moves as the distance
// from the previous removal, so the commands that walk the list from the end and remove as
// they go stay linear over a million entries.
class FileList {
public:
    FileList() = default;
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;
    FileList(FileList&&) = default;
    FileList& operator=(FileList&&) = default;

    int count() const { return static_cast<int>(slots_.size() - gapLength()); }
    const std::string& textAt(int index) const;
    void setTextAt(int index, std::string text);
    void append(std::string text);
    void removeAt(int index);
    void clear();
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    // Walks the whole list; no running total is kept.
    int checkedCount() const;

    // Removes every entry whose flag is set (flags has one per entry; missing flags count as
    // unset) in one pass; the others keep their order and ticks.
    void removeFlagged(const std::vector<bool>& flags);

    int currentIndex() const { return current_; }
    // Only the list view calls this, when the user moves the highlight.
    void setCurrentIndex(int index);

    void addObserver(FileListObserver* observer);
    void removeObserver(FileListObserver* observer);

private:
    struct Entry {
        std::string text;
        bool checked = false;
    };
    bool inRange(int index) const { return index >= 0 && index < count(); }
    std::size_t gapLength() const { return gapEnd_ - gapBegin_; }
    std::size_t slotOf(int index) const {
        const auto i = static_cast<std::size_t>(index);
        return i < gapBegin_ ? i : i + gapLength();
    }
    void moveGapTo(std::size_t index);
    void closeGap();
    template <typename F>
    void notify(F&& f) {
        for (FileListObserver* o : observers_) f(*o);
    }

    std::vector<Entry> slots_;  // the entries, with the gap [gapBegin_, gapEnd_) among them
    std::size_t gapBegin_ = 0;
    std::size_t gapEnd_ = 0;
    int current_ = -1;
    std::vector<FileListObserver*> observers_;
};

class FeedbackPort;

// "3./home/a.txt": the 1-based number of the current entry, a dot and its path as feedback
// shows paths.
std::string currentEntryStatus(const FileList& list, FeedbackPort& feedback);

}  // namespace quorvel
