#pragma once

#include <QString>

#include <optional>

namespace veltra {

enum class ExamSessionAccessMode { start, reopen };

// Which attempt to open and how. The triple userId, classlistId, examId names the attempt.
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
