/*
 * Runs every window test class registered through QUORVEL_WINDOW_TEST, one after another, under a
 * single Chinese-language QApplication, and exits 1 if any of them failed.
 */
#include "ChineseQt.h"
#include "WindowFixture.h"

#include <QApplication>

namespace quorvel::test {

namespace {
std::vector<WindowTestFactory>& registry() {
    // A function-local static is built on first use, so registrations made from other files'
    // static initializers never reach an unconstructed list.
    static std::vector<WindowTestFactory> all;
    return all;
}
}  // namespace

int registerWindowTest(WindowTestFactory factory) {
    registry().push_back(std::move(factory));
    // The count is returned only so the macro has a value to initialize its static int.
    return static_cast<int>(registry().size());
}

}  // namespace quorvel::test

int main(int argc, char** argv) {
    // As the program starts it: Qt in Chinese whatever the locale.
    const std::unique_ptr<QApplication> app = quorvel::createChineseApplication(argc, argv);
    int failed = 0;
    for (const auto& make : quorvel::test::registry()) {
        const std::unique_ptr<QObject> tests = make();
        failed += QTest::qExec(tests.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
