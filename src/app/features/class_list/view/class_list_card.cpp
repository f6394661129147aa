#include "features/class_list/view/class_list_card.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/avatar.h"
#include "core/widgets/chip.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace veltra {

// Only an absent code falls back to the id, as in "Class 42"; a code that is present but empty is
// returned as it is.
QString ClassListCard::titleOf(const ClassListModel &c) {
    return c.classCode ? *c.classCode : QStringLiteral("Class ") + QString::number(c.classId);
}

// Only exactly 1 takes the singular: 0 gives "0 exams", 1 gives "1 exam".
QString ClassListCard::examBadgeText(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" exam") : QStringLiteral(" exams"));
}

ClassListCard::ClassListCard(const ClassListEnrollmentModel &enrollment, QWidget *parent)
    : Card(QColor(), parent), enrollment_(enrollment) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    const ClassListModel &model = enrollment.classList;
    const bool hasExams = enrollment.examCount >= 1;
    setAccent(hasExams ? c.primary : c.tertiary);
    const QString title = titleOf(model);
    const QString name = model.className.value_or(QStringLiteral("Unnamed class"));
    const QString badge = examBadgeText(enrollment.examCount);
    setAccessibleName(title + QStringLiteral(", ") + name + QStringLiteral(", ") + badge);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 22, 18, 16);
    layout->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new Avatar(Avatar::Kind::letter, Avatar::letterOf(title),
                              theme.tone(hasExams ? ToneRole::primary : ToneRole::tertiary), this),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ClampedLabel(title, 1, this);
    AppTheme::setTextStyle(titleLabel, TextRole::cardTitle, c.onSurface);
    texts->addWidget(titleLabel);
    auto *nameLabel = new ClampedLabel(name, 2, this);
    AppTheme::setTextStyle(nameLabel, TextRole::body, theme.mutedOnSurface());
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(nameLabel);
    top->addLayout(texts, 1);
    top->addWidget(new IconLabel(QStringLiteral("chevron_right"), theme.mutedOnSurface(), 24, this), 0, Qt::AlignTop);
    layout->addLayout(top);

    auto *details = new QWidget(this);
    auto *flow = new FlowLayout(details, 8, 8);
    const Tone detailTone{c.surfaceContainerHigh, c.onSurfaceVariant, {}};
    ChipStyle detailStyle;
    detailStyle.textRole = TextRole::body;
    for (const auto &[label, value] : {std::pair{QStringLiteral("School year"), model.schoolYearDisplay()},
                                       std::pair{QStringLiteral("Period"), model.schoolPeriodDisplay()},
                                       std::pair{QStringLiteral("Teacher"), model.teacherDisplay()}}) {
        if (!value) continue;
        // As wide as the card lets it be before it is cut ("School year: School Year 2025-2026").
        flow->addWidget(new Chip(label + QStringLiteral(": ") + *value, detailTone, details, QString(), detailStyle));
    }
    layout->addWidget(details);
    layout->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    ChipStyle badgeStyle;
    badgeStyle.textRole = TextRole::captionStrong;
    badgeStyle.radius = 14;
    badgeStyle.padding = QMargins(10, 4, 12, 4);
    const Tone badgeTone = hasExams ? theme.tone(ToneRole::primary) : detailTone;
    bottom->addWidget(new Chip(badge, badgeTone, this, QStringLiteral("assignment"), badgeStyle), 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    auto *view = new AppButton(ButtonKind::tonal, QStringLiteral("visibility"), QStringLiteral("View"), this);
    connect(view, &QPushButton::clicked, this, &Card::activate);
    bottom->addWidget(view);
    layout->addLayout(bottom);
}

}  // namespace veltra
