/*
 * Builds a scrolling column of radio buttons that paint themselves, one for each question.
 * QuestionList::setItems creates the entries and has to run before setValues, which hands them
 * their marks, enables or disables them and checks the current one. A click goes the other way:
 * the entry's clicked signal becomes selected(index), while current_ changes only in setItems and
 * setValues. Each entry keeps its own marks and uses them for the painted glyph, the spinner and
 * the description read by screen readers.
 */
#include "features/exam_session/view/question_list.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/icon_label.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra {

namespace {
constexpr int kEntryHeight = 52;
constexpr int kCircle = 26;
constexpr int kMark = 20;
constexpr int kPad = 10;
}  // namespace

QString QuestionListEntry::pointsText(qint64 points) {
    return QString::number(points) + (points == 1 ? QStringLiteral(" point") : QStringLiteral(" points"));
}

// The text "Q" and the number goes to the radio button itself, so paintEvent can read it back with
// text() and screen readers get it as the name.
QuestionListEntry::QuestionListEntry(int number, qint64 points, QWidget *parent)
    : QRadioButton(QStringLiteral("Q") + QString::number(number), parent), number_(number), points_(points) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 4 less than the mark it replaces, so that resizeEvent can centre it there with an offset of
    // 2.
    spinner_ = new BusyIndicator(kMark - 4, AppTheme::light().colors().primary, this);
    spinner_->hide();
    updateDescription();
}

// Unchanged marks return early, so a refresh of the whole list repaints only the entries that
// differ.
void QuestionListEntry::setMarks(bool answered, bool saving) {
    if (answered == answered_ && saving == saving_) return;
    answered_ = answered;
    saving_ = saving;
    spinner_->setVisible(saving);
    updateDescription();
    update();
}

void QuestionListEntry::setLastInList(bool last) {
    last_ = last;
    update();
}

void QuestionListEntry::updateDescription() {
    // Saving wins over answered, as in paintEvent, where the glyph is left out while the spinner
    // runs.
    const QString state = saving_ ? QStringLiteral("saving") : answered_ ? QStringLiteral("answered")
                                                                         : QStringLiteral("not answered");
    setAccessibleDescription(pointsText(points_) + QStringLiteral(", ") + state);
}

QSize QuestionListEntry::sizeHint() const { return QSize(160, kEntryHeight); }

// The whole row takes the click. The radio button's own hit area covers just its indicator and
// label, which do not match what is painted here.
bool QuestionListEntry::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void QuestionListEntry::resizeEvent(QResizeEvent *event) {
    QRadioButton::resizeEvent(event);
    // The mark box starts at width() - 30; 2 more centres a 16 wide spinner in its 20. This has to
    // follow the mark rectangle in paintEvent.
    spinner_->move(width() - kPad - kMark + 2, (height() - spinner_->height()) / 2);
}

void QuestionListEntry::paintEvent(QPaintEvent *) {
    const ColorScheme &c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    const bool current = isChecked();
    if (current) p.fillRect(r, AppTheme::withAlpha(c.primaryContainer, 0.56));
    else if (underMouse() && isEnabled()) p.fillRect(r, c.surfaceContainerLow);
    // QRect::bottom() is the last row inside the rectangle, so the divider stays within the entry.
    // The last entry has none.
    if (!last_) p.fillRect(QRect(r.left() + kPad, r.bottom(), r.width() - 2 * kPad, 1), c.outlineVariant);
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), Radii::small, Radii::small);
    }
    // Set after the background, divider and focus ring, so a disabled entry fades only its circle,
    // texts and mark.
    const qreal opacity = isEnabled() ? 1.0 : 0.5;
    p.setOpacity(opacity);

    const QRectF circle(kPad, (r.height() - kCircle) / 2.0, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(current ? c.primary : c.secondaryContainer);
    p.drawEllipse(circle);
    p.setFont(AppTheme::font(TextRole::captionStrong));
    p.setPen(current ? c.onPrimary : c.onSecondaryContainer);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));

    const int textLeft = kPad + kCircle + 10;
    // What is left between the circle and the mark: in a row 186 wide, the texts start at 46 and
    // get 186 - 46 - 10 - 20 - 6 = 104. Longer texts are elided.
    const QRect texts(textLeft, 0, r.width() - textLeft - kPad - kMark - 6, r.height());
    p.setFont(AppTheme::font(TextRole::bodyStrong));
    p.setPen(c.onSurface);
    const QFontMetrics titleMetrics(p.font());
    const int titleHeight = titleMetrics.height();
    // The title ends at the middle of the row and the points start 1 below it, so the pair stays
    // centred whatever the font heights.
    p.drawText(QRect(texts.left(), r.height() / 2 - titleHeight, texts.width(), titleHeight),
               Qt::AlignLeft | Qt::AlignBottom, titleMetrics.elidedText(text(), Qt::ElideRight, texts.width()));
    p.setFont(AppTheme::font(TextRole::caption));
    p.setPen(AppTheme::light().mutedOnSurface());
    const QFontMetrics pointsMetrics(p.font());
    p.drawText(QRect(texts.left(), r.height() / 2 + 1, texts.width(), pointsMetrics.height()),
               Qt::AlignLeft | Qt::AlignTop, pointsMetrics.elidedText(pointsText(points_), Qt::ElideRight, texts.width()));

    if (!saving_) {
        const QRectF mark(r.width() - kPad - kMark, (r.height() - kMark) / 2.0, kMark, kMark);
        IconLabel::paintGlyph(p, mark, answered_ ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                              answered_ ? c.primary : AppTheme::withAlpha(c.onSurfaceVariant, 0.6), kMark);
    }
}

