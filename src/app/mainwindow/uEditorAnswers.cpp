/*
 * Keeps two queues in step with the page's answers: the getHtml requests, each stamped with the
 * load generation, and for each unacknowledged setHtml the topic it replaced.
 */
#include "app/mainwindow/uEditorAnswers.h"

namespace tw {

void TEditorAnswerRouter::TopicSent(const std::string& previousTopicId) {
    ++FGeneration;
    FPendingLoads.push_back(previousTopicId);
}

void TEditorAnswerRouter::ForgetAllTopics() {
    // Ids are blanked, not removed, so each pending acknowledgement still has its entry.
    for (std::string& id : FPendingLoads) id.clear();
}

void TEditorAnswerRouter::ForgetTopic(const std::string& topicId) {
    for (std::string& id : FPendingLoads)
        if (id == topicId) id.clear();
}

TEditorAnswerRouter::TDecision TEditorAnswerRouter::OnBodyHtml(bool isResponse, bool user) {
    if (isResponse) {
        if (FRequests.empty()) return {TRoute::StaleAnswer, {}};
        uint64_t askedAt = FRequests.front();
        FRequests.pop_front();
        // Any TopicSent after the request raised the generation, which makes the answer stale.
        return {askedAt == FGeneration ? TRoute::CurrentAnswer : TRoute::StaleAnswer, {}};
    }
    if (!user) {
        if (FPendingLoads.empty()) return {TRoute::Ignore, {}};
        FPendingLoads.pop_front();
        return {TRoute::LoadAck, {}};
    }
    if (FPendingLoads.empty()) return {TRoute::CurrentEdit, {}};
    const std::string& owner = FPendingLoads.front();
    // A blank owner was forgotten, so its edit is dropped.
    if (owner.empty()) return {TRoute::Ignore, {}};
    return {TRoute::EditOfTopic, owner};
}

}  // namespace tw
