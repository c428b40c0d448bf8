#pragma once
// What the PDF tests read back with poppler's tools: a program's output (its failure is a test
// failure) and text with its white space runs collapsed, so wrapped lines compare like source.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace twtest {

inline std::string Tool(const std::string& program, const std::vector<std::string>& args) {
    std::string out, err;
    EXPECT_EQ(RunProgram(program, args, &out, &err), 0) << program << ": " << err;
    return out;
}

inline std::string Collapse(const std::string& text) {
    static const std::regex space("\\s+");
    return std::regex_replace(text, space, " ");
}

}  // namespace twtest
