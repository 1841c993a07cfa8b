/*
 * Parses lines of JSON and walks each object against a table of shape strings, reporting
 * mismatches as gtest failures. kindOf picks the root shape from the members present; checkObject
 * and checkValue then call each other, growing a path such as info.channels[].programs that also
 * serves as the key of the next shape. A mismatch throws nothing, so callers still get a value to
 * read. Order can be checked because ordered_json keeps members as they stood in the text.
 */
#include "report_json.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {
// A kind of object as "name:type ...": types n number, s string, b boolean, o object, a list;
// "?" after the type: or null; "+" before the name: only present in some cases. A list's items
// and an object's members are checked by the shape under "PATH[]" and "PATH.NAME".
const std::map<std::string, std::string> kShapes = {
    {"conversion", "version:n file:s output:s? ok:b skipped:b error:o? midi:o? xm:o? "
                   "+gameMusic:o +extensions:o +leftOut:a +warning:s"},
    {"conversion.error", "title:s message:s file:s reason:s hint:s"},
    {"conversion.midi", "format:n tracks:n channels:n bars:n notes:n pan:n volume:n "
                        "expression:n pitch:n tempo:n modulation:n"},
    {"conversion.xm", "channels:n length:n patterns:n instruments:n notes:n lost:o "
                      "undefinedPrograms:a drumKit:b unusedDrums:a"},
    {"conversion.xm.lost", "channels:n instruments:n beforeProgram:n drums:n zeroVolume:n "
                           "range:n total:n"},
    {"conversion.xm.undefinedPrograms[]", "program:n name:s"},
    {"conversion.xm.unusedDrums[]", "n"},
    {"conversion.gameMusic", "+loop:o +foldedNotes:n +drumKits:a +drumParts:o"},
    {"conversion.gameMusic.loop", "looped:b startMark:s? start:o endMark:s? end:o? restart:n "
                                  "length:n"},
    {"conversion.gameMusic.loop.start", "bar:n beat:n"},
    {"conversion.gameMusic.loop.end", "bar:n beat:n"},
    {"conversion.gameMusic.drumKits[]", "n"},
    {"conversion.gameMusic.drumParts", "parts:n played:a"},
    {"conversion.gameMusic.drumParts.played[]", "part:n unused:a"},
    {"conversion.gameMusic.drumParts.played[].unused[]", "n"},
    {"summary", "version:n summary:o"},
    {"summary.summary", "files:n converted:n skipped:n failed:n"},
    {"info", "version:n file:s ok:b error:o? format:n? tracks:n? division:n? ticks:n? "
             "seconds:n? tempos:a? channels:a?"},
    {"info.error", "title:s message:s file:s reason:s hint:s"},
    {"info.tempos[]", "tick:n bpm:n"},
    {"info.channels[]", "channel:n notes:n programs:a notesBeforeProgram:n drumKeys:a "
                        "drumKits:a"},
    {"info.channels[].programs[]", "program:n name:s"},
    {"info.channels[].drumKeys[]", "key:n name:s"},
    {"info.channels[].drumKits[]", "program:n name:s"},
    {"set", "version:n patchFile:s programs:a drumKit:o drumKits:a"},
    {"set.programs[]", "program:n name:s xi:s status:s reason:s samples:n sampleBytes:n"},
    {"set.drumKit", "channel:n xi:s status:s reason:s samples:n sampleBytes:n"},
    {"set.drumKits[]", "program:n files:a"},
    {"set.drumKits[].files[]", "xi:s status:s reason:s samples:n sampleBytes:n"},
    {"song", "version:n file:s ok:b error:o? unmapped:a drumKitMissing:b notesBeforeProgram:n"},
    {"song.error", "title:s message:s file:s reason:s hint:s"},
    {"song.unmapped[]", "program:n name:s"},
};

