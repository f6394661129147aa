#pragma once

#include "features/exam_list/model/exam_session_request.h"

#include <QWidget>

#include <functional>

namespace veltra {

// The page that runs a granted exam. The exam session feature registers it, so the exam list
// never includes that feature.
struct ExamSessionPage {
    // parent: the navigator that shows the page (see SignedInPage).
    std::function<QWidget *(const ExamSessionRequest &request, QWidget *parent)> create;
};

}  // namespace veltra
