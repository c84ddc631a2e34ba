#pragma once

#include "ScanControls.h"

#include <string>
#include <vector>

namespace quorvel::test {

// The drive selector, the pattern box and the search caption as plain values; every caption
// change is recorded.
class FakeScanControls : public ScanControls {
public:
    std::string volume;
    std::string patternText = "*.txt";
    std::string caption = kSearchCaption;
    std::vector<std::string> captions;

    std::string selectedVolume() const override { return volume; }
    std::string pattern() const override { return patternText; }
    void setSearchCaption(const std::string& c) override {
        caption = c;
        captions.push_back(c);
    }
};

}  // namespace quorvel::test
