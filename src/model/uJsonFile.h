#pragma once
// Reading the JSON files the program keeps (project.json, topics.json, the settings file): a
// file that is not there reads as absent, one that is there but cannot be used is an error
// naming the file and what is wrong with it, so that nobody takes a damaged file for an empty
// one and saves or publishes over it.
#include <memory>
#include <string>

namespace tw {

class TJsonValue;

// The object held by the file; nullptr when nothing is at the path. Raises TError ("The file
// "<path>" is damaged: <reason>.") when the file cannot be read, is empty, is not UTF-8, is not
// JSON, or holds something other than an object.
std::unique_ptr<TJsonValue> ReadJsonObjectFile(const std::string& path);

// "The file "<path>" is damaged: <reason>."
std::string DamagedFileMessage(const std::string& path, const std::string& reason);

}  // namespace tw
