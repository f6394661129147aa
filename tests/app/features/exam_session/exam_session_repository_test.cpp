/*
 * Runs the exam session repository against a sandboxed SQLite database and checks both what it
 * returns and what it leaves in the tables. A typical test seeds exam 42, opens an attempt,
 * rewrites that attempt by SQL to reach a given situation, and then calls the method under test.
 * Opening comes first because saving, extending and submitting work on the stored attempt. Dumps
 * of the attempt tables before and after a refused call reveal a partial write. Between them the
 * tests fix the order of the refusals, the forward-only minutes and stamps, and the rollback of
 * failed transactions.
 */
#include "exam_session_fixture.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

#include <set>

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

// The extension tests offer the text this bcrypt hash was made from; the match is case-sensitive,
// so u*u is refused.
const QString kBcryptSecret = QStringLiteral("$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");  // U*U

// Exam 42 of class list 7: five questions, a future end, a 15-minute extension.
void seedExam(ExamDb &d, QVariantMap extra = {}) {
    QVariantMap fields{{"term", "Midterm"},
                       {"start_date_time", "2020-01-01 08:00:00"},
                       {"end_date_time", "2099-01-01 08:00:00"},
                       {"time_limit", 60},
                       {"time_limit_extension", 15},
                       {"extension_password", kBcryptSecret}};
    for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
    d.addExam(42, 7, fields);
    d.addItems(42, {101, 102, 103, 104, 105});
}

std::vector<qint64> itemIds(const ExamSessionModel &s) {
    std::vector<qint64> ids;
    for (const auto &i : s.items) ids.push_back(i.id);
    return ids;
}

// There is no WHERE clause, so every attempt in the database changes. The text goes into the SQL
// as it is, so string values need their own quotes.
void setAttempt(ExamDb &d, const QString &assignments) {
    d.execute(QStringLiteral("UPDATE exam_attempts SET ") + assignments);
}

}  // namespace

