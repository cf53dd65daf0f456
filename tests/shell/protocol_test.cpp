// The lists the shell and the page's scripts share: the kinds of page message and the keys the
// page passes on. Each side holds its own copy; these tests require the copies to be equal.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/actions.h"
#include "shell/shell.h"
#include "webhost/page_protocol.h"

namespace {

std::string pageProtocol() {
  std::ifstream file(std::string(TESSURO_SOURCE_DIR) + "/page/src/protocol.js");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text between "<name> = Object.freeze(" and the ")" that closes it.
std::string frozen(const std::string& text, const std::string& name) {
  const std::size_t start = text.find(name + " = Object.freeze(");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find(");", start) - start);
}

TEST(Protocol, ThePageNamesTheSameMessageKinds) {
  const std::string kinds = frozen(pageProtocol(), "Kind");
  ASSERT_FALSE(kinds.empty());
  std::map<std::string, std::string> page;
  const std::regex entry(R"((\w+): '([^']*)')");
  for (auto it = std::sregex_iterator(kinds.begin(), kinds.end(), entry); it != std::sregex_iterator(); ++it)
    page[(*it)[1]] = (*it)[2];
  std::map<std::string, std::string> shell;
  for (const auto& [name, value] : kind::kAll) shell[std::string(name)] = std::string(value);
  EXPECT_EQ(page, shell);
}

TEST(Protocol, ThePageForwardsExactlyTheKeysOfTheActionTable) {
  const std::string keys = frozen(pageProtocol(), "FORWARDED_KEYS");
  ASSERT_FALSE(keys.empty());
  std::multiset<std::string> page;
  const std::regex entry(R"('([^']*)')");
  for (auto it = std::sregex_iterator(keys.begin(), keys.end(), entry); it != std::sregex_iterator(); ++it)
    page.insert((*it)[1]);
  std::multiset<std::string> table;
  for (const ActionRow& row : actionTable())
    for (char key : row.pageKeys) table.insert(std::string(1, key));
  EXPECT_EQ(page, table);
}

TEST(ActionTable, EachActionCommandAndKeyHasOneRow) {
  std::set<Action> actions;
  std::set<int> commands;
  std::set<std::uint32_t> controlKeys;
  for (const ActionRow& row : actionTable()) {
    EXPECT_TRUE(actions.insert(row.action).second);
    EXPECT_NE(row.run, nullptr);
    if (row.command != 0) {
      EXPECT_TRUE(commands.insert(row.command).second) << row.command;
    }
    for (std::uint32_t key : row.controlKeys) {
      if (key != 0) {
        EXPECT_TRUE(controlKeys.insert(key).second) << key;
      }
    }
  }
  // Every button and menu item of the window runs through the table.
  EXPECT_EQ(commands, (std::set<int>{command::Open, command::Export, command::Print, command::Find, command::ZoomOut,
                                     command::ZoomIn, command::FindNext, command::FindClose, command::ExportWord,
                                     command::ExportHtml}));
}

}  // namespace
