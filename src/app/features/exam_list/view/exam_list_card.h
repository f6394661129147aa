#pragma once

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "features/exam_list/model/exam_list_item_model.h"

namespace veltra {

// The look of one availability: its label, icon and colours from one colour family of the
// theme (accent = the family's main colour, background/foreground = its container pair).
struct ExamStatusTone {
    QString label;
    QString iconName;
    QColor accent;
    QColor background;
    QColor foreground;

    static ExamStatusTone fromAvailability(ExamListAvailability availability, const AppTheme &theme);
    Tone chipTone() const { return {background, foreground, accent}; }
};

// Whether the exam's saved answers are being resubmitted: the card then waits for the outcome.
enum class ExamResubmission { idle, running };

// The card's action button for an availability and the exam's resubmission.
struct ExamActionButton {
    QString label;
    QString iconName;
    ButtonKind kind;
    bool enabled;

    static ExamActionButton forAvailability(ExamListAvailability availability, ExamResubmission resubmission);
};

// One exam in the exam list grid: accent strip, avatar, title, status chip, detail chips, the
// attempt summary, "Extend" when the attempt can be extended, and the action button. The card
// itself reacts to a press only for exams a press can take further (start, resubmit, reopen
// required or available); its name for screen readers is the title and the status, its
// description the details and the attempt summary.
class ExamListCard : public Card {
    Q_OBJECT
public:
    ExamListCard(const ExamListItemModel &exam, ExamListAvailability availability, ExamResubmission resubmission,
                 QWidget *parent = nullptr);

    const ExamListItemModel &exam() const { return exam_; }
    ExamListAvailability availability() const { return availability_; }
    AppButton *actionButton() const { return action_; }
    AppButton *extendButton() const { return extend_; }

    static QString avatarIcon(ExamListAvailability availability);
    static QString attemptSummary(const ExamListItemModel &exam, ExamListAvailability availability);
    static bool reactsToPress(ExamListAvailability availability, ExamResubmission resubmission);

    static constexpr int detailMaxWidth = 280;
    static constexpr int statusMaxWidth = 210;

signals:
    // The action button or a press on the card: the screen decides what follows.
    void actionRequested();
    void extendRequested();

private:
    ExamListItemModel exam_;
    ExamListAvailability availability_;
    AppButton *action_ = nullptr;
    AppButton *extend_ = nullptr;
};

}  // namespace veltra