QuestionList::QuestionList(QWidget *parent)
    : Surface(AppTheme::light().colors().surfaceContainerLowest, AppTheme::light().colors().outlineVariant,
              Radii::medium, parent) {
    auto *layout = new QVBoxLayout(this);
    // Leaves one pixel free on each side, so the scroll area does not cover the panel's border.
    layout->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->setSpacing(0);
    // Takes up the spare height below the entries, so a short list stays at the top. setItems
    // inserts in front of it.
    column_->addStretch(1);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);
    setAccessibleName(QStringLiteral("Questions"));
}

void QuestionList::setItems(const std::vector<ExamSessionItemModel> &items) {
    std::vector<qint64> ids;
    ids.reserve(items.size());
    for (const auto &item : items) ids.push_back(item.id);
    // The ids and their order decide: the same questions in another order are built anew.
    if (ids == itemIds_) return;
    itemIds_ = std::move(ids);
    // Deleting a widget also takes it out of the layout and drops its connections, so only the
    // stretch remains in column_.
    for (QuestionListEntry *entry : entries_) delete entry;
    entries_.clear();
    // Forgets the selection, so the next setValues checks an entry even when the index is the same
    // as before.
    current_ = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        // The shared parent content_ makes the radio buttons exclude one another. Missing points
        // count as 0.
        auto *entry = new QuestionListEntry(static_cast<int>(i) + 1, items[i].points.value_or(0), content_);
        entry->setLastInList(i + 1 == items.size());
        const int index = static_cast<int>(i);
        connect(entry, &QAbstractButton::clicked, this, [this, index] { emit selected(index); });
        column_->insertWidget(static_cast<int>(i), entry);
        entries_.push_back(entry);
    }
}

// Calls both functions once for every index from 0 to count() - 1, so they must accept that whole
// range.
void QuestionList::setValues(int currentIndex, const std::function<bool(int)> &answered,
                             const std::function<bool(int)> &saving, bool submitOnly) {
    for (int i = 0; i < count(); ++i) {
        entries_[i]->setMarks(answered(i), saving(i));
        entries_[i]->setEnabled(!submitOnly);
    }
    // Scrolls only when the index changes, so a refresh does not pull the list back from where the
    // user has scrolled. An index out of range keeps the present selection. setChecked does not
    // emit clicked, so selected is not sent from here.
    if (currentIndex != current_ && currentIndex >= 0 && currentIndex < count()) {
        current_ = currentIndex;
        entries_[currentIndex]->setChecked(true);
        scroll_->ensureWidgetVisible(entries_[currentIndex], 0, 0);
    }
}

void QuestionList::setMarks(int index, bool answered, bool saving) {
    if (index >= 0 && index < count()) entries_[index]->setMarks(answered, saving);
}

QuestionListEntry *QuestionList::entry(int index) const {
    return index >= 0 && index < count() ? entries_[index] : nullptr;
}

}  // namespace veltra
