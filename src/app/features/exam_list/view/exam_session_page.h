#pragma once

#include "features/exam_session/model/exam_session_request.h"

#include <QWidget>

namespace veltra {

// The page a granted access opens: the one place that decides which page runs an exam.
QWidget *createExamSessionPage(const ExamSessionRequest &request);

}  // namespace veltra
