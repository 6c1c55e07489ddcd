#include "core/commands.h"
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nodara {
namespace {

CommandTable sample_table(std::vector<CommandArgs>* seen) {
  CommandTable table;
  table.add({"join", {"first", "second"}, [seen](const CommandArgs& a) {
               seen->push_back(a);
               return CommandResult::value(a[0] + a[1]);
             }});
  table.add({"fail", {}, [](const CommandArgs&) { return CommandResult::error("it broke"); }});
  table.add({"throw", {}, [](const CommandArgs&) -> CommandResult { throw std::runtime_error("boom"); }});
  return table;
}

const DispatchError& refusal(const std::variant<PreparedCall, DispatchError>& prepared) {
  return std::get<DispatchError>(prepared);
}

TEST(Dispatcher, UnknownNameIsRefusedWithoutRunningAnything) {
  std::vector<CommandArgs> seen;
  const auto table = sample_table(&seen);
  const auto prepared = table.prepare("Join", Json{{"first", "a"}, {"second", "b"}});
  ASSERT_TRUE(std::holds_alternative<DispatchError>(prepared));
  EXPECT_EQ(refusal(prepared).kind, DispatchError::Kind::UnknownCommand);
  EXPECT_EQ(refusal(prepared).message, "unknown command: Join");
  EXPECT_TRUE(seen.empty());
}

TEST(Dispatcher, FirstBadArgumentInTableOrderIsNamedWithTheCommand) {
  std::vector<CommandArgs> seen;
  const auto table = sample_table(&seen);
  struct Case {
    Json args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Json::object(), "invalid argument 'first' for command 'join': missing"},
      {Json{{"second", "b"}}, "invalid argument 'first' for command 'join': missing"},
      {Json{{"first", "a"}}, "invalid argument 'second' for command 'join': missing"},
      {Json{{"first", 1}, {"second", 2}}, "invalid argument 'first' for command 'join': expected a string"},
      {Json{{"first", "a"}, {"second", nullptr}}, "invalid argument 'second' for command 'join': expected a string"},
      {Json{{"first", "a"}, {"second", Json::array({"b"})}},
       "invalid argument 'second' for command 'join': expected a string"},
      {Json(nullptr), "invalid argument 'first' for command 'join': missing"},
      {Json::array({"a", "b"}), "invalid argument 'first' for command 'join': missing"},
  };
  for (const auto& c : cases) {
    const auto prepared = table.prepare("join", c.args);
    ASSERT_TRUE(std::holds_alternative<DispatchError>(prepared)) << c.args.dump();
    EXPECT_EQ(refusal(prepared).kind, DispatchError::Kind::InvalidArgument);
    EXPECT_EQ(refusal(prepared).message, c.message) << c.args.dump();
  }
  EXPECT_TRUE(seen.empty());
}

TEST(Dispatcher, ArgumentsArriveInTableOrderAndExtraKeysAreIgnored) {
  std::vector<CommandArgs> seen;
  const auto table = sample_table(&seen);
  const auto prepared = table.prepare("join", Json{{"extra", 5}, {"second", "b"}, {"first", "a"}});
  ASSERT_TRUE(std::holds_alternative<PreparedCall>(prepared));
  const auto result = std::get<PreparedCall>(prepared).run();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.answer(), Json("ab"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (CommandArgs{"a", "b"}));
}

TEST(Dispatcher, CommandWithoutArgumentsAcceptsAnyOrNoArgumentObject) {
  std::vector<CommandArgs> seen;
  const auto table = sample_table(&seen);
  for (const Json& args : {Json(nullptr), Json::object(), Json{{"unused", "x"}}}) {
    EXPECT_TRUE(std::holds_alternative<PreparedCall>(table.prepare("fail", args))) << args.dump();
  }
}

TEST(Dispatcher, FailuresAnswerAsOneJsonString) {
  std::vector<CommandArgs> seen;
  const auto table = sample_table(&seen);
  const auto failed = std::get<PreparedCall>(table.prepare("fail", Json::object())).run();
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.answer(), Json("it broke"));
  EXPECT_TRUE(failed.answer().is_string());

  // A handler that throws must not take the host down with it.
  const auto thrown = std::get<PreparedCall>(table.prepare("throw", Json::object())).run();
  EXPECT_FALSE(thrown.ok());
  EXPECT_TRUE(thrown.answer().is_string());
  EXPECT_NE(thrown.error_text().find("boom"), std::string::npos);
}

TEST(Dispatcher, RegisteringANameTwiceIsRefused) {
  CommandTable table;
  table.add({"once", {}, [](const CommandArgs&) { return CommandResult::value(nullptr); }});
  EXPECT_THROW(table.add({"once", {}, [](const CommandArgs&) { return CommandResult::value(nullptr); }}),
               std::logic_error);
}

TEST(CommandTable, HoldsOnlyCommandsWithHandlersInTableOrder) {
  const auto& all = command_table().all();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0].name, "scan_workspace");
  EXPECT_EQ(all[1].name, "is_project_cloned");
  EXPECT_EQ(all[2].name, "detect_project_stack");
  EXPECT_EQ(all[3].name, "check_git_status");
  for (const auto& spec : all) {
    EXPECT_TRUE(static_cast<bool>(spec.handler)) << spec.name;
    for (const auto& key : spec.keys) EXPECT_FALSE(key.empty()) << spec.name;
  }
  // The interface calls this name, but no such command exists.
  EXPECT_EQ(command_table().find("open_project_in_ide"), nullptr);
}

}  // namespace
}  // namespace nodara
