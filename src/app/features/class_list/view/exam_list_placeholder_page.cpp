/*
 * Lays out a simple page for the chosen class list: a top row with a back button, the title and an
 * exit button, then the class name, the known details and the exam count as labels. Everything is
 * built once in the constructor from the page's own copy of the enrolment, and going back is left
 * to the enclosing navigator.
 */
#include "features/class_list/view/exam_list_placeholder_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/icon_button.h"
#include "platform/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltra {

ExamListPlaceholderPage::ExamListPlaceholderPage(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent)
    : QWidget(parent), user_(std::move(user)), enrollment_(std::move(enrollment)) {
    setObjectName(QStringLiteral("examListPlaceholderPage"));
    const AppTheme &theme = AppTheme::light();
    // Must refer to the member: the constructor's parameter has already been moved from at this
    // point.
    const ClassListModel &c = enrollment_.classList();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 24);
    layout->setSpacing(12);

    auto *top = new QHBoxLayout;
    auto *back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), this);
    connect(back, &QToolButton::clicked, this, [this] {
        // The navigator is looked up at the click rather than in the constructor, when the page
        // may not have been placed in one yet. Without one the click does nothing.
        if (auto *navigator = platform::Navigator::of(this)) navigator->pop();
    });
    top->addWidget(back);
    // An absent code gives a title such as "Class 42"; an empty one is shown as it is.
    auto *title = new QLabel(c.classCode() ? *c.classCode() : QStringLiteral("Class ") + QString::number(c.classId()), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    AppTheme::setTextStyle(title, TextRole::screenTitle);
    top->addSpacing(8);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new AppExitButton(this));
    layout->addLayout(top);

    auto *name = new QLabel(c.className().value_or(QStringLiteral("Unnamed class")), this);
    name->setObjectName(QStringLiteral("placeholderName"));
    AppTheme::setTextStyle(name, TextRole::bodyLarge, theme.mutedOnSurface());
    name->setWordWrap(true);
    layout->addWidget(name);
    for (const auto &[label, value] : {std::pair{QStringLiteral("School year"), c.schoolYearDisplay()},
                                       std::pair{QStringLiteral("Period"), c.schoolPeriodDisplay()},
                                       std::pair{QStringLiteral("Teacher"), c.teacherDisplay()}}) {
        // Details without a value get no line, so the page never shows a bare "Teacher: ".
        if (!value) continue;
        layout->addWidget(new QLabel(label + QStringLiteral(": ") + *value, this));
    }
    const qint64 n = enrollment_.examCount();
    layout->addWidget(new QLabel(QString::number(n) + (n == 1 ? QStringLiteral(" exam") : QStringLiteral(" exams")), this));
    layout->addStretch();
}

}  // namespace veltra
