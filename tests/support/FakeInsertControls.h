#pragma once

#include "InsertControls.h"

#include <string>

namespace quorvel::test {

class FakeInsertControls : public InsertControls {
public:
    std::string text = "请输入要加入的内容。";
    bool front = true;
    std::string caption = kAddCaption;
    bool fit = true;
    charset::LegacyCodePage legacy = charset::kDefaultLegacyCodePage;

    std::string insertionText() const override { return text; }
    bool frontSelected() const override { return front; }
    bool endSelected() const override { return !front; }
    bool fitToFile() const override { return fit; }
    charset::LegacyCodePage legacyCodePage() const override { return legacy; }
    std::string addButtonCaption() const override { return caption; }
    void setAddButtonCaption(const std::string& c) override { caption = c; }
};

}  // namespace quorvel::test
