/*
 * Builds the card on which one question is read and answered, and refreshes it in place from a
 * Values snapshot. The constructor creates every widget once; setValues then fills them, so moving
 * to another question reuses the same widgets. Button clicks are only forwarded as signals,
 * leaving navigation and submission to the receiver. An event filter on the bottom bar switches it
 * between one row and a stacked layout as its width changes.
 */
#include "features/exam_session/view/question_editor.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/clamped_label.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/question_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veltra {

namespace {

// A plain QWidget paints no background of its own, so the line shows only because auto-fill is on
// and the Window colour is set.
QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, AppTheme::light().colors().outlineVariant);
    line->setPalette(p);
    return line;
}

}  // namespace

QuestionDescriptionPanel::QuestionDescriptionPanel(QWidget *parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Focusable, so a keyboard user scrolls it with the arrow and page keys.
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("Question description"));
    // Tab moves on to the next widget, so keyboard users are not held in the panel.
    setTabChangesFocus(true);
}

// A missing, empty or whitespace-only description gives the same placeholder; "  Solve x  " is
// shown as "Solve x".
QString QuestionDescriptionPanel::shownText(const std::optional<QString> &description) {
    const QString text = description ? description->trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("No question description available.") : text;
}

void QuestionDescriptionPanel::setDescription(const std::optional<QString> &description) {
    setPlainText(shownText(description));
    // The panel is reused between questions, so a new text must start at its top and not at the
    // previous scroll position.
    verticalScrollBar()->setValue(0);
}

// The children start empty and mean nothing until the first setValues. The top margin adds
// Card::accentHeight to its 12 pixels so that the content begins below the accent.
QuestionEditor::QuestionEditor(QWidget *parent) : Card(AppTheme::light().colors().primary, parent) {
    setActivatable(false);
    const ColorScheme &c = AppTheme::light().colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, Card::accentHeight + 12, 18, 14);
    column->setSpacing(12);

    auto *headingRow = new QHBoxLayout;
    heading_ = new ClampedLabel(QString(), 1, this);
    AppTheme::setTextStyle(heading_, TextRole::cardTitle, c.onSurface);
    points_ = new Chip(QString(), AppTheme::light().tone(ToneRole::primary), this, QStringLiteral("star"));
    // Only the heading stretches, so it takes the spare width and the points chip stays at the
    // right edge.
    headingRow->addWidget(heading_, 1);
    headingRow->addWidget(points_, 0, Qt::AlignVCenter);
    column->addLayout(headingRow);
    column->addWidget(divider(this));

    description_ = new QuestionDescriptionPanel(this);
    answer_ = new AnswerField(this);
    // Room for a few lines each however large the text: below that the page scrolls instead.
    const int line = answer_->fontMetrics().lineSpacing();
    // With a line spacing of 20 and a frame width of 1, the description gets at least 4 * 20 + 2 +
    // 8 = 90 pixels and the answer 5 * 20 + 2 + 8 = 110. Both use the answer field's font metrics.
    description_->setMinimumHeight(4 * line + 2 * description_->frameWidth() + 8);
    answer_->setMinimumHeight(5 * line + 2 * answer_->frameWidth() + 8);
    column->addWidget(description_, 2);
    column->addWidget(answer_, 3);
    column->addWidget(divider(this));

    // The bar is a widget and not a bare layout, because only a widget delivers the resize events
    // that eventFilter watches.
    bar_ = new QWidget(this);
    barLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, bar_);
    barLayout_->setContentsMargins(0, 0, 0, 0);
    barLayout_->setSpacing(10);
    status_ = new AnswerStatusLabel(bar_);
    barLayout_->addWidget(status_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    previous_ = new AppButton(ButtonKind::outlined, QStringLiteral("chevron_left"), QStringLiteral("Previous"), bar_);
    next_ = new AppButton(ButtonKind::outlined, QStringLiteral("chevron_right"), QStringLiteral("Next"), bar_);
    // The arrow of "Next" points the way it goes: after the text.
    next_->setLayoutDirection(Qt::RightToLeft);
    submit_ = new AppButton(ButtonKind::filled, QStringLiteral("send"), QStringLiteral("Submit"), bar_);
    for (AppButton *button : {previous_, next_, submit_}) buttons->addWidget(button);
    buttons->addStretch(1);
    barLayout_->addLayout(buttons);
    bar_->installEventFilter(this);
    column->addWidget(bar_);

    connect(previous_, &QPushButton::clicked, this, &QuestionEditor::previousRequested);
    connect(next_, &QPushButton::clicked, this, &QuestionEditor::nextRequested);
    connect(submit_, &QPushButton::clicked, this, &QuestionEditor::submitRequested);
}

// At wideBarWidth or more the status and the buttons share a row; below it the buttons move under
// the status. The event is observed and not consumed: it still goes on to Card.
bool QuestionEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == bar_ && event->type() == QEvent::Resize) {
        const bool wide = bar_->width() >= wideBarWidth;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (barLayout_->direction() != direction) barLayout_->setDirection(direction);
    }
    return Card::eventFilter(watched, event);
}

// Safe to call again with the same question, since each widget is brought to the given values. The
// question number counts from 1, so the last question is the one where number equals count.
void QuestionEditor::setValues(const Values &v) {
    const QString heading = QStringLiteral("Question ") + QString::number(v.number) + QStringLiteral(" of ") +
                            QString::number(v.count);
    heading_->setFullText(heading);
    heading_->setAccessibleName(heading);
    setAccessibleName(heading);
    // A question without points shows the text for 0.
    points_->setText(QuestionListEntry::pointsText(v.item.points.value_or(0)));
    // Set once per question: a long description is laid out once, not on every keystroke.
    if (shownItemId_ != v.item.id) {
        shownItemId_ = v.item.id;
        description_->setDescription(v.item.description);
    }
    answer_->showBuffer(v.buffer);
    answer_->setEnabled(!v.answerLocked);
    setStatus(v.status);

    previous_->setVisible(!v.submitOnly);
    next_->setVisible(!v.submitOnly);
    previous_->setEnabled(v.hasPrevious);
    next_->setEnabled(v.hasNext);
    // On the last question; in Submit Only mode on every one, as the student cannot move.
    submit_->setVisible(v.number == v.count || v.submitOnly);
    // The running submission is tested first, so it wins if both flags are set. These branches
    // choose only text and icon; whether the button can be pressed comes from hasSubmit alone.
    if (v.isSubmitting) {
        submit_->setText(QStringLiteral("Submitting..."));
        submit_->setIconName(QStringLiteral("sync"));
    } else if (v.isSubmitted) {
        submit_->setText(QStringLiteral("Locked"));
        submit_->setIconName(QStringLiteral("lock"));
    } else {
        submit_->setText(QStringLiteral("Submit"));
        submit_->setIconName(QStringLiteral("send"));
    }
    submit_->setEnabled(v.hasSubmit);
}

// Touches the status label only, so a change of save state can be shown without refreshing the
// question; setValues passes through here as well.
void QuestionEditor::setStatus(const AutosaveStatus &status) { status_->setStatus(status); }

}  // namespace veltra
