#pragma once

#include <QString>

#include <optional>

namespace veltra {

// How an exam is entered: a first start, or a reopen (also the way back in after a time
// extension). The exam list grants access in this mode and the session opens in it.
enum class ExamAccessMode { start, reopen };
using ExamSessionAccessMode = ExamAccessMode;

// Which attempt to open and how, as the exam list hands it to the page that runs the exam. The
// triple userId, classlistId, examId names the attempt.
struct ExamSessionRequest {
    qint64 userId = 0;
    qint64 classlistId = 0;
    qint64 examId = 0;
    ExamSessionAccessMode accessMode = ExamSessionAccessMode::start;
    std::optional<qint64> permitNumber;
    qint64 reopenMinutes = 0;
    QString classTitle;
    std::optional<QString> classSubtitle;
    std::optional<QString> studentName;
};

}  // namespace veltra
