#pragma once
#include <memory>
#include <string>

#include "model/uDocModel.h"

// A tree as a damaged topics.json can hold it: a chain far deeper than any call stack, and a
// topic listed under two parents and under itself.
inline void BuildDamagedTree(tw::TDocProject& project, int depth) {
    auto add = [&](const std::string& id, const std::string& parent) {
        auto topic = std::make_unique<tw::TTopic>();
        topic->SetID(id);
        topic->SetTitle(id);
        topic->SetParentID(parent);
        tw::TTopic& t = *topic;
        project.InsertLoadedTopic(std::move(topic));
        return &t;
    };
    tw::TTopic* previous = nullptr;
    for (int i = 0; i < depth; ++i) {
        std::string id = "C" + std::to_string(i);
        tw::TTopic* t = add(id, previous ? previous->ID() : "");
        if (previous) previous->Children().push_back(id);
        else project.RootTopicIDs().push_back(id);
        previous = t;
    }
    tw::TTopic* a = add("A", "");
    tw::TTopic* b = add("B", "");
    add("D", "A");
    a->Children() = {"D", "A"};
    b->Children() = {"D"};
    project.RootTopicIDs().insert(project.RootTopicIDs().end(), {"A", "B"});
}

