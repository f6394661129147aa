/*
 * Tells the user that time is up, with text and buttons that both depend on the offer, so they
 * cannot disagree about whether an extension can be asked for.
 */
#include "features/exam_session/view/time_expired_dialog.h"

#include "core/theme/app_theme.h"

namespace veltra {

QString TimeExpiredDialog::textFor(Offer offer, qint64 extensionMinutes, qint64 usedExtensionMinutes) {
    // The offer is tested first: while an extension is offered, the minutes already used do not
    // affect the text.
    if (offer == extensionOffered)
        return QStringLiteral("Answer entry is locked. You may ask the teacher to extend this exam by ") +
               QString::number(extensionMinutes) +
               QStringLiteral(" minutes, or review and submit your saved answers.");
    // From 1 used minute on, the text says that the extension has been used.
    if (usedExtensionMinutes < 1)
        return QStringLiteral("Answer entry is locked. Your autosaved answers remain stored locally.");
    return QStringLiteral("Answer entry is locked and the time extension has already been used. Your autosaved "
                          "answers remain stored locally.");
}

TimeExpiredDialog::TimeExpiredDialog(Offer offer, qint64 extensionMinutes, qint64 usedExtensionMinutes,
                                     QWidget *parent)
    : ModalDialog({QStringLiteral("timer_off"), AppTheme::light().colors().error, QStringLiteral("Time Ran Out"), 420,
                   false},
                  parent) {
    addText(textFor(offer, extensionMinutes, usedExtensionMinutes));
    // extendTime is 2, apart from QDialog's Rejected (0) and Accepted (1), so the caller can tell
    // the results apart.
    if (offer == extensionOffered) addAction(ButtonKind::outlined, QStringLiteral("more_time"), QStringLiteral("Extend Time"), extendTime);
    addAction(ButtonKind::filled, QStringLiteral("check"), QStringLiteral("Review Answers"), QDialog::Accepted);
}

}  // namespace veltra
