/*
 * Shows a planned MP3 rename as a table of file, new name and remark, and lets the user change the
 * plan's two choices before accepting. The dialog and its model hold the RenamePreview by
 * reference, and the model reads its lines on every data call, so nothing is copied. When a
 * checkbox toggles, choose() replans through the preview, resets the model and recounts. The
 * dialog only accepts or rejects; it moves no file itself.
 */
#include "RenamePreviewDialog.h"

#include "FailureReasons.h"
#include "FileFailure.h"
#include "FileTable.h"
#include "TextConv.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quorvel {

using textconv::text;

// The lines as three columns: the file, its new name, and a remark (a lyric file, already in
// place, or why it will fail). A view asks only for the rows it shows, so thousands open at once.
class RenamePreviewModel : public QAbstractTableModel {
public:
    RenamePreviewModel(const RenamePreview& preview, QObject* parent)
        : QAbstractTableModel(parent), preview_(preview) {}

    // Nothing happens between begin and end because the preview has already replaced its lines;
    // the reset makes attached views drop cached rows and ask rowCount and data again.
    void reload() {
        beginResetModel();
        endResetModel();
    }
    // A flat table: only the invisible root has rows, so any valid parent yields zero.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(preview_.lines().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // The row is in range because rowCount reports lines().size() and the model is reset
        // whenever the preview replans.
        const RenameOutcome& line = preview_.lines()[static_cast<std::size_t>(index.row())];
        // Only the remark cell of a failing line is red; every other cell keeps the view's default
        // colour.
        if (role == Qt::ForegroundRole)
            return line.error != 0 && index.column() == 2 ? QVariant(QColor(200, 0, 0)) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        switch (index.column()) {
        case 0: return textconv::displayPath(line.source);
        case 1: {
            const std::string folder = preview_.folder();
            // Inside the destination the new name is shown relative to it: folder "/music/" and
            // target "/music/A/b.mp3" display "A/b.mp3". The tooltip, and targets outside the
            // folder, keep the full path.
            if (role == Qt::ToolTipRole || !line.target.starts_with(folder)) return textconv::displayPath(line.target);
            return textconv::displayPath(std::string_view(line.target).substr(folder.size()));
        }
        default: return remark(line);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // Indexed directly by section, which stays within 0 to 2 because columnCount is 3.
        static const char16_t* const kTitles[] = {u"文件", u"新文件名", u"说明"};
        return QString::fromUtf16(kTitles[section]);
    }

private:
    static QString remark(const RenameOutcome& line) {
        // Joins the lyric mark with at most one status, separated by a full-width comma. A failing
        // lyric line reads "歌词，失败：…". An error takes precedence over inPlace, and a plain line
        // yields an empty remark.
        std::string said = line.lyric ? "歌词" : "";
        const auto add = [&said](const std::string& more) { said += (said.empty() ? "" : "，") + more; };
        if (line.error != 0)
            add("失败：" + describeFailure(line.error));
        else if (line.inPlace)
            add("已在目标位置");
        return text(said);
    }

    // The preview must outlive this model, which lives as long as the view it is parented to.
    const RenamePreview& preview_;
};

RenamePreviewDialog::RenamePreviewDialog(QWidget* parent, RenamePreview& preview)
    : QDialog(parent), preview_(preview) {
    setObjectName(QStringLiteral("更名预览"));
    setWindowTitle(QStringLiteral(u"更名预览"));
    resize(760, 480);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("更名预览统计"));

    QTreeView* view = newFileTable(this, QStringLiteral("更名预览列表"));
    model_ = new RenamePreviewModel(preview_, view);
    view->setModel(model_);
    view->header()->resizeSection(0, 320);
    view->header()->resizeSection(1, 240);

    const RenameChoices choices = preview_.choices();
    replace_ = new QCheckBox(QStringLiteral(u"替换不允许的字符"), this);
    replace_->setObjectName(QStringLiteral("替换不允许的字符"));
    replace_->setToolTip(text(kReplaceForbiddenTip));
    replace_->setChecked(choices.replaceForbidden);
    lyrics_ = new QCheckBox(QStringLiteral(u"歌词文件随歌曲更名"), this);
    lyrics_->setObjectName(QStringLiteral("歌词文件随歌曲更名"));
    lyrics_->setToolTip(text(kLyricsTip));
    lyrics_->setChecked(choices.lyrics);
    // Connected after setChecked, so setting the initial state does not trigger a replan.
    connect(replace_, &QCheckBox::toggled, this, [this] { choose(); });
    connect(lyrics_, &QCheckBox::toggled, this, [this] { choose(); });

    auto* ok = new QPushButton(QStringLiteral(u"确定"), this);
    ok->setObjectName(QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral(u"取消"), this);
    cancel->setObjectName(QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* options = new QHBoxLayout;
    options->addWidget(replace_);
    options->addWidget(lyrics_);
    options->addStretch(1);
    options->addWidget(ok);
    options->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts_);
    layout->addWidget(view, 1);
    layout->addLayout(options);
    showCounts();
}

void RenamePreviewDialog::choose() {
    RenameChoices choices;
    choices.replaceForbidden = replace_->isChecked();
    choices.lyrics = lyrics_->isChecked();
    // Override cursors stack, so each set needs its matching restore below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    preview_.choose(choices);
    model_->reload();
    showCounts();
    QApplication::restoreOverrideCursor();
}

void RenamePreviewDialog::showCounts() {
    int failing = 0;
    // Only lines with a nonzero error count as failing; in-place and lyric lines count as renamed.
    // For example, 10 lines with 2 errors show 8 to rename and 2 failing.
    for (const RenameOutcome& line : preview_.lines()) failing += line.error != 0 ? 1 : 0;
    const int total = static_cast<int>(preview_.lines().size());
    counts_->setText(QStringLiteral(u"移到 %1：%2 个文件将更名，%3 个文件将失败。按“确定”开始更名。")
                         .arg(textconv::displayPath(preview_.folder()))
                         .arg(total - failing)
                         .arg(failing));
}

}  // namespace quorvel
