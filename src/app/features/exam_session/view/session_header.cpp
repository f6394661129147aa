/*
 * Fills the screen header with the back button, the status pills and the exit button. setValues
 * refreshes title and pills together, while setRemaining updates the timer alone and is also what
 * setValues uses, so both paths show time the same way. The pills share one container, which is
 * hidden as a whole while there is no exam title.
 */
#include "features/exam_session/view/session_header.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/status_pill.h"
#include "features/exam_session/view/timer_pill.h"

#include <QResizeEvent>

namespace veltra {

ExamSessionHeader::ExamSessionHeader(const QString &classLine, std::function<void()> onBack,
                                     std::function<void()> onExit, QWidget *parent)
    : ScreenHeader(QStringLiteral("Exam Session"), parent) {
    auto *back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back to exams"), this);
    // onBack must hold a function: calling an empty std::function throws.
    connect(back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    setLeading(back);
    setSubtitle(classLine);

    pills_ = new QWidget(this);
    auto *flow = new FlowLayout(pills_, 8, 8);
    timer_ = new TimerPill(pills_);
    answered_ = new StatusPill(QStringLiteral("edit_note"), QString(), QStringLiteral("Answered questions"), pills_);
    mode_ = new StatusPill(QStringLiteral("restore"), QString(), QStringLiteral("Attempt mode"), pills_);
    submitOnly_ = new StatusPill(QStringLiteral("lock"), QStringLiteral("Submit Only"),
                                 QStringLiteral("Answer entry and time extension are locked"), pills_,
                                 AppTheme::light().tone(ToneRole::error));
    // The casts give the braced list one common element type, which it needs because the pills are
    // of different classes.
    for (QWidget *pill : {static_cast<QWidget *>(timer_), static_cast<QWidget *>(answered_),
                          static_cast<QWidget *>(mode_), static_cast<QWidget *>(submitOnly_)})
        flow->addWidget(pill);
    setMiddle(pills_);
    pills_->hide();

    addAction(new AppExitButton(this, std::move(onExit)));
}

// The title always comes first. A blank subtitle or name is left out, separator included: "Math
// 1", " " and "Student A" give "Math 1 | Student A". Trimming is only for the test; the parts are
// joined as they came.
QString ExamSessionHeader::classLine(const QString &classTitle, const std::optional<QString> &classSubtitle,
                                     const std::optional<QString> &studentName) {
    QStringList parts{classTitle};
    if (classSubtitle && !classSubtitle->trimmed().isEmpty()) parts << *classSubtitle;
    if (studentName && !studentName->trimmed().isEmpty()) parts << *studentName;
    return parts.join(QStringLiteral(" | "));
}

void ExamSessionHeader::setValues(const Values &v) {
    setTitle(v.examTitle.value_or(QStringLiteral("Exam Session")));
    pills_->setVisible(v.examTitle.has_value());
    // Without a title the pills keep their former values, which is harmless to the display because
    // their container is hidden.
    if (!v.examTitle) return;
    setRemaining(v.remaining, v.timeExpired);
    answered_->setText(QString::number(v.answered) + u'/' + QString::number(v.itemCount));
    // "Started" is the plain case and shows no mode pill. The comparison is with the exact label,
    // so changing that text where it is made means changing it here, and likewise "Reopened"
    // below.
    mode_->setVisible(v.modeLabel != QStringLiteral("Started"));
    mode_->setText(v.modeLabel);
    mode_->setIconName(v.modeLabel == QStringLiteral("Reopened") ? QStringLiteral("lock_open")
                                                                 : QStringLiteral("restore"));
    submitOnly_->setVisible(v.submitOnly);
}

void ExamSessionHeader::setRemaining(std::optional<Duration> remaining, bool timeExpired) {
    timer_->setValues(remaining, timeExpired);
}

void ExamSessionHeader::resizeEvent(QResizeEvent *event) {
    ScreenHeader::resizeEvent(event);
    const bool wide = event->size().width() >= wideWidth;
    setMiddleBelowTitle(!wide);
    // The cast relies on the constructor having given pills_ a FlowLayout; another layout type
    // there would make it invalid. The alignment follows the same width test as the position of
    // the pills.
    static_cast<FlowLayout *>(pills_->layout())->setRowAlignment(wide ? Qt::AlignRight : Qt::AlignLeft);
}

}  // namespace veltra
