/*
 * Turns the state of an answer into one status line and shows it with an icon.
 * AutosaveStatus::fromValues picks the kind, icon, colour and text from the flags, and
 * AnswerStatusLabel::setStatus displays the result, raising a screen reader alert only when the
 * kind changes to one that needs attention.
 */
#include "features/exam_session/view/answer_status.h"

#include "core/theme/app_theme.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/icon_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLocale>

namespace veltra {

AutosaveStatus AutosaveStatus::fromValues(const Values &v) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    const QColor subdued = theme.mutedOnSurface();
    // The order of the tests is the priority, and the first match wins. A locked answer with a
    // save error shows the lock, and a new pending save hides the time of the previous one.
    if (v.isSubmitting) return {Kind::submitting, QStringLiteral("sync"), c.primary, QStringLiteral("Submitting answers...")};
    if (v.submitOnly) return {Kind::submitOnly, QStringLiteral("lock"), c.error, QStringLiteral("Submit only")};
    if (v.answerLocked) return {Kind::locked, QStringLiteral("lock"), c.error, QStringLiteral("Answer entry locked")};
    if (v.saveError) return {Kind::error, QStringLiteral("error_outline"), c.error, *v.saveError};
    if (v.isSaving) return {Kind::saving, QStringLiteral("sync"), c.primary, QStringLiteral("Saving locally...")};
    if (v.hasPendingSave) return {Kind::pending, QStringLiteral("schedule"), c.primary, QStringLiteral("Autosave pending...")};
    if (!v.savedAt && v.isAnswered)
        return {Kind::loaded, QStringLiteral("edit_note"), subdued, QStringLiteral("Loaded saved answer")};
    if (!v.savedAt) return {Kind::unanswered, QStringLiteral("radio_button_unchecked"), subdued, QStringLiteral("Unanswered")};
    // savedAt is set here, since both tests above return without it. isAnswered no longer matters:
    // an answer emptied and then saved also shows its saving time.
    return {Kind::saved, QStringLiteral("check_circle"), c.primary,
            QStringLiteral("Saved locally at ") + formatSavedAt(*v.savedAt)};
}

QString AutosaveStatus::formatSavedAt(DateTime savedAt) {
    // A fixed locale keeps the AM/PM form whatever the system language: 15:04:05 becomes "3:04:05
    // PM".
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(toQDateTime(savedAt).time(), QStringLiteral("h:mm:ss AP"));
}

AnswerStatusLabel::AnswerStatusLabel(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon_ = new IconLabel(QString(), QColor(), 18, this);
    text_ = new ClampedLabel(QString(), 1, this);
    AppTheme::setTextStyle(text_, TextRole::bodyStrong);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
}

QString AnswerStatusLabel::text() const { return text_->fullText(); }

void AnswerStatusLabel::setStatus(const AutosaveStatus &status) {
    // Icon and colour need no comparison, as fromValues gives each kind a fixed pair. A later
    // saving time changes the text and passes.
    if (text_->fullText() == status.text && kind_ == status.kind) return;
    // Worked out before kind_ is overwritten. A second error with another text updates the label
    // but raises no new alert.
    const bool announce = status.kind != kind_ &&
                          (status.kind == AutosaveStatus::Kind::error || status.kind == AutosaveStatus::Kind::locked ||
                           status.kind == AutosaveStatus::Kind::submitOnly);
    kind_ = status.kind;
    icon_->setIcon(status.icon, status.color);
    AppTheme::setTextColor(text_, status.color);
    text_->setFullText(status.text);
    text_->setAccessibleName(status.text);
    // Saving and saved change with every pause in typing; only what stops the student is read out.
    if (announce) {
        // Sent last, so that a screen reader asking for the name gets the new text.
        QAccessibleEvent event(text_, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace veltra
