/*
 * Draws one exam as a card and turns its availability into what depends on it: colours, icons,
 * texts, and what can be pressed. The constructor builds the whole card in one pass, asking static
 * lookup functions that hold no state. Nothing here updates a built card, so a changed
 * availability or resubmission needs a new one. Presses leave as two signals, one for the main
 * action and one for extending.
 */
#include "features/exam_list/view/exam_list_card.h"

#include "core/widgets/avatar.h"
#include "core/widgets/chip.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/flow_layout.h"
#include "features/exam_list/view/exam_list_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltra {

using A = ExamListAvailability;

// Label and icon are chosen per state, while the colours come from the theme by role, so states
// that share a role share their colours: upcoming and both reopen states are tertiary.
ExamStatusTone ExamStatusTone::fromAvailability(ExamListAvailability availability, const AppTheme &theme) {
    const auto make = [&theme](const QString &label, const QString &icon, ToneRole role) {
        const Tone t = theme.tone(role);
        return ExamStatusTone{label, icon, t.border, t.background, t.foreground};
    };
    switch (availability) {
    case A::upcoming: return make(QStringLiteral("Upcoming"), QStringLiteral("schedule"), ToneRole::tertiary);
    case A::available: return make(QStringLiteral("Available"), QStringLiteral("play_circle"), ToneRole::primary);
    case A::reopenRequired:
        return make(QStringLiteral("Reopen required"), QStringLiteral("lock_open"), ToneRole::tertiary);
    case A::reopenAvailable:
        return make(QStringLiteral("Reopen available"), QStringLiteral("lock_open"), ToneRole::tertiary);
    case A::ended: return make(QStringLiteral("Ended"), QStringLiteral("event_busy"), ToneRole::neutral);
    case A::closed: return make(QStringLiteral("Closed"), QStringLiteral("lock"), ToneRole::neutral);
    case A::pendingSubmission:
        return make(QStringLiteral("Pending submission"), QStringLiteral("outbox"), ToneRole::error);
    case A::submitted: return make(QStringLiteral("Submitted"), QStringLiteral("check_circle"), ToneRole::secondary);
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new state is left out.
    return make(QString(), QString(), ToneRole::neutral);
}

// Only pending submission looks at the resubmission; the other states give the same button either
// way.
ExamActionButton ExamActionButton::forAvailability(ExamListAvailability availability, ExamResubmission resubmission) {
    switch (availability) {
    case A::pendingSubmission:
        if (resubmission == ExamResubmission::running)
            return {QStringLiteral("Submitting..."), QStringLiteral("sync"), ButtonKind::tonal, false};
        return {QStringLiteral("Resubmit"), QStringLiteral("send"), ButtonKind::tonal, true};
    case A::submitted: return {QStringLiteral("Submitted"), QStringLiteral("check"), ButtonKind::tonal, false};
    // Closed and ended exams get an enabled button here although reactsToPress refuses them, so
    // for these the button, not the card surface, leads on.
    case A::reopenRequired:
    case A::reopenAvailable:
    case A::closed:
    case A::ended: return {QStringLiteral("Reopen"), QStringLiteral("lock_open"), ButtonKind::outlined, true};
    case A::available: return {QStringLiteral("Start"), QStringLiteral("play_circle"), ButtonKind::tonal, true};
    // Upcoming falls out to the disabled Start below: the same label and icon as available, but
    // not pressable.
    case A::upcoming: break;
    }
    return {QStringLiteral("Start"), QStringLiteral("play_circle"), ButtonKind::tonal, false};
}

QString ExamListCard::avatarIcon(ExamListAvailability availability) {
    switch (availability) {
    case A::available: return QStringLiteral("play_arrow");
    case A::pendingSubmission: return QStringLiteral("outbox");
    case A::submitted: return QStringLiteral("check");
    case A::upcoming: return QStringLiteral("schedule");
    case A::reopenRequired:
    case A::reopenAvailable: return QStringLiteral("lock_open");
    case A::closed:
    case A::ended: break;
    }
    return QStringLiteral("lock");
}

// States that already say how the attempt stands have a fixed text; the rest (upcoming, available,
// ended, closed) depend on whether an attempt exists.
QString ExamListCard::attemptSummary(const ExamListItemModel &exam, ExamListAvailability availability) {
    switch (availability) {
    case A::pendingSubmission: return QStringLiteral("Saved locally");
    case A::submitted: return QStringLiteral("Submitted");
    case A::reopenAvailable: return QStringLiteral("Reopen available");
    case A::reopenRequired: return QStringLiteral("Reopen required");
    default: break;
    }
    return exam.hasAttempt ? QStringLiteral("Attempt started") : QStringLiteral("Not started");
}

bool ExamListCard::reactsToPress(ExamListAvailability availability, ExamResubmission resubmission) {
    // Comes first so that a pending exam, which otherwise reacts, does not start another
    // submission from a card press while one is running.
    if (resubmission == ExamResubmission::running) return false;
    return availability == A::available || availability == A::pendingSubmission ||
           availability == A::reopenRequired || availability == A::reopenAvailable;
}

ExamListCard::ExamListCard(const ExamListItemModel &exam, ExamListAvailability availability,
                           ExamResubmission resubmission, QWidget *parent)
    : Card(QColor(), parent), exam_(exam), availability_(availability) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    const ExamStatusTone tone = ExamStatusTone::fromAvailability(availability, theme);
    setAccent(tone.accent);
    const QString title = exam.title();
    // For an available exam titled Midterm this reads "Midterm, Available".
    setAccessibleName(title + QStringLiteral(", ") + tone.label);
    setActivatable(reactsToPress(availability, resubmission));
    // Still reachable with Tab, so a screen reader says which exam the buttons belong to.
    setFocusPolicy(Qt::StrongFocus);
    // The card surface and the action button emit the same signal, so a listener handles both in
    // one place.
    connect(this, &Card::activated, this, &ExamListCard::actionRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 22, 18, 16);
    layout->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new Avatar(Avatar::Kind::icon, avatarIcon(availability), tone.chipTone(), this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleLabel = new ClampedLabel(title, 2, this);
    AppTheme::setTextStyle(titleLabel, TextRole::cardTitle, c.onSurface);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(titleLabel);
    auto *status = new Chip(tone.label, tone.chipTone(), this, tone.iconName);
    status->setMaximumWidth(statusMaxWidth);
    texts->addWidget(status, 0, Qt::AlignLeft);
    // Stretch 1 gives the texts the width the avatar leaves.
    top->addLayout(texts, 1);
    layout->addLayout(top);

    // A layout of the card's own, not a widget of its own: every widget costs a style-sheet polish.
    auto *details = new FlowLayout(nullptr, 8, 8);
    const Tone detailTone{c.surfaceContainerHigh, c.onSurfaceVariant, {}};
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("Schedule"), exam_list::formatSchedule(exam)},
        {QStringLiteral("Items"), QString::number(exam.itemCount)},
        {QStringLiteral("Points"), QString::number(exam.totalPoints)},
        {QStringLiteral("Limit"), exam_list::formatLimit(exam.timeLimit)},
    };
    // Added last, so the chip and its spoken text follow the fixed details and appear only once an
    // attempt exists.
    if (exam.hasAttempt) rows.emplace_back(QStringLiteral("Used"), exam_list::formatLimit(exam.minutesUsed));
    // Read after the name and the role: everything else the card shows, in the order shown (the
    // card is one item to a screen reader, and a blind student must hear the time limit too).
    QStringList description;
    for (const auto &[label, value] : rows) {
        auto *chip = new Chip(label + QStringLiteral(": ") + value, detailTone, this);
        chip->setMaximumWidth(detailMaxWidth);
        details->addWidget(chip);
        // The chip's own text is reused, so what is read aloud follows what is shown, such as
        // "Items: 40".
        description << chip->text();
    }
    layout->addLayout(details);
    // Takes up spare height, which keeps the bottom row at the lower edge when the card is taller
    // than its content.
    layout->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // Must be appended before the description is joined, and stay last, because the summary label
    // takes its text from last().
    description << attemptSummary(exam, availability);
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    auto *summary = new QLabel(description.last(), this);
    AppTheme::setTextStyle(summary, TextRole::captionStrong, theme.mutedOnSurface());
    bottom->addWidget(summary, 1, Qt::AlignVCenter);
    // Otherwise extend_ stays null, so callers of extendButton() must check it.
    if (exam.canExtendOutsideExam()) {
        extend_ = new AppButton(ButtonKind::outlined, QStringLiteral("more_time"), QStringLiteral("Extend"), this);
        // Named, as the action button: the list gives the focus back to it after a redraw.
        extend_->setObjectName(QStringLiteral("extend"));
        // No extension can be requested from this button while the saved answers are being
        // resubmitted.
        extend_->setEnabled(resubmission == ExamResubmission::idle);
        extend_->setAccessibleDescription(title);
        connect(extend_, &QPushButton::clicked, this, &ExamListCard::extendRequested);
        // An action of its own: a Tab stop after the card, which starts or reopens the exam.
        keepFocusable(extend_);
        bottom->addWidget(extend_);
    }
    const ExamActionButton action = ExamActionButton::forAvailability(availability, resubmission);
    action_ = new AppButton(action.kind, action.iconName, action.label, this);
    action_->setObjectName(QStringLiteral("action"));
    action_->setEnabled(action.enabled);
    // The button's label alone does not say which exam it acts on; the title does.
    action_->setAccessibleDescription(title);
    connect(action_, &QPushButton::clicked, this, &ExamListCard::actionRequested);
    bottom->addWidget(action_);
    layout->addLayout(bottom);
}

}  // namespace veltra
