// The JSON lines tolvan-convert prints, parsed, and each checked against the members the JSON
// document (doc/report-json.md) gives its kind of object: names in order, types, null only
// where allowed.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The one object of a line; a line that does not parse, or an object that is not as
// documented, fails the test (and a line that does not parse gives null).
Json reportObject(const std::string& line);
// Each line of the output as its object.
std::vector<Json> reportObjects(const std::string& out);
