#pragma once

#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_list/view/exam_access_dialog.h"
#include "features/exam_list/view/exam_access_input.h"
#include "platform/clock.h"

#include <memory>

class QLabel;

namespace veltra {

// The reopen password, with a summary of the time a reopen would give when the exam has a
// time limit.
class ReopenExamAccessDialog : public ExamAccessDialog {
    Q_OBJECT
public:
    // clock: "now" for the reopen time, and its refresh.
    ReopenExamAccessDialog(const ExamListItemModel &exam, std::shared_ptr<platform::Clock> clock,
                           QWidget *parent = nullptr);

    const std::optional<exam_list::ReopenAccessInput> &input() const { return input_; }

protected:
    void confirm() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTimeSummary();
    // The reopen time runs down while the dialog is open.
    void refreshReopenTime();

    ExamListItemModel exam_;
    std::shared_ptr<platform::Clock> clock_;
    QLabel *reopenTime_ = nullptr;
    std::unique_ptr<platform::ClockTimer> refresh_;
    std::optional<exam_list::ReopenAccessInput> input_;
};

}  // namespace veltra
