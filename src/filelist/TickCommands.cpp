/*
 * The bulk tick commands, each a single tickEach pass whose rule decides every entry's new tick
 * from its text.
 */
#include "TickCommands.h"

#include <string_view>
#include <unordered_map>

namespace quorvel {

void TickCommands::setAll(bool checked) {
    tickEach([checked](const std::string&, bool) { return checked; });
}

void TickCommands::find() {
    const DialogAnswer answer = feedback_.askText("请输入要查找的关键词：", "查找");
    if (!answer.accepted || answer.text.empty()) return;
    // A view into answer.text, which outlives the pass.
    const std::string_view keyword = answer.text;
    const int found = tickEach(
        [keyword](const std::string& path, bool) { return std::string_view(path).find(keyword) != std::string_view::npos; });
    feedback_.setStatus("共查找到" + std::to_string(found) + "个项目，已将找到文件选中。");
}

int TickCommands::tickOnly(const std::vector<std::string>& paths) {
    // How many entries of each text may still be ticked; the views point into paths, which must
    // stay unchanged during the call.
    std::unordered_map<std::string_view, int> wanted;
    wanted.reserve(paths.size());
    for (const std::string& path : paths) ++wanted[path];
    return tickEach([&wanted](const std::string& path, bool) {
        const auto left = wanted.find(path);
        // A count of 0 means that text's quota is used up: paths {x, x} over entries x, y, x, x
        // tick the first two x entries and return 2.
        if (left == wanted.end() || left->second == 0) return false;
        --left->second;
        return true;
    });
}

}  // namespace quorvel
