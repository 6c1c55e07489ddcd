#pragma once
// What a native command answers: a JSON value, or a CommandError text.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace nodara {

// ordered_json keeps object keys in the order the handler wrote them.
using Json = nlohmann::ordered_json;

class CommandResult {
 public:
  static CommandResult value(Json v) { return CommandResult(true, std::move(v), {}); }
  static CommandResult error(std::string text) { return CommandResult(false, nullptr, std::move(text)); }

  bool ok() const { return ok_; }
  const Json& json() const { return value_; }
  const std::string& error_text() const { return error_; }

  // The answer as the page receives it: the value, or the error as one JSON string.
  Json answer() const { return ok_ ? value_ : Json(error_); }

 private:
  CommandResult(bool ok, Json v, std::string e) : ok_(ok), value_(std::move(v)), error_(std::move(e)) {}
  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace nodara