TEST(ExamSessionOpening, StartFixesARandomOrderKeptAcrossOpeningsAndAppendsNewQuestions) {
    ExamDb d;
    seedExam(d);
    const auto first = sync(d.repo->openSession(startRequest(42, 77)));
    EXPECT_FALSE(first.resumed);
    EXPECT_EQ(first.modeLabel(), "Started");
    EXPECT_EQ(first.effectiveTimeLimitMinutes(), 60);
    const auto order = itemIds(first);
    // Compared as a set, because the order is not predictable; the positions are checked next and
    // must run from 0 to 4 without gaps.
    EXPECT_EQ(std::set<qint64>(order.begin(), order.end()), (std::set<qint64>{101, 102, 103, 104, 105}));
    const auto orders = d.query(QStringLiteral("SELECT item_order FROM exam_attempt_items ORDER BY item_order"));
    ASSERT_EQ(orders.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(orders[i].at(0).toInt(), i);
    // Permit number in the attempt and every answer row.
    EXPECT_EQ(d.attemptRow().value("permit_number").toInt(), 77);
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM responses_log WHERE permit_number = 77").toInt(), 5);

    // The order is random per attempt: another user's 5 questions are very unlikely to share it
    // in 20 tries (1 in 120 each).
    bool differs = false;
    for (int u = 100; u < 120 && !differs; ++u) {
        auto r = startRequest();
        r.userId = u;
        differs = itemIds(sync(d.repo->openSession(r))) != order;
    }
    EXPECT_TRUE(differs);

    // A sixth question arrives, one is deleted; the attempt is extended from the list and re-entered.
    d.addItems(42, {106});
    d.execute("UPDATE exam_items SET deleted_at = '2026-01-01' WHERE id = ?", {order[2]});
    // Closes the attempt of user 5 only, since the loop above has opened attempts for other users
    // too.
    d.execute("UPDATE exam_attempts SET exam_status_id = 1 WHERE user_id = 5");
    EXPECT_EQ(sync(d.repo->extendAttemptOutsideSession(7, 42, nowDateTime(), "U*U", 5)), 15);
    const auto again = sync(d.repo->openSession(reopenRequest(15)));
    EXPECT_TRUE(again.resumed);
    EXPECT_EQ(again.modeLabel(), "Reopened");
    EXPECT_EQ(again.effectiveTimeLimitMinutes(), 15);
    // Had the order been 103, 101, 105, 102, 104, the expected list would be 103, 101, 102, 104,
    // 106.
    auto expected = order;
    expected.erase(expected.begin() + 2);
    expected.push_back(106);
    EXPECT_EQ(itemIds(again), expected);
    // The new question gets position 5, the next after 0 to 4. The deleted one keeps its place;
    // closing the gap would have given 4.
    EXPECT_EQ(d.scalar("SELECT item_order FROM exam_attempt_items WHERE user_id = 5 AND exam_item_id = 106").toInt(), 5);
    // The deleted question keeps its rows; the new one got an answer row with the stored permit.
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM responses_log WHERE user_id = 5 AND permit_number = 77").toInt(), 6);
}

TEST(ExamSessionOpening, OpeningTable) {
    enum Situation { none, openRow, transmittedRow, reopenedExtended, reopenedOnly, transmittedReopenedExtended };
    struct Case {
        const char *name;
        Situation situation;
        ExamSessionAccessMode mode;
        const char *error;  // empty: opens
    };
    using M = ExamSessionAccessMode;
    // The table also fixes which refusal wins: a start on an attempt that is transmitted, reopened
    // and extended reports it as submitted and does not ask for a reopening. A reopen of an
    // already reopened attempt is refused, unless it has been extended as well.
    const Case cases[] = {
        {"start, no row", none, M::start, ""},
        {"reopen, no row", none, M::reopen, ""},
        {"start, open row", openRow, M::start, "This exam must be reopened."},
        {"reopen, open row", openRow, M::reopen, ""},
        {"start, transmitted", transmittedRow, M::start, "This exam is already submitted."},
        {"reopen, transmitted", transmittedRow, M::reopen, ""},
        {"start, reopened+extended", reopenedExtended, M::start, "This exam must be reopened."},
        {"start, transmitted reopened+extended", transmittedReopenedExtended, M::start,
         "This exam is already submitted."},
        {"reopen, reopened+extended", reopenedExtended, M::reopen, ""},
        {"start, reopened only", reopenedOnly, M::start, "This exam must be reopened."},
        {"reopen, reopened only", reopenedOnly, M::reopen, "This exam has already been reopened once."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExamDb d;
        seedExam(d);
        if (c.situation != none) {
            sync(d.repo->openSession(startRequest(42, 9)));
            // Minutes and a start date that opening would not produce by itself, so the checks
            // below can tell kept values from new ones.
            d.execute("UPDATE exam_attempts SET minutes_used = 12, started_at = '2026-01-01T08:00:00.000'");
        }
        if (c.situation == transmittedRow) setAttempt(d, "exam_status_id = 1, transmission_status_id = 1, submitted_at = 'x'");
        if (c.situation == reopenedExtended || c.situation == transmittedReopenedExtended)
            setAttempt(d, "reopen_minutes = 20, last_reopened_at = '2026-01-01T09:00:00.000', extension_minutes = 15, "
                          "extension_started_at = '2026-01-01T09:30:00.000'");
        if (c.situation == transmittedReopenedExtended) setAttempt(d, "transmission_status_id = 1");
        if (c.situation == reopenedOnly) setAttempt(d, "reopen_minutes = 20");
        const QString before = d.dumpAttemptTables();
        // Asks for 25 minutes where the stored value is 20, so the row shows whether the call was
        // a new reopening or a plain re-entry.
        auto request = c.mode == M::start ? startRequest() : reopenRequest(25);
        if (*c.error) {
            EXPECT_EQ(sessionError(d.repo->openSession(request)), QString::fromLatin1(c.error));
            EXPECT_EQ(d.dumpAttemptTables(), before);
            continue;
        }
        const auto s = sync(d.repo->openSession(request));
        EXPECT_EQ(s.resumed, c.situation != none);
        EXPECT_EQ(s.items.size(), 5u);
        const auto row = d.attemptRow();
        // A successful opening leaves the attempt open and untransmitted, also when it was
        // transmitted before.
        EXPECT_EQ(row.value("exam_status_id").toInt(), 0);
        EXPECT_EQ(row.value("transmission_status_id").toInt(), 0);
        if (c.situation == reopenedExtended) {
            EXPECT_EQ(row.value("reopen_minutes").toInt(), 20);  // unchanged re-entry
            continue;
        }
        if (c.mode == M::reopen) {
            EXPECT_EQ(row.value("reopen_minutes").toInt(), 25);
            EXPECT_TRUE(row.value("submitted_at").isNull());
            EXPECT_TRUE(row.value("closed_at").isNull());
            EXPECT_FALSE(row.value("last_reopened_at").isNull());
            if (c.situation == none) {
                EXPECT_EQ(row.value("minutes_used").toInt(), 0);
                // With no earlier attempt the reopening is also the start, so both columns get the
                // same moment. No permit is stored because reopenRequest carries none.
                EXPECT_EQ(row.value("started_at"), row.value("last_reopened_at"));
                EXPECT_TRUE(row.value("permit_number").isNull());
            } else {
                // The minutes used, the start and permit 9 survive the reopening, although the
                // request itself names no permit.
                EXPECT_EQ(row.value("minutes_used").toInt(), 12);
                EXPECT_EQ(row.value("started_at").toString(), "2026-01-01T08:00:00.000");
                EXPECT_EQ(row.value("permit_number").toInt(), 9);
            }
        }
    }
}

TEST(ExamSessionOpening, RefusalsAndMissingData) {
    ExamDb d;
    seedExam(d);
    d.addExam(43, 7, {{"term", "Empty"}});
    d.addExam(44, 7, {{"deleted_at", "2026-01-01"}});
    d.addItems(44, {201});
    // Exam 43 exists without questions, 44 is deleted though it has one, and 99 was never added;
    // the last two give the same message.
    EXPECT_EQ(sessionError(d.repo->openSession(startRequest(43))), "This exam has no synced items.");
    EXPECT_EQ(sessionError(d.repo->openSession(startRequest(44))), "Exam is no longer available locally.");
    EXPECT_EQ(sessionError(d.repo->openSession(startRequest(99))), "Exam is no longer available locally.");
    // A transmitted attempt outside the schedule cannot be reopened.
    sync(d.repo->openSession(startRequest()));
    setAttempt(d, "exam_status_id = 1, transmission_status_id = 1");
    // The end moves into the past, which refuses the reopening; OpeningTable shows a transmitted
    // attempt being reopened while the exam is within its dates.
    d.execute("UPDATE exams SET end_date_time = '2021-01-01 08:00:00'");
    const QString before = d.dumpAttemptTables();
    EXPECT_EQ(sessionError(d.repo->openSession(reopenRequest(10))), "This exam cannot be reopened right now.");
    EXPECT_EQ(d.dumpAttemptTables(), before);
    EXPECT_EQ(d.count(tables::examAttempts), 1);
}

TEST(ExamSessionOpening, AnInterruptedTransactionLeavesNothingBehind) {
    ExamDb d;
    seedExam(d);
    // The answer rows are written last: failing there leaves an attempt row and order rows
    // written inside the transaction, which must all be rolled back.
    d.execute("CREATE TRIGGER interrupt BEFORE INSERT ON responses_log BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so the zero
    // counts below depend on the repository's own rollback. The error arrives as SqliteError, not
    // as a refusal.
    EXPECT_THROW(sync(d.repo->openSession(startRequest(42, 3))), platform::sqlite::SqliteError);
    EXPECT_EQ(d.count(tables::examAttempts), 0);
    EXPECT_EQ(d.count(tables::examAttemptItems), 0);
    d.execute("DROP TRIGGER interrupt");
    sync(d.repo->openSession(startRequest(42, 3)));

    // Submission: the outbox insert is the last step; the answers and the closing must roll back.
    sync(d.repo->saveAnswer(startRequest(), 101, "draft", localAt("2026-01-01T10:00:00")));
    // The snapshot holds "draft" for question 101. The failed submission would replace it with
    // "final" and store "two" for 102, and both must be gone afterwards.
    const QString before = d.dumpAttemptTables();
    d.execute("CREATE TRIGGER interrupt BEFORE INSERT ON submission_outbox BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    EXPECT_THROW(sync(d.repo->submitSession(startRequest(), {{101, "final"}, {102, "two"}}, 30, nowDateTime())),
                 platform::sqlite::SqliteError);
    EXPECT_EQ(d.dumpAttemptTables(), before);
    EXPECT_EQ(d.attemptRow().value("exam_status_id").toInt(), 0);
}

TEST(ExamSessionAnswers, NewestEditWinsWhateverTheOrder) {
    ExamDb d;
    seedExam(d);
    sync(d.repo->openSession(startRequest(42, 8)));
    const auto r = startRequest();
    // Times in 2099 are later than what the machine's clock gives, so stamps written while opening
    // cannot outrank them.
    const DateTime t1 = localAt("2099-05-01T10:00:01"), t2 = localAt("2099-05-01T10:00:02");
    EXPECT_EQ(sync(d.repo->saveAnswer(r, 101, "newer", t2)), t2);
    // The older edit is dropped without an error. The call returns t2, the time of the answer that
    // is stored, and not the t1 it was given.
    EXPECT_EQ(sync(d.repo->saveAnswer(r, 101, "older", t1)), t2);
    EXPECT_EQ(d.scalar("SELECT responses FROM responses_log WHERE exam_item_id = 101").toString(), "newer");
    EXPECT_EQ(d.scalar("SELECT updated_at FROM responses_log WHERE exam_item_id = 101").toString(),
              "2099-05-01T10:00:02.000");
    // Equal stamps overwrite.
    EXPECT_EQ(sync(d.repo->saveAnswer(r, 101, "same time", t2)), t2);
    EXPECT_EQ(d.scalar("SELECT responses FROM responses_log WHERE exam_item_id = 101").toString(), "same time");
    // Microseconds are kept in the stamp, so a later edit within the same millisecond still wins.
    const DateTime t3 = t2 + 250us;
    EXPECT_EQ(sync(d.repo->saveAnswer(r, 101, "micro", t3)), t3);
    // With milliseconds alone, t2 and t3 would both read 02.000; the six digits keep the 250
    // microseconds between them.
    EXPECT_EQ(d.scalar("SELECT updated_at FROM responses_log WHERE exam_item_id = 101").toString(),
              "2099-05-01T10:00:02.000250");
    EXPECT_EQ(d.attemptRow().value("updated_at").toString(), "2099-05-01T10:00:02.000250");
    // The attempt's stamp only moves forward.
    sync(d.repo->saveAnswer(r, 102, "x", t1));
    EXPECT_EQ(d.attemptRow().value("updated_at").toString(), "2099-05-01T10:00:02.000250");

    // A missing answer row is created with the attempt's permit number.
    d.execute("DELETE FROM responses_log WHERE exam_item_id = 103");
    sync(d.repo->saveAnswer(r, 103, "recreated", t1));
    EXPECT_EQ(d.scalar("SELECT permit_number FROM responses_log WHERE exam_item_id = 103").toInt(), 8);

    // Unlike the missing answer row above, a question outside the attempt is refused instead of
    // being created.
    EXPECT_EQ(sessionError(d.repo->saveAnswer(r, 999, "x", t2)), "Exam item is not part of this attempt.");
}

TEST(ExamSessionAnswers, SavesRefusedOnClosedOrMissingAttempts) {
    ExamDb d;
    seedExam(d);
    const auto r = startRequest();
    EXPECT_EQ(sessionError(d.repo->saveAnswer(r, 101, "x", nowDateTime())), "Local exam attempt is missing.");
    sync(d.repo->openSession(r));
    sync(d.repo->closeAttemptForTimeout(r, 60, nowDateTime()));
    const QString before = d.dumpAttemptTables();
    EXPECT_EQ(sessionError(d.repo->saveAnswer(r, 101, "x", nowDateTime())), "This exam is closed.");
    // The attempt is still closed, yet the message changes: transmission is checked before
    // closing.
    setAttempt(d, "transmission_status_id = 1");
    EXPECT_EQ(sessionError(d.repo->saveAnswer(r, 101, "x", nowDateTime())), "This exam is already submitted.");
    // Puts the column back, so the comparison shows only what the refused saves did.
    setAttempt(d, "transmission_status_id = 0");
    EXPECT_EQ(d.dumpAttemptTables(), before);
}

TEST(ExamSessionTime, MinutesNeverDecreaseAndStampsMoveForward) {
    ExamDb d;
    seedExam(d);
    const auto r = startRequest();
    sync(d.repo->openSession(r));
    sync(d.repo->updateMinutesUsed(r, 15, localAt("2099-05-01T10:00:00")));
    setAttempt(d, "updated_at = '2099-05-01T10:00:00.000'");
    // Minutes and stamp advance independently. Here 12 is below the stored 15 and is ignored, but
    // the later 10:05 is taken; the next call brings 20 at 10:01, so the minutes rise and the
    // stamp stays at 10:05.
    sync(d.repo->updateMinutesUsed(r, 12, localAt("2099-05-01T10:05:00")));
    EXPECT_EQ(d.attemptRow().value("minutes_used").toInt(), 15);
    EXPECT_EQ(d.attemptRow().value("updated_at").toString(), "2099-05-01T10:05:00.000");
    sync(d.repo->updateMinutesUsed(r, 20, localAt("2099-05-01T10:01:00")));
    EXPECT_EQ(d.attemptRow().value("minutes_used").toInt(), 20);
    EXPECT_EQ(d.attemptRow().value("updated_at").toString(), "2099-05-01T10:05:00.000");
    setAttempt(d, "transmission_status_id = 1");
    sync(d.repo->updateMinutesUsed(r, 50, localAt("2099-05-01T11:00:00")));
    EXPECT_EQ(d.attemptRow().value("minutes_used").toInt(), 20);
    // A missing attempt is no error.
    sync(d.repo->updateMinutesUsed(startRequest(43), 5, nowDateTime()));
}

TEST(ExamSessionTime, TimeoutCloseRespectsARunningExtension) {
    struct Case {
        const char *closeAt;
        bool closes;
    };
    // The extension runs for 30 minutes from 10:00, so it ends at 10:30. A timeout one millisecond
    // earlier leaves the attempt open, and one at exactly 10:30 closes it.
    const Case cases[] = {{"2099-05-01T10:20:00", false},
                          {"2099-05-01T10:29:59.999", false},
                          {"2099-05-01T10:30:00", true},
                          {"2099-05-01T11:00:00", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeAt);
        ExamDb d;
        seedExam(d);
        const auto r = startRequest();
        sync(d.repo->openSession(r));
        setAttempt(d, "extension_minutes = 30, extension_started_at = '2099-05-01T10:00:00.000', minutes_used = 40");
        // Reports 35 minutes against a stored 40; the larger value stays whether or not the
        // attempt closes.
        sync(d.repo->closeAttemptForTimeout(r, 35, localAt(c.closeAt)));
        const auto row = d.attemptRow();
        EXPECT_EQ(row.value("exam_status_id").toInt(), c.closes ? 1 : 0);
        EXPECT_EQ(row.value("closed_at").isNull(), !c.closes);
        EXPECT_EQ(row.value("minutes_used").toInt(), 40);
    }
    ExamDb d;
    seedExam(d);
    const auto r = startRequest();
    sync(d.repo->openSession(r));
    // Without an extension the timeout closes the attempt at the given moment and stores the
    // reported 61 minutes.
    sync(d.repo->closeAttemptForTimeout(r, 61, localAt("2099-05-01T10:00:00")));
    EXPECT_EQ(d.attemptRow().value("exam_status_id").toInt(), 1);
    EXPECT_EQ(d.attemptRow().value("minutes_used").toInt(), 61);
    EXPECT_EQ(d.attemptRow().value("closed_at").toString(), "2099-05-01T10:00:00.000");
    // An attempt marked as transmitted is not closed by a timeout, even when its status says open.
    setAttempt(d, "exam_status_id = 0, transmission_status_id = 1, closed_at = NULL");
    sync(d.repo->closeAttemptForTimeout(r, 70, nowDateTime()));
    EXPECT_EQ(d.attemptRow().value("exam_status_id").toInt(), 0);
}

TEST(ExamSessionExtension, ExtensionTable) {
    struct Case {
        const char *name;
        QVariantMap exam;
        QString attemptChange;
        const char *password;
        const char *error;
    };
    // Rows with two reasons to fail show the order of the checks: with 0 minutes configured, a
    // wrong password still reports the missing extension. Spaces around the given password are
    // ignored, a stored password of blanks counts as none, and one stored as plain text is
    // compared as it is.
    const Case cases[] = {
        {"granted, padded password", {}, "", "  U*U ", ""},
        {"reopens a timed-out attempt", {}, "exam_status_id = 1, closed_at = '2099-05-01T10:30:00.000'", "U*U", ""},
        {"wrong password", {}, "", "u*u", "Invalid extension password."},
        {"transmitted", {}, "transmission_status_id = 1", "U*U", "This exam is already submitted."},
        {"used", {}, "extension_minutes = 10", "U*U", "The time extension has already been used for this exam."},
        {"none configured", {{"time_limit_extension", 0}}, "", "wrong", "No time extension is configured for this exam."},
        {"no password", {{"extension_password", "  "}}, "", "", "No extension password is configured for this exam."},
        {"legacy readable password", {{"extension_password", "plain"}}, "", "plain", ""},
        {"exam deleted", {{"deleted_at", "2026-01-01"}}, "", "U*U", "Exam is no longer available locally."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExamDb d;
        seedExam(d);
        const auto r = startRequest();
        sync(d.repo->openSession(r));
        setAttempt(d, "minutes_used = 35");
        if (!c.attemptChange.isEmpty()) setAttempt(d, c.attemptChange);
        for (auto it = c.exam.begin(); it != c.exam.end(); ++it)
            d.execute(QStringLiteral("UPDATE exams SET %1 = ?").arg(it.key()), {it.value()});
        const QString before = d.dumpAttemptTables();
        if (*c.error) {
            // Both ways of extending, from inside the session and from the list, must refuse with
            // the same message and write nothing.
            EXPECT_EQ(sessionError(d.repo->extendSession(r, c.password, 40, nowDateTime())), c.error);
            EXPECT_EQ(sessionError(d.repo->extendAttemptOutsideSession(7, 42, nowDateTime(), c.password, 5)), c.error);
            EXPECT_EQ(d.dumpAttemptTables(), before);
            continue;
        }
        // The session reports 40 used minutes against the stored 35, so 40 is stored. The fixed
        // time gives a start of the extension that can be checked exactly.
        const auto s = sync(d.repo->extendSession(r, c.password, 40, localAt("2099-05-01T10:35:00")));
        EXPECT_TRUE(s.resumed);
        EXPECT_EQ(s.modeLabel(), "Resumed");
        EXPECT_EQ(s.attempt.extensionMinutes, 15);
        EXPECT_FALSE(s.canUseTimeExtension());
        EXPECT_EQ(s.attempt.extensionStartedAt, QString("2099-05-01T10:35:00.000"));
        const auto row = d.attemptRow();
        EXPECT_EQ(row.value("exam_status_id").toInt(), 0);
        EXPECT_TRUE(row.value("closed_at").isNull());
        EXPECT_EQ(row.value("minutes_used").toInt(), 40);
        // The password is still right, but an extension is granted once per attempt.
        EXPECT_EQ(sessionError(d.repo->extendSession(r, c.password, 40, nowDateTime())),
                  "The time extension has already been used for this exam.");
    }
    // From the list the stored minutes stay.
    ExamDb d;
    seedExam(d);
    sync(d.repo->openSession(startRequest()));
    setAttempt(d, "minutes_used = 35, exam_status_id = 1");
    EXPECT_EQ(sync(d.repo->extendAttemptOutsideSession(7, 42, nowDateTime(), "U*U", 5)), 15);
    EXPECT_EQ(d.attemptRow().value("minutes_used").toInt(), 35);
    EXPECT_EQ(d.attemptRow().value("exam_status_id").toInt(), 0);
    // User 6 has no attempt, so there is nothing to extend, although the password is right.
    EXPECT_EQ(sessionError(d.repo->extendAttemptOutsideSession(7, 42, nowDateTime(), "U*U", 6)),
              "Local exam attempt is missing.");
    // After a reopen the extension is still used up.
    sync(d.repo->openSession(reopenRequest(10)));
    EXPECT_EQ(sessionError(d.repo->extendAttemptOutsideSession(7, 42, nowDateTime(), "U*U", 5)),
              "The time extension has already been used for this exam.");
}

TEST(ExamSessionSubmission, Shorten) {
    EXPECT_EQ(SubmissionSender::shorten("  short  "), "short");
    // A text exactly at the default limit of 300 is kept whole. Beyond the limit the text is cut
    // and the dots are added after it, so the result is 303 characters, or 703 with a limit of
    // 700.
    EXPECT_EQ(SubmissionSender::shorten(QString(300, u'a')), QString(300, u'a'));
    EXPECT_EQ(SubmissionSender::shorten(QString(1000, u'a')), QString(300, u'a') + "...");
    EXPECT_EQ(SubmissionSender::shorten(QString(1000, u'b'), 700), QString(700, u'b') + "...");
}
