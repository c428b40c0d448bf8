#pragma once
// Decides which topic a body HTML report of the editor page belongs to. The page answers in
// the order it was asked, but the window moves on meanwhile (another topic, another project),
// so an answer or an edit may arrive for a topic that is no longer shown:
// - an answer to "getHtml" asked before the latest topic load is stale and dropped;
// - an edit the user made before the page took the next topic belongs to the topic shown
//   before it, not to the new one (the page acknowledges every "setHtml" with a program
//   "htmlChanged" before any later report).
// Plain logic without widgets, so every order of events can be tested.
#include <cstdint>
#include <deque>
#include <string>

namespace tw {

class TEditorAnswerRouter {
  public:
    enum class TRoute {
        CurrentAnswer,  // the answer to a "getHtml" about the topic shown now
        StaleAnswer,    // an answer about a topic shown earlier (or nobody asked): drop
        CurrentEdit,    // the user changed the topic shown now
        EditOfTopic,    // the user changed the topic in `topicId`, shown before the current one
        LoadAck,        // the page took a topic the window sent
        Ignore,         // a program change report: nothing to keep
    };
    struct TDecision {
        TRoute route;
        std::string topicId;  // for EditOfTopic
    };

    // A "getHtml" went to the page.
    void HtmlRequested() { FRequests.push_back(FGeneration); }
    // A "setHtml" went to the page; `previousTopicId` is the topic the page showed until then.
    void TopicSent(const std::string& previousTopicId);
    // The project was replaced: late edits of its topics have nowhere to go.
    void ForgetAllTopics();
    // The topic was removed: its late edits are dropped.
    void ForgetTopic(const std::string& topicId);

    TDecision OnBodyHtml(bool isResponse, bool user);

    bool LoadPending() const { return !FPendingLoads.empty(); }

  private:
    uint64_t FGeneration = 0;
    std::deque<uint64_t> FRequests;         // generation of each unanswered "getHtml"
    std::deque<std::string> FPendingLoads;  // topic shown before each unacknowledged "setHtml"
};

}  // namespace tw
