/*
 * Fills a combo box with the searchable mounted volumes and labels each with its name and space,
 * which are read on detached threads. A Question per mount point is shared between the box and its
 * thread; the box polls these on a timer and copies finished answers into answered_. refresh()
 * rebuilds the items and asks again, takeAnswers() collects, and showLine() composes each line
 * from answered_ and the age of the question. Item data holds the mount point's bytes; kPointRole
 * holds its displayed form.
 */
#include "VolumeBox.h"

#include "TextConv.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quorvel {

namespace {

constexpr int kPointRole = Qt::UserRole + 1;  // the mount point as shown
constexpr int kAnswerPollMs = 50;

// The bytes are decoded as Qt decodes file names. Unless Qt reports a valid, ready volume rooted
// exactly at this point, known stays false.
VolumeBox::Space storageSpace(const std::string& point) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(point));
    const QStorageInfo info(path);
    VolumeBox::Space space;
    // A point Qt cannot name whole would be taken for the volume holding it.
    if (!info.isValid() || !info.isReady() || info.rootPath() != path) return space;
    space.known = true;
    space.label = info.name().toStdString();
    // Negative sizes are clamped at 0, so they never wrap to huge unsigned values.
    space.free = static_cast<std::uint64_t>(std::max<qint64>(info.bytesAvailable(), 0));
    space.total = static_cast<std::uint64_t>(std::max<qint64>(info.bytesTotal(), 0));
    return space;
}

// Example: 12 345 000 000 bytes give "12.3".
QString gigabytes(std::uint64_t bytes) { return QString::number(static_cast<double>(bytes) / 1e9, 'f', 1); }

}  // namespace

QString volumeSpaceText(std::uint64_t free, std::uint64_t total) {
    return QStringLiteral(u"可用 %1 GB / 共 %2 GB").arg(gigabytes(free), gigabytes(total));
}

// One question to the system about one volume, shared with the thread that asks it.
struct VolumeBox::Question {
    std::mutex mutex;
    bool answered = false;  // under mutex
    Space space;            // under mutex
    QElapsedTimer asked;    // the window's side only
    bool taken = false;     // the window's side only: the answer is shown
};

// The default sources are the mount table and QStorageInfo; refresh() then lists the volumes at
// once.
VolumeBox::VolumeBox(QWidget* parent)
    : QComboBox(parent), mounts_([] { return readMountTable(); }), spaces_(storageSpace) {
    view()->setTextElideMode(Qt::ElideNone);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    answers_.setInterval(kAnswerPollMs);
    connect(&answers_, &QTimer::timeout, this, &VolumeBox::takeAnswers);
    refresh();
}

// Threads still asking keep their questions alive; their answers go nowhere.
VolumeBox::~VolumeBox() = default;

void VolumeBox::setMountSource(MountSource source) {
    mounts_ = std::move(source);
    refresh();
}

void VolumeBox::refresh() {
    takeAnswers();
    const QByteArray chosen = currentData().toByteArray();
    const bool wasChosen = currentIndex() >= 0;
    listed_ = searchableVolumes(mounts_());
    {
        const QSignalBlocker quiet(this);
        clear();
        for (const Mount& v : listed_) {
            addItem(QString(), QByteArray::fromStdString(v.point));
            setItemData(count() - 1, textconv::displayPath(v.point), kPointRole);
        }
    }
    for (const Mount& v : listed_) ask(v.point);
    for (std::size_t i = 0; i < listed_.size(); ++i) showLine(static_cast<int>(i));
    {
        const QSignalBlocker quiet(this);
        setCurrentIndex(wasChosen ? findData(chosen) : -1);
    }
    setToolTip(currentText());
}

