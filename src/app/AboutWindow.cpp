/*
 * Builds the modal about dialog: a fixed-size window holding one frameless, read-only text box
 * with four centred lines, no scroll bars and no keyboard focus.
 */
#include "AboutWindow.h"

#include "WindowStyle.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace quorvel {

// With the customize hint set, only the title and close button hints apply, so the window has no
// minimize or maximize button.
AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral(u"AboutWindow"));
    setWindowTitle(QStringLiteral(u"关于 Quorvel"));
    setModal(true);
    setFixedSize(kAboutClientSize);

    auto* text = new QTextEdit(this);
    text->setObjectName(QStringLiteral(u"编辑框1"));
    text->setGeometry(8, 8, 280, 104);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setReadOnly(true);
    text->setFont(editFont());
    // Four lines fill the box at 16 pixels; a fifth would be cut off with no way to scroll.
    text->document()->setDocumentMargin(2);
    text->setPlainText(QStringLiteral(u"Quorvel 1.7\n批量给文本、歌词文件加入内容，\n整理文件列表，按标签给 MP3 更名。\nQuorvel 开发小组"));
    // setPlainText makes one block per line, so each of the four lines is centred on its own; the
    // cursor writes the changed format back to its block.
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
        QTextCursor cursor(b);
        QTextBlockFormat format = b.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(format);
    }
    text->setFocusPolicy(Qt::NoFocus);
}

}  // namespace quorvel
