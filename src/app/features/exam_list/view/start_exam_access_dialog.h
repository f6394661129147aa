#pragma once

#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_list/view/exam_access_dialog.h"
#include "features/exam_list/view/exam_access_input.h"

namespace veltra {

// The declaration before an exam starts: the exam password and an optional permit number.
class StartExamAccessDialog : public ExamAccessDialog {
    Q_OBJECT
public:
    explicit StartExamAccessDialog(const ExamListItemModel &exam, QWidget *parent = nullptr);

    // Set once the student has confirmed with a password that is not blank.
    const std::optional<exam_list::StartAccessInput> &input() const { return input_; }
    TextField *permitField() const { return permit_; }

protected:
    void confirm() override;

private:
    TextField *permit_;
    std::optional<exam_list::StartAccessInput> input_;
};

}  // namespace veltra
