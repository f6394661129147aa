#pragma once

#include "core/widgets/modal_dialog.h"

namespace veltra {

// "Time Ran Out": answer entry is locked. Offers "Extend Time" (result extendTime) only when an
// extension is possible, and always "Review Answers" (Accepted). Escape does not close it.
class TimeExpiredDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int extendTime = 2;

    enum Offer { reviewOnly, extensionOffered };

    // extensionMinutes: what an extension would add; usedExtensionMinutes: the attempt's own.
    TimeExpiredDialog(Offer offer, qint64 extensionMinutes, qint64 usedExtensionMinutes, QWidget *parent = nullptr);

    static QString textFor(Offer offer, qint64 extensionMinutes, qint64 usedExtensionMinutes);
};

}  // namespace veltra
