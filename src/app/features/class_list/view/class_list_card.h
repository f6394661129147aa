#pragma once

#include "core/widgets/card.h"
#include "features/class_list/model/class_list_enrollment_model.h"

namespace veltra {

class AppButton;

// One enrollment in the class list grid: accent strip (primary with exams, tertiary without),
// avatar, title, name, chevron, detail chips, exam badge and "View". A press on the card or
// on "View" emits activated().
class ClassListCard : public Card {
    Q_OBJECT
public:
    explicit ClassListCard(const ClassListEnrollmentModel &enrollment, QWidget *parent = nullptr);

    const ClassListEnrollmentModel &enrollment() const { return enrollment_; }

    // The class code, or "Class " and the id when the code is absent.
    static QString titleOf(const ClassListModel &classList);
    static QString examBadgeText(qint64 examCount);

private:
    ClassListEnrollmentModel enrollment_;
};

}  // namespace veltra
