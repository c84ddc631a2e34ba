#pragma once

#include <string>

namespace quorvel {

// The controls the scans read and write: the drive selector, the pattern box and the
// caption of the search button (which shows what a press would do; the search's own state
// decides it).
class ScanControls {
public:
    virtual ~ScanControls() = default;
    // Mount point of the volume chosen in 驱动器框1; empty when none is chosen.
    virtual std::string selectedVolume() const = 0;
    // Text of 组合框1, such as "*.txt".
    virtual std::string pattern() const = 0;
    virtual void setSearchCaption(const std::string& caption) = 0;
};

inline constexpr const char* kSearchCaption = "搜寻";
inline constexpr const char* kSearchCancelCaption = "取消";

}  // namespace quorvel
