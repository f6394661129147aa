/*
 * Builds the exam screen for a request, without a parent; the caller takes it over.
 */
#include "features/exam_list/view/exam_session_page.h"

#include "features/exam_session/view/exam_session_screen.h"

namespace veltra {

QWidget *createExamSessionPage(const ExamSessionRequest &request) { return new ExamSessionScreen(request); }

}  // namespace veltra
