// Start-up scenarios: the reader's settings, its radio and the tags in its
// field, from a small text file. The format is described in README.md beside
// this file and in the program's --help; scenarios/ holds an example.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "radio_model.h"
#include "reader_state.h"
#include "sim_reader.h"
#include "tag_field.h"

namespace rq71::sim {

struct Scenario {
    ReaderState state{};
    TagField tags;
    RadioSettings radio;
};

// What is wrong and on which line (1-based; 0 for the file as a whole).
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(int line, const std::string& what);
    int line() const { return line_; }

private:
    int line_;
};

// Lines change base in order, so a later line wins. Throws ScenarioError.
Scenario parseScenario(std::string_view text, Scenario base = {});
Scenario loadScenario(const std::string& path, Scenario base = {});

// Puts the scenario's state, tags and radio into the configuration.
void applyScenario(const Scenario& s, SimConfig& config);

}  // namespace rq71::sim
