#include "features/exam_session/view/autosave.h"

#include "features/exam_session/view/answer_buffer.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include <algorithm>
#include <set>

namespace veltra {

SessionAutosave::SessionAutosave(platform::Clock &clock, Send send, QObject *parent)
    : QObject(parent), clock_(clock), send_(std::move(send)) {}

namespace {
// What the state machine reports when the answer could not be written; the other save errors
// (a closed or submitted attempt) will not change by trying again.
const QString kNotWritten = QStringLiteral("Unable to save this answer locally.");
}  // namespace

SessionAutosave::~SessionAutosave() {
    autosaveTimers_.clear();
    retryTimers_.clear();
    for (auto &[id, buffer] : answerControllers_) delete buffer;
}

AnswerBuffer *SessionAutosave::answerControllerFor(qint64 itemId) const {
    const auto it = answerControllers_.find(itemId);
    return it == answerControllers_.end() ? nullptr : it->second;
}

AnswerBuffer *SessionAutosave::createAnswerController(const ExamSessionItemModel &item) {
    auto *buffer = new AnswerBuffer(item.id, item.responseText.value_or(QString()));
    const qint64 id = item.id;
    connect(buffer, &AnswerBuffer::changed, this, [this, buffer, id] {
        scheduleAutosave(id, buffer->text());
        emit edited(id);
    });
    return buffer;
}

void SessionAutosave::syncAnswerControllers(const ExamSessionModel &session) {
    std::set<qint64> ids;
    for (const auto &item : session.items) ids.insert(item.id);
    for (auto it = answerControllers_.begin(); it != answerControllers_.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = answerControllers_.erase(it);
    }
    for (const auto &item : session.items)
        if (!answerControllerFor(item.id)) answerControllers_[item.id] = createAnswerController(item);
}

void SessionAutosave::scheduleAutosave(qint64 itemId, const QString &text) {
    // An edit is never stamped earlier than the one before it, or the file would keep that one.
    const auto previous = lastEditedAt_.find(itemId);
    const DateTime editedAt = previous == lastEditedAt_.end() ? clock_.now() : std::max(clock_.now(), previous->second);
    lastEditedAt_[itemId] = editedAt;
    retryTimers_.erase(itemId);
    const auto it = std::find_if(autosaveTimers_.begin(), autosaveTimers_.end(),
                                 [itemId](const auto &entry) { return entry.itemId == itemId; });
    const platform::SteadyTime now = clock_.steadyNow();
    const platform::SteadyTime since = it != autosaveTimers_.end() ? it->since : now;
    // The debounce restarts with every change, but never beyond the longest wait.
    const auto untilLongest = std::chrono::duration_cast<std::chrono::milliseconds>(since + longestWait - now);
    const auto wait = std::clamp(untilLongest, std::chrono::milliseconds(0), debounce);
    auto timer =
        clock_.start(wait, platform::Clock::once, [this, itemId, text, editedAt] { fire(itemId, text, editedAt); });
    // A restarted debounce keeps the item's place in the order.
    if (it != autosaveTimers_.end()) it->timer = std::move(timer);
    else autosaveTimers_.push_back({itemId, std::move(timer), since});
}

void SessionAutosave::fire(qint64 itemId, const QString &text, DateTime editedAt) {
    const auto it = std::find_if(autosaveTimers_.begin(), autosaveTimers_.end(),
                                 [itemId](const auto &entry) { return entry.itemId == itemId; });
    if (it != autosaveTimers_.end()) autosaveTimers_.erase(it);
    send_(itemId, text, editedAt);
}

bool SessionAutosave::hasTimer(qint64 itemId) const {
    return std::any_of(autosaveTimers_.begin(), autosaveTimers_.end(),
                       [itemId](const auto &entry) { return entry.itemId == itemId; });
}

void SessionAutosave::resend(qint64 itemId) {
    const AnswerBuffer *buffer = answerControllerFor(itemId);
    if (!buffer) return;
    const auto edited = lastEditedAt_.find(itemId);
    send_(itemId, buffer->text(), edited != lastEditedAt_.end() ? edited->second : clock_.now());
}

void SessionAutosave::followSaveStates(const ExamSessionLoaded &state) {
    for (const auto &[itemId, buffer] : answerControllers_) {
        const auto error = state.saveErrorFor(itemId);
        if (error != kNotWritten || state.isSaving(itemId) || hasTimer(itemId)) {
            retryTimers_.erase(itemId);
        } else if (!retryTimers_.count(itemId)) {
            const qint64 id = itemId;
            retryTimers_[itemId] = clock_.start(retryAfter, platform::Clock::once, [this, id] {
                retryTimers_.erase(id);
                resend(id);
            });
        }
        if (error || state.isSaving(itemId) || hasTimer(itemId)) continue;
        // The file answered with a later stamp than this run's last edit: an answer saved while
        // the system clock stood later (before a restart) was kept instead. That stamp is the
        // floor from now on; an equal stamp is written.
        const auto savedAt = state.savedAtFor(itemId);
        const auto edited = lastEditedAt_.find(itemId);
        if (savedAt && edited != lastEditedAt_.end() && *savedAt > edited->second) {
            edited->second = *savedAt;
            send_(itemId, buffer->text(), *savedAt);
        }
    }
}

void SessionAutosave::flushPendingAutosaves() {
    auto pending = std::move(autosaveTimers_);
    autosaveTimers_.clear();
    for (auto &entry : pending) {
        entry.timer.reset();
        resend(entry.itemId);
    }
}

void SessionAutosave::cancelPendingAutosaves() {
    const auto handOver = [this](qint64 itemId) {
        if (std::find(handedToSubmission_.begin(), handedToSubmission_.end(), itemId) == handedToSubmission_.end())
            handedToSubmission_.push_back(itemId);
    };
    for (const auto &entry : autosaveTimers_) handOver(entry.itemId);
    // A save still to be tried again is carried by the submission too.
    for (const auto &entry : retryTimers_) handOver(entry.first);
    autosaveTimers_.clear();
    retryTimers_.clear();
}

void SessionAutosave::submissionFailed() {
    const auto items = std::move(handedToSubmission_);
    handedToSubmission_.clear();
    for (qint64 itemId : items) {
        // A newer edit since then is already pending and will be sent by its own timer.
        if (!hasTimer(itemId)) resend(itemId);
    }
}

void SessionAutosave::submissionFinished() { handedToSubmission_.clear(); }

bool SessionAutosave::hasPendingSave(qint64 itemId, std::optional<DateTime> savedAt) const {
    if (hasTimer(itemId)) return true;
    const auto edited = lastEditedAt_.find(itemId);
    if (edited == lastEditedAt_.end()) return false;
    if (savedAt) return edited->second > *savedAt;
    return true;
}

bool SessionAutosave::isAnswered(const ExamSessionItemModel &item) const {
    if (const AnswerBuffer *buffer = answerControllerFor(item.id)) return buffer->hasContent();
    return item.isAnswered();
}

ExamAnswers SessionAutosave::answersByItemId(const ExamSessionModel &session) const {
    ExamAnswers answers;
    answers.reserve(session.items.size());
    for (const auto &item : session.items) {
        const AnswerBuffer *buffer = answerControllerFor(item.id);
        answers.emplace_back(item.id, buffer ? buffer->text() : item.responseText.value_or(QString()));
    }
    return answers;
}

}  // namespace veltra
