#pragma once

#include "features/exam_list/model/exam_session_request.h"
#include "features/exam_list/model/exam_attempt_actions.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_list/model/exam_list_repository.h"
#include "platform/bloc.h"

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace veltra {

namespace platform {
// A forward declaration is enough because this header only names Clock inside a shared_ptr.
class Clock;
}

struct ExamListRequested {
    qint64 classlistId = 0;
    qint64 userId = 0;
};
struct ExamStartAccessSubmitted {
    qint64 examId = 0;
    qint64 classlistId = 0;
    qint64 userId = 0;
    QString password;
    // Empty means that no number was given, which stays distinct from 0.
    std::optional<qint64> permitNumber;
};
struct ExamReopenAccessSubmitted {
    qint64 examId = 0;
    qint64 classlistId = 0;
    qint64 userId = 0;
    QString password;
};
struct ExamExtensionAccessSubmitted {
    qint64 examId = 0;
    qint64 classlistId = 0;
    qint64 userId = 0;
    QString password;
};
struct ExamPendingSubmissionRetried {
    qint64 examId = 0;
    qint64 classlistId = 0;
    qint64 userId = 0;
};
using ExamListEvent = std::variant<ExamListRequested, ExamStartAccessSubmitted, ExamReopenAccessSubmitted,
                                   ExamExtensionAccessSubmitted, ExamPendingSubmissionRetried>;

struct ExamListInitial {};
struct ExamListLoading {};
struct ExamListLoaded {
    std::vector<ExamListItemModel> exams;
    // Being a set, it holds an exam id at most once, and several exams can be marked as retrying
    // together.
    std::set<qint64> retryingExamIds;
    std::optional<QString> message;
};
struct ExamListFailure {
    QString message;
};
struct ExamAccessGranted {
    ExamListItemModel exam;
    ExamAccessMode accessMode = ExamAccessMode::start;
    qint64 userId = 0;
    std::optional<qint64> permitNumber;
    qint64 reopenMinutes = 0;
};
struct ExamAccessDenied {
    QString message;
};
using ExamListState = std::variant<ExamListInitial, ExamListLoading, ExamListLoaded, ExamListFailure,
                                   ExamAccessGranted, ExamAccessDenied>;

// The exam list of one class list, and who may start, reopen, extend or resubmit which exam.
class ExamListBloc : public platform::Bloc<ExamListEvent, ExamListState> {
public:
    // attempts: the session repository's side of extension and resubmission.
    // clock: "now" for every availability it judges.
    ExamListBloc(std::shared_ptr<ExamListRepository> repository, std::shared_ptr<ExamAttemptActions> attempts,
                 std::shared_ptr<platform::Clock> clock);

private:
    QCoro::Task<> onExamListRequested(ExamListRequested event);
    QCoro::Task<std::vector<ExamListItemModel>> loadClassExams(ExamListRequested event);
    QCoro::Task<> onExamStartAccessSubmitted(ExamStartAccessSubmitted event);
    QCoro::Task<> onExamReopenAccessSubmitted(ExamReopenAccessSubmitted event);
    QCoro::Task<> onExamExtensionAccessSubmitted(ExamExtensionAccessSubmitted event);
    QCoro::Task<> onExamPendingSubmissionRetried(ExamPendingSubmissionRetried event);

    void denyAndRestore(const QString &message);
    void grant(ExamAccessGranted granted);
    // Called without arguments, it passes an empty retry set and no message.
    void emitKeptList(std::set<qint64> retrying = {}, std::optional<QString> message = std::nullopt);
    // The exam comes back by value, so the caller's copy stays usable when exams_ is replaced
    // during a later suspension.
    std::optional<ExamListItemModel> findLoadedExam(qint64 examId, qint64 classlistId) const;

    std::shared_ptr<ExamListRepository> repository_;
    std::shared_ptr<ExamAttemptActions> attempts_;
    std::shared_ptr<platform::Clock> clock_;
    std::vector<ExamListItemModel> exams_;
};

}  // namespace veltra
