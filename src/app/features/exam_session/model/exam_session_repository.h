#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/submission_sender.h"
#include "platform/sqlite/connection.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace veltra {

class LocalDatabase;

// Answers of a submission, item id to text, in the order they are written.
using ExamAnswers = std::vector<std::pair<qint64, QString>>;

// The whole lifecycle of a student's attempt in the local database, and its submission.
// Every multi-statement operation is one transaction on the database worker.
class ExamSessionRepository {
public:
    using Connection = platform::sqlite::Connection;

    ExamSessionRepository(std::shared_ptr<LocalDatabase> database, std::shared_ptr<QNetworkAccessManager> http);
    virtual ~ExamSessionRepository() = default;

    virtual QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest request);
    virtual QCoro::Task<DateTime> saveAnswer(ExamSessionRequest request, qint64 itemId, QString text,
                                             DateTime updatedAt);
    virtual QCoro::Task<> updateMinutesUsed(ExamSessionRequest request, int minutesUsed, DateTime updatedAt);
    virtual QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed, DateTime closedAt);
    virtual QCoro::Task<ExamSessionModel> extendSession(ExamSessionRequest request, QString password, int minutesUsed,
                                                        DateTime extendedAt);
    virtual QCoro::Task<qint64> extendAttemptOutsideSession(qint64 classlistId, qint64 examId, DateTime extendedAt,
                                                            QString password, qint64 userId);
    virtual QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest request, ExamAnswers answers,
                                                            int minutesUsed, DateTime submittedAt);
    virtual QCoro::Task<ExamSubmissionResult> retryPendingSubmission(qint64 classlistId, qint64 examId,
                                                                     qint64 userId);
    // retryPendingSubmission with the failure text of a send that was not accepted.
    QCoro::Task<SubmissionSendReport> resendPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId);

private:
    struct PreparedAttempt {
        ExamAttemptModel attempt;
        bool resumed = false;
    };
    struct ExtensionConfig {
        qint64 timeLimitExtension = 0;
        QString extensionPassword;
    };

    // Steps inside the caller's transaction, on the database worker.
    static std::optional<platform::sqlite::Row> getAttemptRowByIds(Connection &c, qint64 classlistId, qint64 examId,
                                                                   qint64 userId);
    static std::optional<platform::sqlite::Row> getAttemptRow(Connection &c, const ExamSessionRequest &r);
    static ExamAttemptModel getAttempt(Connection &c, const ExamSessionRequest &r);
    static std::optional<qint64> getAttemptPermitNumber(Connection &c, const ExamSessionRequest &r);
    static ExamListItemModel getExam(Connection &c, const ExamSessionRequest &r);
    static std::vector<ExamSessionItemModel> getOrderedItems(Connection &c, const ExamSessionRequest &r);
    static PreparedAttempt prepareAttempt(Connection &c, const ExamSessionRequest &r, const ExamListItemModel &exam);
    static void upsertStartAttempt(Connection &c, const ExamSessionRequest &r, const QString &now);
    static void upsertReopenAttempt(Connection &c, const ExamSessionRequest &r,
                                    const std::optional<platform::sqlite::Row> &row, const QString &now);
    static void ensureItemOrder(Connection &c, const ExamSessionRequest &r);
    static void ensureResponseRows(Connection &c, const ExamSessionRequest &r, std::optional<qint64> permitNumber);
    static void ensureAttemptCanSave(Connection &c, const ExamSessionRequest &r);
    static void ensureAttemptItemExists(Connection &c, const ExamSessionRequest &r, qint64 itemId);
    static ExtensionConfig applyTimeExtension(Connection &c, qint64 classlistId, qint64 examId, DateTime extendedAt,
                                              const QString &password, qint64 userId,
                                              std::optional<int> minutesUsed = std::nullopt);
    static ExtensionConfig getExtensionConfigByIds(Connection &c, qint64 classlistId, qint64 examId);
    static void ensureAttemptCanSubmit(Connection &c, const ExamSessionRequest &r);
    static void upsertFinalAnswer(Connection &c, qint64 itemId, std::optional<qint64> permitNumber,
                                  const ExamSessionRequest &r, const QString &text, const QString &stamp);
    static QString buildSubmissionPayloadJson(Connection &c, qint64 classlistId, qint64 examId, qint64 userId);
    static qint64 queueSubmissionOutbox(Connection &c, qint64 classlistId, qint64 examId, const QString &payload,
                                        const QString &stamp, qint64 userId);

    QCoro::Task<PreparedSubmission> finalizeSubmissionLocally(ExamAnswers answers, int minutesUsed,
                                                             ExamSessionRequest request, DateTime submittedAt);
    QCoro::Task<PreparedSubmission> preparePendingSubmissionForRetry(qint64 classlistId, qint64 examId,
                                                                    qint64 userId);

    std::shared_ptr<LocalDatabase> database_;
    SubmissionSender sender_;
};

}  // namespace veltra
