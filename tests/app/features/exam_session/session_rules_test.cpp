// The exam-session screen's rules that need no window: deadline, minutes used, the countdown
// text and tones, the status line, and the texts of the dialogs.
#include "exam_session_fixture.h"
#include "features/exam_session/view/answer_status.h"
#include "features/exam_session/model/session_rules.h"
#include "features/exam_session/view/submit_confirmation_dialog.h"
#include "features/exam_session/view/time_expired_dialog.h"
#include "features/exam_session/view/timer_pill.h"

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

// Feeds tables of cases to the rules behind the exam-session screen and compares the results with
// literal values. The deadline and minutes-used tests describe their input as a Times value, which
// sessionWith turns into a full ExamSessionModel before the rule is called. The timer, autosave
// and dialog tests pass plain values straight to static or free functions. The moment to judge is
// passed in as an argument where a rule needs one, so those results do not depend on when the
// tests run.
struct Times {
    // The case tables fill these members by position, so their order is part of each row: swapping
    // two of them would still compile and quietly change what the cases mean. An empty optional
    // stands for a stamp that was never set.
    std::optional<QString> startedAt{}, lastReopenedAt{}, extensionStartedAt{}, endDateTime{};
    qint64 timeLimit = 0, reopenMinutes = 0, extensionMinutes = 0, minutesUsed = 0;
    // Last, so that a row which leaves it out is in start mode.
    ExamSessionAccessMode mode = ExamSessionAccessMode::start;
};

ExamSessionModel sessionWith(const Times &t) {
    ExamSessionModel s;
    // The reopen allowance travels in the request, not in the attempt. In start mode
    // t.reopenMinutes is dropped.
    s.request = t.mode == ExamSessionAccessMode::reopen ? reopenRequest(t.reopenMinutes) : startRequest();
    // Zero leaves the field at the model's default, so a row without a limit does not assign a
    // limit of 0 minutes.
    if (t.timeLimit) s.exam.timeLimit = t.timeLimit;
    s.exam.endDateTime = t.endDateTime;
    s.attempt.startedAt = t.startedAt;
    s.attempt.lastReopenedAt = t.lastReopenedAt;
    s.attempt.extensionStartedAt = t.extensionStartedAt;
    s.attempt.extensionMinutes = t.extensionMinutes;
    s.attempt.minutesUsed = t.minutesUsed;
    s.items = {ExamSessionItemModel{1, QStringLiteral("Q"), 1, std::nullopt}};
    return s;
}

// The result holds a value even for blank text, which lets a row tell a blank stamp ("   ") from a
// missing one, written as {}.
std::optional<QString> text(const char *s) { return QString::fromLatin1(s); }

TEST(SessionDeadlineTest, EarliestCandidateOrTheExtension) {
    const auto reopen = ExamSessionAccessMode::reopen;
    struct Case {
        const char *name;
        Times times;
        // No value means the session is expected to be untimed.
        std::optional<const char *> deadline;
    } cases[] = {
        {"limit before the scheduled end", {text("2026-03-02T10:00:00.000"), {}, {}, text("2026-03-02 10:30:00"), 60},
         "2026-03-02T10:30:00"},
        {"limit after the scheduled end",
         {text("2026-03-02T10:00:00.000"), {}, {}, text("2026-03-02 12:00:00"), 60}, "2026-03-02T11:00:00"},
        {"reopen ignores the scheduled end",
         {text("2026-03-02T10:00:00.000"), text("2026-03-02T14:00:00.000"), {}, text("2026-03-02 12:00:00"), 60, 20,
          0, 0, reopen},
         "2026-03-02T14:20:00"},
        {"the extension wins over everything",
         {text("2026-03-02T10:00:00.000"), {}, text("2026-03-02T11:05:00.000"), text("2026-03-02 10:30:00"), 60, 0,
          10},
         "2026-03-02T11:15:00"},
        {"extension minutes 0 count as no extension",
         {text("2026-03-02T10:00:00.000"), {}, text("2026-03-02T11:05:00.000"), {}, 60}, "2026-03-02T11:00:00"},
        {"no limit and no end: untimed", {text("2026-03-02T10:00:00.000")}, std::nullopt},
        {"an unparseable start is absent: untimed", {text("yesterday at ten"), {}, {}, {}, 60}, std::nullopt},
        {"a blank end is absent", {text("2026-03-02T10:00:00.000"), {}, {}, text("   "), 45}, "2026-03-02T10:45:00"},
        {"reopen without minutes: untimed", {{}, text("2026-03-02T14:00:00.000"), {}, {}, 60, 0, 0, 0, reopen},
         std::nullopt},
    };
    for (const Case &c : cases) {
        // With a 60-minute limit from 10:00, an end at 10:30 wins over 11:00. A reopening at 14:00
        // with 20 minutes gives 14:20 although the scheduled end was 12:00. An extension of 10
        // minutes begun at 11:05 gives 11:15, later than both the limit and the scheduled end.
        const auto deadline = session_rules::deadlineFor(sessionWith(c.times));
        if (c.deadline) {
            // Must stop here when there is no deadline, because the next line dereferences it. The
            // rows after a failing one are then not run.
            ASSERT_TRUE(deadline) << c.name;
            EXPECT_EQ(*deadline, localAt(*c.deadline)) << c.name;
        } else {
            EXPECT_FALSE(deadline) << c.name;
        }
    }
}

