/*
 * Turns client-sent JSON into the checked field sets the service stores, and builds answer text
 * from stored records. pickTexts walks a table of allowed keys for workspaces or projects and
 * passes each value through checkText for type and character length; projectFields adds the two
 * list fields, and collectionRecord keeps a whole collection under depth and size limits. Every
 * failure goes through bad as a 400 naming the field. applyFields then merges a field set into
 * stored data, and spliceObject with jsonText appends members to stored text without parsing it
 * again.
 */
#include "workspaces/records.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "util/utf8.hpp"

namespace nodara::svc {
namespace {

struct TextField {
  const char* key;
  std::size_t maxChars;
};

// Keys absent from these tables are never copied, whatever the body holds; each number is the most
// characters allowed.
constexpr TextField kWorkspaceTexts[] = {{"name", 200},          {"icon", 100}, {"color", 50},
                                         {"description", 10000}, {"notes", 100000}, {"createdAt", 64}};

constexpr TextField kProjectTexts[] = {{"name", 200},
                                       {"stack", 50},
                                       {"type", 20},
                                       {"icon", 100},
                                       {"repoUrl", 2048},
                                       {"sshHost", 255},
                                       {"remotePath", 4096},
                                       {"productionUrl", 2048},
                                       {"documentationUrl", 2048},
                                       {"customStartCommand", 4096},
                                       {"description", 10000}};

[[noreturn]] void bad(const std::string& field, const std::string& text) { throw ApiError::field(400, field, text); }

void checkText(const json& v, const std::string& field, std::size_t maxChars) {
  if (!v.is_string()) bad(field, "The " + field + " field must be a text.");
  if (utf8Length(v.get_ref<const std::string&>()) > maxChars) {
    bad(field, "The " + field + " field must be at most " + std::to_string(maxChars) + " characters.");
  }
}

// Absent keys are skipped, null is kept as null so applyFields later removes the key, and any
// other value must be a string within its limit.
json pickTexts(const json& body, const TextField* begin, const TextField* end) {
  json out = json::object();
  for (const auto* f = begin; f != end; ++f) {
    auto it = body.find(f->key);
    if (it == body.end()) continue;
    if (it->is_null()) {
      out[f->key] = nullptr;
      continue;
    }
    checkText(*it, f->key, f->maxChars);
    out[f->key] = *it;
  }
  return out;
}

// A scalar counts 0 and each array or object adds one over its deepest child: {"a":[1]} is 2, and
// an empty object is 1.
int depthOf(const json& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : v) deepest = std::max(deepest, depthOf(child));
  return deepest + 1;
}

}  // namespace

std::string checkedIdText(const std::string& id, const std::string& field) {
  if (id.empty() || utf8Length(id) > 200) bad(field, "The " + field + " must be 1 to 200 characters.");
  // Bytes are tested as unsigned, so the bytes of multi-byte UTF-8 characters, all 0x80 or above,
  // pass.
  if (std::any_of(id.begin(), id.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    bad(field, "The " + field + " must not hold control characters.");
  }
  return id;
}

std::string checkedId(const json& body, const std::string& key) {
  auto it = body.find(key);
  // A non-string id, such as the number 5, is reported as missing.
  if (it == body.end() || !it->is_string()) bad(key, "The " + key + " field is required.");
  return checkedIdText(it->get<std::string>(), key);
}

std::optional<std::int64_t> optOrder(const json& body) {
  auto it = body.find("order");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // Whole floats inside ±1e15 are accepted, so 3.0 gives 3, while 2.5, strings and booleans fall
  // through to the 400.
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d > -1e15 && d < 1e15) return static_cast<std::int64_t>(d);
  }
  bad("order", "The order field must be a whole number.");
}

json workspaceFields(const json& body) {
  return pickTexts(body, std::begin(kWorkspaceTexts), std::end(kWorkspaceTexts));
}

json projectFields(const json& body) {
  json out = pickTexts(body, std::begin(kProjectTexts), std::end(kProjectTexts));
  if (auto it = body.find("toolIds"); it != body.end()) {
    if (it->is_null()) {
      out["toolIds"] = nullptr;
    } else {
      if (!it->is_array() || it->size() > 200) bad("toolIds", "The toolIds field must be a list of at most 200 ids.");
      // Each id must be a string of at most 200 characters, and the list is stored as sent.
      for (const auto& t : *it) checkText(t, "toolIds", 200);
      out["toolIds"] = *it;
    }
  }
  if (auto it = body.find("environments"); it != body.end()) {
    if (it->is_null()) {
      out["environments"] = nullptr;
    } else {
      if (!it->is_array() || it->size() > 50) bad("environments", "The environments field must be a list of at most 50 entries.");
      json list = json::array();
      for (const auto& e : *it) {
        if (!e.is_object()) bad("environments", "Each environment must be an object.");
        json kept = json::object();
        // Only name, url and branch are kept, each a string of at most 2048 characters, so
        // {"name":"prod","x":1,"url":null} is stored as {"name":"prod"}.
        for (const char* k : {"name", "url", "branch"}) {
          auto f = e.find(k);
          if (f == e.end() || f->is_null()) continue;
          checkText(*f, "environments", 2048);
          kept[k] = *f;
        }
        list.push_back(std::move(kept));
      }
      out["environments"] = std::move(list);
    }
  }
  return out;
}

json collectionRecord(const json& body) {
  if (!body.is_object()) bad("collection", "A collection must be a JSON object.");
  json record = body;
  // Unlike workspace and project fields, every other key the client sends is kept.
  for (const char* k : {"id", "workspaceId", "isDeleted"}) record.erase(k);
  if (auto it = record.find("name"); it != record.end()) checkText(*it, "name", 200);
  for (const char* k : {"folders", "requests"}) {
    auto it = record.find(k);
    // Absent or null folders and requests become empty lists, so a returned record carries both as
    // arrays.
    if (it == record.end() || it->is_null()) {
      record[k] = json::array();
    } else if (!it->is_array()) {
      bad(k, std::string("The ") + k + " field must be a list.");
    }
  }
  if (depthOf(record) > 32) bad("collection", "The collection is nested too deeply.");
  // The limit is on the serialized size in bytes, 524,288, shown in the message as 512 KiB.
  if (record.dump().size() > kMaxCollectionBytes) {
    bad("collection", "The collection is larger than " + std::to_string(kMaxCollectionBytes / 1024) + " KiB.");
  }
  return record;
}

void applyFields(json& stored, const json& fields) {
  if (!stored.is_object()) stored = json::object();
  for (auto& [k, v] : fields.items()) {
    if (v.is_null()) {
      stored.erase(k);
    } else {
      stored[k] = v;
    }
  }
}

std::string spliceObject(const std::string& storedObject, const std::string& extra) {
  // Inserts extra before the last closing brace, with a comma only when something besides
  // whitespace and the opening brace comes before it: {} with "id":"a" gives {"id":"a"}, and text
  // with no brace becomes a new object holding extra.
  auto close = storedObject.rfind('}');
  if (close == std::string::npos) return "{" + extra + "}";
  std::string out = storedObject.substr(0, close);
  bool empty = out.find_first_not_of(" \t\r\n{") == std::string::npos;
  if (!extra.empty()) {
    if (!empty) out += ',';
    out += extra;
  }
  out += '}';
  return out;
}

std::string jsonText(const std::string& s) { return json(s).dump(); }

}  // namespace nodara::svc
