#pragma once

#include "features/exam_session/model/exam_session_request.h"

#include <QWidget>

namespace veltra {

// The page a granted access opens: the one place that decides which page runs an exam.
QWidget *createExamSessionPage(const ExamSessionRequest &request);

// Stands in for the exam-session screen until it exists: shows the request and leads back.
class ExamSessionStandInPage : public QWidget {
    Q_OBJECT
public:
    explicit ExamSessionStandInPage(ExamSessionRequest request, QWidget *parent = nullptr);

    const ExamSessionRequest &request() const { return request_; }

private:
    ExamSessionRequest request_;
};

}  // namespace veltra
