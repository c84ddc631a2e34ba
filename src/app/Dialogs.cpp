#include "Dialogs.h"

#include "RenamePreviewDialog.h"
#include "TextConv.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>

namespace quorvel {

using textconv::text;

QString qtFileFilter(const std::string& filter) {
    const QStringList items = text(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        filters << items[i] + QStringLiteral(" (") + QString(items[i + 1]).replace(u';', u' ') + QChar(u')');
    return filters.join(u";;");
}

void QtDialogs::showMessage(const std::string& message, MessageIcon icon, const std::string& title) {
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, text(title),
                    text(message), QMessageBox::Ok, parent_);
    box.exec();
}

DialogAnswer QtDialogs::askText(const std::string& prompt, const std::string& title) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, text(title), text(prompt), QLineEdit::Normal, QString(), &ok);
    return {ok, ok ? textconv::bytes(answer) : std::string()};
}

bool QtDialogs::askYesNo(const std::string& question, const std::string& title) {
    QMessageBox box(QMessageBox::Question, text(title), text(question), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// Skin files are style sheets, which the system's file types take for C source.
class SkinFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isFile() && info.suffix().compare(QLatin1String("she"), Qt::CaseInsensitive) == 0)
            return QStringLiteral(u"皮肤文件");
        return QFileIconProvider::type(info);
    }
};

// Qt's own dialog (where the desktop offers none) sizes its columns for English: the size,
// type and date columns grow to the width their Chinese texts need as the folder's rows and
// their details arrive (from Qt's own thread), and the name column keeps what it had. Each
// row is measured as it arrives, never the whole folder again.
void fitColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (view == nullptr || model == nullptr || view->model() != model) return;
    const auto grow = [view, model](const QModelIndex& parent, int first, int last) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.widget = view;
        QHeaderView* header = view->header();
        for (int column = 1; column < header->count(); ++column) {
            int width = std::max(view->columnWidth(column), header->sectionSizeHint(column));
            for (int row = first; row <= last; ++row)
                width = std::max(width, view->itemDelegate()->sizeHint(option, model->index(row, column, parent)).width());
            if (width != view->columnWidth(column)) view->setColumnWidth(column, width);
        }
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, grow);
    QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                     [grow](const QModelIndex& from, const QModelIndex& to) { grow(from.parent(), from.row(), to.row()); });
}

// The file or folder the user chose, or the empty text.
QString chosenPath(QWidget* parent, QFileDialog::FileMode mode, const QString& caption, const std::string& folder,
                   const QString& filter) {
    SkinFileTypes types;  // outlives the dialog that uses it
    QFileDialog dialog(parent, caption, textconv::displayPath(folder), filter);
    dialog.setFileMode(mode);
    // The descriptions already name their patterns; Qt would add them a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setIconProvider(&types);
    fitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace

std::string QtDialogs::browseFolder(const std::string& prompt, const std::string& startFolder) {
    const QString dir = chosenPath(parent_, QFileDialog::Directory, text(prompt), startFolder, QString());
    return dir.isEmpty() ? std::string() : textconv::pathBytes(dir);
}

DialogAnswer QtDialogs::chooseFile(const std::string& filter, const std::string& startFolder) {
    const QString path = chosenPath(parent_, QFileDialog::ExistingFile, QString(), startFolder, qtFileFilter(filter));
    if (path.isEmpty()) return {};
    return {true, textconv::pathBytes(path)};
}

bool QtDialogs::previewRename(RenamePreview& preview) {
    RenamePreviewDialog dialog(parent_, preview);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace quorvel
