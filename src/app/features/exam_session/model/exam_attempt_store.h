#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/submission_sender.h"
#include "platform/clock.h"
#include "platform/sqlite/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltra {

class LocalDatabase;

// Answers of a submission, item id to text, in the order they are written.
using ExamAnswers = std::vector<std::pair<qint64, QString>>;

// A student's attempt in the local database: its row, its question order and its answers, from
// opening to the local finalising of its submission. Every multi-statement operation is one
// transaction on the database worker. The moments it writes of itself (opening, the rows it
// adds) are the clock's "now", read before the transaction.
class ExamAttemptStore {
public:
    using Connection = platform::sqlite::Connection;

    ExamAttemptStore(std::shared_ptr<LocalDatabase> database, std::shared_ptr<platform::Clock> clock);

    QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest request);
    QCoro::Task<DateTime> saveAnswer(ExamSessionRequest request, qint64 itemId, QString text, DateTime updatedAt);
    QCoro::Task<> updateMinutesUsed(ExamSessionRequest request, int minutesUsed, DateTime updatedAt);
    QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed, DateTime closedAt);
    QCoro::Task<ExamSessionModel> extendSession(ExamSessionRequest request, QString password, int minutesUsed,
                                                DateTime extendedAt);
    QCoro::Task<qint64> extendAttemptOutsideSession(qint64 classlistId, qint64 examId, DateTime extendedAt,
                                                    QString password, qint64 userId);
    // One transaction: writes the final answers, closes the attempt and queues its submission in
    // the outbox; nothing is sent.
    QCoro::Task<PreparedSubmission> finalizeSubmissionLocally(ExamAnswers answers, int minutesUsed,
                                                             ExamSessionRequest request, DateTime submittedAt);

    // A step inside the caller's transaction: the attempt's row, if there is one.
    static std::optional<platform::sqlite::Row> attemptRow(Connection &c, qint64 classlistId, qint64 examId,
                                                           qint64 userId);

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
    static std::optional<platform::sqlite::Row> getAttemptRow(Connection &c, const ExamSessionRequest &r);
    static ExamAttemptModel getAttempt(Connection &c, const ExamSessionRequest &r);
    static std::optional<qint64> getAttemptPermitNumber(Connection &c, const ExamSessionRequest &r);
    static ExamListItemModel getExam(Connection &c, const ExamSessionRequest &r);
    static std::vector<ExamSessionItemModel> getOrderedItems(Connection &c, const ExamSessionRequest &r);
    static ExamSessionModel readSession(Connection &c, const ExamSessionRequest &r, bool resumed);
    static PreparedAttempt prepareAttempt(Connection &c, const ExamSessionRequest &r, const ExamListItemModel &exam,
                                          DateTime now);
    static void upsertStartAttempt(Connection &c, const ExamSessionRequest &r, const QString &now);
    static void upsertReopenAttempt(Connection &c, const ExamSessionRequest &r,
                                    const std::optional<platform::sqlite::Row> &row, const QString &now);
    static void ensureItemOrder(Connection &c, const ExamSessionRequest &r, const QString &now);
    static void ensureResponseRows(Connection &c, const ExamSessionRequest &r, std::optional<qint64> permitNumber,
                                   const QString &now);
    static void ensureAttemptCanSave(Connection &c, const ExamSessionRequest &r);
    static void ensureAttemptItemExists(Connection &c, const ExamSessionRequest &r, qint64 itemId);
    static void insertAnswer(Connection &c, const ExamSessionRequest &r, qint64 itemId, const QVariant &permit,
                             const QString &text, const QString &stamp);
    static ExtensionConfig applyTimeExtension(Connection &c, qint64 classlistId, qint64 examId, DateTime extendedAt,
                                              const QString &password, qint64 userId,
                                              std::optional<int> minutesUsed = std::nullopt);
    static ExtensionConfig getExtensionConfigByIds(Connection &c, qint64 classlistId, qint64 examId);
    static void ensureAttemptCanSubmit(Connection &c, const ExamSessionRequest &r);
    static void upsertFinalAnswer(Connection &c, qint64 itemId, std::optional<qint64> permitNumber,
                                  const ExamSessionRequest &r, const QString &text, const QString &stamp);

    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<platform::Clock> clock_;
};

}  // namespace veltra
