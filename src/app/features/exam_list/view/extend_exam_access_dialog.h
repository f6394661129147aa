#pragma once

#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_list/view/exam_access_dialog.h"
#include "features/exam_list/view/exam_access_input.h"

namespace veltra {

// The teacher's extension password, which adds the exam's extension minutes to the attempt.
class ExtendExamAccessDialog : public ExamAccessDialog {
    Q_OBJECT
public:
    explicit ExtendExamAccessDialog(const ExamListItemModel &exam, QWidget *parent = nullptr);

    const std::optional<exam_list::ExtensionAccessInput> &input() const { return input_; }

protected:
    void confirm() override;

private:
    std::optional<exam_list::ExtensionAccessInput> input_;
};

}  // namespace veltra