TEST(SessionDeadlineTest, AbsurdStoredMinutesDoNotOverflow) {
    Times t{text("2026-03-02T10:00:00.000")};
    // Turning this many minutes into seconds or milliseconds exceeds 64 bits. A wrapped product
    // could land before the start and end the exam at once, so the result only has to lie far in
    // the future.
    t.timeLimit = std::numeric_limits<qint64>::max();
    EXPECT_GT(*session_rules::deadlineFor(sessionWith(t)), localAt("2100-01-01T00:00:00"));
}

// Elapsed whole seconds are rounded up to minutes: 0.5 s counts as 0, 1 s and 60 s as 1, 61 s as
// 2. Time before the base counts as 0 and never as a negative number.
TEST(SessionMinutesUsedTest, StartedMinutesFromTheRightBase) {
    const auto reopen = ExamSessionAccessMode::reopen;
    const Times start{text("2026-03-02T10:00:00.000")};
    Times resumedStart = start;
    // A stored 25 that must not show up: five minutes after the start the answer is 5, not 30.
    resumedStart.minutesUsed = 25;
    // The base is the reopening at 10:00, not the start at 08:00. Thirty seconds later the result
    // is 7 stored minutes plus 1 begun minute, 8.
    const Times reopened{text("2026-03-02T08:00:00.000"), text("2026-03-02T10:00:00.000"), {}, {}, 0, 20, 0, 7, reopen};
    // Still start mode, but the extension moves the base to 10:00 and brings in the stored
    // minutes: 121 seconds round up to 3, and 31 + 3 = 34.
    const Times extended{text("2026-03-02T08:00:00.000"), {}, text("2026-03-02T10:00:00.000"), {}, 0, 0, 10, 31};
    struct Case {
        const char *name;
        Times times;
        const char *at;
        int minutes;
    } cases[] = {
        {"before the start", start, "2026-03-02T09:59:00", 0},
        {"at the start", start, "2026-03-02T10:00:00", 0},
        {"half a second in", start, "2026-03-02T10:00:00.500", 0},
        {"one second in", start, "2026-03-02T10:00:01", 1},
        {"sixty seconds", start, "2026-03-02T10:01:00", 1},
        {"sixty-one seconds", start, "2026-03-02T10:01:01", 2},
        {"start mode counts wall-clock time, not the stored minutes", resumedStart, "2026-03-02T10:05:00", 5},
        {"reopen adds to the stored minutes", reopened, "2026-03-02T10:00:30", 8},
        {"reopen before its base keeps the stored minutes", reopened, "2026-03-02T09:00:00", 7},
        {"extension adds to the stored minutes", extended, "2026-03-02T10:02:01", 34},
        {"before the extension began", extended, "2026-03-02T09:59:00", 31},
        {"no base in start mode", Times{}, "2026-03-02T10:00:00", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session_rules::minutesUsedFor(sessionWith(c.times), localAt(c.at)), c.minutes) << c.name;
}

TEST(TimerPillTest, TextAndToneForTheTimeLeft) {
    struct Case {
        // No value is an untimed exam, which differs from zero time left. Fractions of a second
        // are cut off, so 545.999 s reads 09:05, and hours run on past a day, as in 26:00:00.
        std::optional<Duration> remaining;
        bool expired;
        const char *text;
        const char *tooltip;
    } cases[] = {
        {std::nullopt, false, "Not timed", "Untimed exam"},
        {Duration(0), false, "00:00", "5 minutes or less remaining"},
        {-5s, false, "00:00", "5 minutes or less remaining"},
        {545s + 999ms, false, "09:05", "15 minutes or less remaining"},
        {3723s, false, "1:02:03", "Time remaining"},
        {26h, false, "26:00:00", "Time remaining"},
        {901s, false, "15:01", "Time remaining"},
        {900s, false, "15:00", "15 minutes or less remaining"},
        {301s, false, "05:01", "15 minutes or less remaining"},
        {300s, false, "05:00", "5 minutes or less remaining"},
        {40min, true, "00:00", "Time has ended. Answer entry is locked."},
    };
    const AppTheme &theme = AppTheme::light();
    for (const Case &c : cases) {
        EXPECT_EQ(c.expired ? QStringLiteral("00:00") : formatRemaining(c.remaining), QString::fromUtf8(c.text));
        // The limits belong to the more urgent band: 900 s already has the 15-minute tone while
        // 901 s does not, and 300 s has the 5-minute tone while 301 s does not. The expired flag
        // overrides the time left, even 40 minutes.
        const TimerPillTone tone = TimerPillTone::fromValues(c.remaining, c.expired);
        EXPECT_EQ(tone.tooltip, QString::fromUtf8(c.tooltip)) << c.text;
    }
    // One sample from each band ties the tone to the light theme's colours; the last one has an
    // hour left but is expired.
    EXPECT_EQ(TimerPillTone::fromValues(1h, false).tone.background, theme.colors().primaryContainer);
    EXPECT_EQ(TimerPillTone::fromValues(10min, false).tone.border, theme.colors().tertiary);
    EXPECT_EQ(TimerPillTone::fromValues(1min, false).tone.border, theme.colors().error);
    EXPECT_EQ(TimerPillTone::fromValues(1h, true).tone.background, theme.colors().errorContainer);
}

TEST(AnswerStatusTest, FirstMatchingRuleWins) {
    const DateTime savedAt = localAt("2026-03-02T14:05:09");
    using V = AutosaveStatus::Values;
    struct Case {
        const char *name;
        // Filled by position. Rows set flags of lower rank as well, so that a change in the order
        // of the rules shows: the first row sets all of them and must still report the submission.
        V values;
        const char *text;
    } cases[] = {
        {"submitting beats everything", {true, true, true, QStringLiteral("boom"), true, true, savedAt, true},
         "Submitting answers..."},
        {"submit only, even with saves outstanding", {false, true, true, {}, true, true}, "Submit only"},
        {"locked", {false, false, true, QStringLiteral("boom"), true}, "Answer entry locked"},
        {"a save error", {false, false, false, QStringLiteral("This exam is closed."), true, true}, "This exam is closed."},
        {"saving", {false, false, false, {}, true, true, savedAt}, "Saving locally..."},
        {"pending after a save", {false, false, false, {}, false, true, savedAt, true}, "Autosave pending..."},
        {"stored answer, nothing saved here", {false, false, false, {}, false, false, {}, true}, "Loaded saved answer"},
        {"nothing at all", {}, "Unanswered"},
        {"saved", {false, false, false, {}, false, false, savedAt}, "Saved locally at 2:05:09 PM"},
    };
    for (const Case &c : cases) EXPECT_EQ(AutosaveStatus::fromValues(c.values).text, QString::fromUtf8(c.text)) << c.name;
    // Hour 0 is written as 12 AM on the 12-hour clock, just as 14:05:09 above becomes 2:05:09 PM
    // without a leading zero.
    EXPECT_EQ(AutosaveStatus::formatSavedAt(localAt("2026-03-02T00:00:07")), QStringLiteral("12:00:07 AM"));
}

TEST(SessionDialogTextTest, SubmitConfirmationAndTimeExpired) {
    EXPECT_EQ(SubmitConfirmationDialog::answeredText(7, 10), QStringLiteral("7 of 10 answers are filled."));
    // Nothing unanswered gives no sentence at all. Qt compares null and empty strings as equal, so
    // either passes.
    EXPECT_EQ(SubmitConfirmationDialog::unansweredText(0), QString());
    // Both noun and verb change with the number: "question is" for 1, "questions are" for 3.
    EXPECT_EQ(SubmitConfirmationDialog::unansweredText(1), QStringLiteral("1 question is still unanswered."));
    EXPECT_EQ(SubmitConfirmationDialog::unansweredText(3), QStringLiteral("3 questions are still unanswered."));

    EXPECT_EQ(TimeExpiredDialog::textFor(TimeExpiredDialog::extensionOffered, 15, 0),
              QStringLiteral("Answer entry is locked. You may ask the teacher to extend this exam by 15 minutes, or "
                             "review and submit your saved answers."));
    EXPECT_EQ(TimeExpiredDialog::textFor(TimeExpiredDialog::reviewOnly, 15, 0),
              QStringLiteral("Answer entry is locked. Your autosaved answers remain stored locally."));
    // Differs from the call before only in the last argument: 15 instead of 0 selects the sentence
    // about the extension already used.
    EXPECT_EQ(TimeExpiredDialog::textFor(TimeExpiredDialog::reviewOnly, 15, 15),
              QStringLiteral("Answer entry is locked and the time extension has already been used. Your autosaved "
                             "answers remain stored locally."));
}

}  // namespace
