/*
 * Asks for the reopen password and, for an exam with a time limit, shows how many minutes a reopen
 * would give now. The summary is built once in the constructor; its last row is then rewritten on
 * show, by a repeating timer and on confirming. The figure is for display: the input carries just
 * the password, and the bloc works out the minutes again.
 */
#include "features/exam_list/view/reopen_exam_access_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/surface.h"
#include "features/exam_list/view/exam_list_format.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace veltra {

namespace {

QString minutesText(qint64 minutes) { return QString::number(minutes) + QStringLiteral(" min"); }

}  // namespace

// The exam is copied because the timer keeps reading it after the constructor returns. Both
// members are set before the body runs, which buildTimeSummary needs: it already asks the clock
// for the time.
ReopenExamAccessDialog::ReopenExamAccessDialog(const ExamListItemModel &exam, std::shared_ptr<platform::Clock> clock,
                                               QWidget *parent)
    : ExamAccessDialog(QStringLiteral("lock_open"), QStringLiteral("Reopen: ") + exam.title(), 480, parent),
      exam_(exam), clock_(std::move(clock)) {
    // A missing limit and a limit of zero are treated alike: no summary, and reopenTime_ stays
    // null.
    if (exam_.timeLimit.value_or(0) > 0) {
        addText(QStringLiteral("Please ask the teacher for the reopen password. The reopened session will use the "
                               "remaining time until the scheduled exam end."));
        addContent(buildTimeSummary());
    } else {
        addText(QStringLiteral("Please ask the teacher for the reopen password before continuing."));
    }
    addPasswordField(QStringLiteral("Reopen password"), QStringLiteral("Enter reopen password"),
                     QStringLiteral("Reopen password is required."));
    addButtons(QStringLiteral("Go Back"), QStringLiteral("lock_open"), QStringLiteral("Reopen Exam"));
}

QWidget *ReopenExamAccessDialog::buildTimeSummary() {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    auto *box = new Surface(c.surfaceContainerHighest, QColor(), Radii::medium, this);
    box->setObjectName(QStringLiteral("reopenTimeSummary"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    int row = 0;
    // Adds a caption and its value as the next grid row and returns the value label, so that a
    // caller can restyle or update it.
    auto addRow = [&](const QString &label, const QString &value) {
        auto *name = new QLabel(label, box);
        AppTheme::setTextStyle(name, TextRole::body, theme.mutedOnSurface());
        auto *shown = new QLabel(value, box);
        AppTheme::setTextStyle(shown, TextRole::bodyStrong, c.onSurface);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setBuddy(shown);
        grid->addWidget(name, row, 0);
        grid->addWidget(shown, row, 1);
        ++row;
        return shown;
    };
    addRow(QStringLiteral("Time limit"), minutesText(exam_.timeLimit.value_or(0)));
    // Without an attempt the row reads "0 min", whatever minutesUsed holds.
    addRow(QStringLiteral("Time used"), minutesText(exam_.hasAttempt ? exam_.minutesUsed : 0));
    // A missing or unreadable end time gives no value and shows as "Not set".
    const auto end = exam_list::wallClockOf(exam_.endDateTime);
    addRow(QStringLiteral("Exam ends"), end ? exam_list::formatDateTime(*end) : QStringLiteral("Not set"));
    auto *divider = new QFrame(box);
    divider->setFixedHeight(1);
    // A plain QFrame draws no line by default; the filled background, one pixel high, is what
    // shows as the divider.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, c.outlineVariant);
    divider->setPalette(palette);
    grid->addWidget(divider, row++, 0, 1, 2);
    // Created empty and filled by refreshReopenTime below, so the text is made in one place.
    reopenTime_ = addRow(QStringLiteral("Reopen time"), QString());
    AppTheme::setTextStyle(reopenTime_, TextRole::bodyStrong, c.primary);
    // Taken after the text style is set, so that just the weight differs from it.
    QFont heavier = reopenTime_->font();
    heavier.setWeight(QFont::ExtraBold);
    reopenTime_->setFont(heavier);
    refreshReopenTime();
    return box;
}

void ReopenExamAccessDialog::refreshReopenTime() {
    // The label is null for an exam without a time limit, and then there is nothing to refresh.
    if (reopenTime_) reopenTime_->setText(minutesText(exam_.remainingReopenMinutes(clock_->now())));
}

void ReopenExamAccessDialog::showEvent(QShowEvent *event) {
    ExamAccessDialog::showEvent(event);
    // Time may have passed between construction and showing, so the figure is renewed first.
    refreshReopenTime();
    // A dialog can be shown more than once; the test on refresh_ keeps it to one timer. Between
    // ticks the figure can be up to about 15 seconds old.
    if (reopenTime_ && !refresh_)
        refresh_ = clock_->start(std::chrono::seconds(15), platform::Clock::repeating, [this] { refreshReopenTime(); });
}

void ReopenExamAccessDialog::confirm() {
    // Renewed before validation, so that a dialog kept open by a missing password shows the
    // current figure.
    refreshReopenTime();
    const auto password = validatedPassword();
    if (!password) return;
    input_ = exam_list::ReopenAccessInput{*password};
    accept();
}

}  // namespace veltra
