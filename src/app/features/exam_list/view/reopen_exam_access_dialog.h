#pragma once

#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_list/view/exam_access_dialog.h"
#include "features/exam_list/view/exam_access_input.h"

#include <functional>

class QLabel;
class QTimer;

namespace veltra {

// The reopen password, with a summary of the time a reopen would give when the exam has a
// time limit.
class ReopenExamAccessDialog : public ExamAccessDialog {
    Q_OBJECT
public:
    using Clock = std::function<DateTime()>;

    ReopenExamAccessDialog(const ExamListItemModel &exam, QWidget *parent = nullptr, Clock now = nowDateTime);

    const std::optional<exam_list::ReopenAccessInput> &input() const { return input_; }

protected:
    void confirm() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTimeSummary();
    // The reopen time runs down while the dialog is open.
    void refreshReopenTime();

    ExamListItemModel exam_;
    Clock now_;
    QLabel *reopenTime_ = nullptr;
    QTimer *refresh_ = nullptr;
    std::optional<exam_list::ReopenAccessInput> input_;
};

}  // namespace veltra