// A letter outside these five gives false, so a slip in the shape table shows up as a failed type
// check.
bool hasType(const Json& v, char type) {
  switch (type) {
    case 'n': return v.is_number();
    case 's': return v.is_string();
    case 'b': return v.is_boolean();
    case 'o': return v.is_object();
    case 'a': return v.is_array();
  }
  return false;
}

void checkValue(const Json& v, const std::string& path, const std::string& type);

// The cursor into the object moves on only at a match. With "+gameMusic:o +extensions:o
// +leftOut:a" and an object holding just leftOut, two entries are passed over and the third
// matches. An undocumented member stops the cursor, so required names after it fail too.
void checkObject(const Json& v, const std::string& path, const std::string& shape) {
  std::istringstream members(shape);
  auto at = v.begin();
  for (std::string m; members >> m;) {
    bool optional = m[0] == '+';
    // For "+loop:o" the colon is at 5, so substr(1, 4) gives "loop".
    std::string name = m.substr(optional ? 1 : 0, m.find(':') - (optional ? 1 : 0));
    if (at == v.end() || at.key() != name) {
      EXPECT_TRUE(optional) << path << ": no member " << name << " where expected in " << v;
      continue;
    }
    checkValue(at.value(), path + "." + name, m.substr(m.find(':') + 1));
    ++at;
  }
  EXPECT_TRUE(at == v.end()) << path << ": member " << (at == v.end() ? "" : at.key())
                             << " is not documented there, in " << v;
}

void checkValue(const Json& v, const std::string& path, const std::string& type) {
  // Null comes first because it matches no type letter; returning also keeps a null error:o? from
  // being checked for members.
  if (v.is_null()) {
    EXPECT_TRUE(type.size() > 1 && type[1] == '?') << path << " is null";
    return;
  }
  // ASSERT leaves this call only: checkObject goes on with the next member.
  ASSERT_TRUE(hasType(v, type[0])) << path << " is not of type " << type[0] << ": " << v;
  auto shape = kShapes.find(v.is_array() ? path + "[]" : path);
  // Without a shape the type is all that is checked, as for the contents of extensions and
  // leftOut.
  if (shape == kShapes.end()) return;
  if (v.is_object()) checkObject(v, path, shape->second);
  // A list of objects is described by their members, a list of values by their type.
  bool objects = shape->second.find(':') != std::string::npos;
  // Objects get an empty array here, since looping over one would visit its member values as
  // items. An item of unusedDrums is checked as "n"; one of programs must be an object and finds
  // its shape under the "[]" path.
  for (const Json& item : v.is_array() ? v : Json::array()) {
    checkValue(item, path + "[]", objects ? "o" : shape->second);
  }
}

// The kind of a line: what the JSON document lists it under.
std::string kindOf(const Json& v) {
  // contains looks at the name, not the value, so a failed file's info object, with tempos null,
  // is still info.
  if (v.contains("summary")) return "summary";
  if (v.contains("patchFile")) return "set";
  if (v.contains("unmapped")) return "song";
  if (v.contains("tempos")) return "info";
  return "conversion";
}
}  // namespace

Json reportObject(const std::string& line) {
  // Exceptions are off, so bad text gives a discarded value. A second object after the first also
  // counts as bad text.
  Json v = Json::parse(line, nullptr, false);
  EXPECT_FALSE(v.is_discarded()) << "not JSON: " << line;
  if (v.is_discarded()) return nullptr;
  EXPECT_TRUE(v.is_object()) << line;
  if (v.is_object()) checkObject(v, kindOf(v), kShapes.at(kindOf(v)));
  return v;
}

std::vector<Json> reportObjects(const std::string& out) {
  std::vector<Json> objects;
  std::istringstream in(out);
  // An empty line fails but still adds a null, keeping indexes in step with lines. Empty output
  // gives an empty list without a failure, so callers need to check the size.
  for (std::string line; std::getline(in, line);) objects.push_back(reportObject(line));
  return objects;
}
