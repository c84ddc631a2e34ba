/*
 * Stands in for the insertion controls: each override returns a public field a test sets, and
 * endSelected answers !front, so exactly one position is always chosen; by default the front is
 * chosen and the text is fitted to the file.
 */
#pragma once

#include "InsertControls.h"
#include "LegacyCodePage.h"

#include <string>

namespace quorvel::test {

class FakeInsertControls : public InsertControls {
public:
    std::string text = "请输入要加入的内容。";
    bool front = true;
    bool fit = true;
    charset::LegacyCodePage legacy = charset::kDefaultLegacyCodePage;

    std::string insertionText() const override { return text; }
    bool frontSelected() const override { return front; }
    bool endSelected() const override { return !front; }
    bool fitToFile() const override { return fit; }
    charset::LegacyCodePage legacyCodePage() const override { return legacy; }
};

}  // namespace quorvel::test