// A fresh question replaces the old one only once the old one has answered, so each point has at
// most one thread.
void VolumeBox::ask(const std::string& point) {
    // A new point gets an empty slot here, which the check below passes over.
    std::shared_ptr<Question>& latest = asked_[point];
    if (latest) {
        const std::lock_guard<std::mutex> lock(latest->mutex);
        // Still asking: a share that hangs gets no second thread.
        if (!latest->answered) return;
    }
    auto question = std::make_shared<Question>();
    question->asked.start();
    latest = question;
    // The thread holds its own copy of the shared question and of the source, so it never touches
    // the box, which may be gone when it ends.
    std::thread([question, spaces = spaces_, point] {
        Space space = spaces(point);
        const std::lock_guard<std::mutex> lock(question->mutex);
        question->space = std::move(space);
        question->answered = true;
    }).detach();
    answers_.start();
}

// Only questions not yet taken are checked. The timer runs on while some question is still
// unanswered and younger than waitMs_ (3000 ms by default).
void VolumeBox::takeAnswers() {
    bool waiting = false;
    for (auto& [point, question] : asked_) {
        if (question->taken) continue;
        bool answered = false;
        {
            const std::lock_guard<std::mutex> lock(question->mutex);
            answered = question->answered;
            if (answered) answered_[point] = question->space;
        }
        // An answer that comes after the wait is still taken by a later call from refresh(), so it
        // shows from the next opening on.
        if (answered)
            question->taken = true;
        else if (question->asked.elapsed() < waitMs_)
            waiting = true;
    }
    for (std::size_t i = 0; i < listed_.size(); ++i) showLine(static_cast<int>(i));
    // A share still silent after the wait reads "无法读取" and is asked nothing more now.
    if (!waiting) answers_.stop();
}

void VolumeBox::showLine(int index) {
    if (index >= count()) return;
    const Mount& mount = listed_[static_cast<std::size_t>(index)];
    QString name = textconv::text(volumeName(mount));
    QString space;
    const auto answer = answered_.find(mount.point);
    const auto question = asked_.find(mount.point);
    // Three cases: a known answer gives space; an answer that could not tell, or a question past
    // the wait, gives the "cannot read" text; otherwise the "reading" text.
    if (answer != answered_.end() && answer->second.known) {
        if (!answer->second.label.empty()) name = textconv::text(answer->second.label);
        space = volumeSpaceText(answer->second.free, answer->second.total);
    } else if (answer != answered_.end() ||
               (question != asked_.end() && question->second->asked.elapsed() >= waitMs_)) {
        space = QStringLiteral(u"无法读取");
    } else {
        space = QStringLiteral(u"正在读取…");
    }
    const QString line = QStringLiteral(u"%1 (%2) – %3").arg(name, itemData(index, kPointRole).toString(), space);
    // Unchanged lines are skipped, so the repeated calls from the timer do not reset the item or
    // the tooltip.
    if (itemText(index) == line) return;
    setItemText(index, line);
    if (index == currentIndex()) setToolTip(line);
}

void VolumeBox::showPopup() {
    refresh();
    // The open list is as wide as its longest line will be once the sizes are in, not as
    // narrow as the box.
    int widest = 0;
    const QFontMetrics metrics = view()->fontMetrics();
    // 999.9 GB is the widest figure the one-decimal format gives below a terabyte, so it stands in
    // for sizes still unknown.
    const QString sizes = volumeSpaceText(999'900'000'000, 999'900'000'000);
    for (int i = 0; i < count(); ++i) {
        // Keeps the name and mount point, the part before " – ", and appends the widest sizes.
        const QString longest = itemText(i).section(QStringLiteral(u" – "), 0, 0) + QStringLiteral(u" – ") + sizes;
        widest = std::max({widest, view()->sizeHintForIndex(model()->index(i, 0)).width(),
                           metrics.horizontalAdvance(longest) + 2 * metrics.averageCharWidth()});
    }
    view()->setMinimumWidth(widest + view()->verticalScrollBar()->sizeHint().width() + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void VolumeBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The closed box shows the mount point alone; with nothing chosen it falls back to the current
    // text.
    const QVariant point = currentIndex() >= 0 ? itemData(currentIndex(), kPointRole) : QVariant();
    option.currentText =
        fontMetrics().elidedText(point.isValid() ? point.toString() : currentText(), Qt::ElideMiddle, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace quorvel
