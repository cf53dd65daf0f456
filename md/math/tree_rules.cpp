#include "md/math/tree_rules.h"

#include <algorithm>
#include <stdexcept>

namespace md::math {

std::optional<Setting> switchOf(const Expr& item) {
  if (item.kind != Kind::Row || !item.children.empty() || item.text.empty()) return std::nullopt;
  const std::u16string_view name = item.text;
  if (name == kStyleSwitches[0]) return Setting::Display;
  if (name == kStyleSwitches[1]) return Setting::Text;
  if (name == kStyleSwitches[2]) return Setting::Script;
  if (name == kStyleSwitches[3]) return Setting::ScriptScript;
  return std::nullopt;
}

const Expr* operatorText(const Expr& item) {
  const Expr* text = item.kind == Kind::Scripts ? slot(item, 0) : &item;
  if (text == nullptr || text->kind != Kind::Text || text->extra.empty()) return nullptr;
  const std::u16string_view mark = text->extra;
  if (mark == kOperatorMark) return text->text.size() == 1 ? text : nullptr;
  return mark == kFunctionMark || mark == kLimitsFunctionMark ? text : nullptr;
}

bool limitsBelow(const Expr& item, const Expr& op, Setting s) {
  if (item.kind == Kind::Scripts && item.text == u"limits") return true;
  if (item.kind == Kind::Scripts && item.text == u"nolimits") return false;
  if (op.extra == kFunctionMark) return false;
  if (op.extra == kOperatorMark && integralOperator(op.text[0])) return false;
  return s == Setting::Display;
}

const Expr* topTag(const Expr& root) {
  if (isTag(root)) return &root;
  if (root.kind != Kind::Row) return nullptr;
  for (std::size_t i = root.children.size(); i-- > 0;)
    if (const Expr* item = slot(root, i); item && isTag(*item)) return item;
  return nullptr;
}

bool hasSwitch(const Expr& row) {
  for (const auto& item : row.children)
    if (item && item->kind == Kind::Row && item->children.empty() && !item->text.empty()) return true;
  return false;
}

bool needsOffice(const Expr& row) {
  for (const auto& item : row.children)
    if (item && ((item->kind == Kind::Row && item->children.empty() && !item->text.empty()) || operatorText(*item)))
      return true;
  return false;
}

const AccentCommand& accentForm(std::u16string_view name) {
  const AccentCommand* accent = findAccent(name);
  if (accent == nullptr) throw std::runtime_error("Acento no compatible");
  return *accent;
}

const GroupCommand& groupForm(std::u16string_view name) {
  const GroupCommand* group = findGroup(name);
  if (group == nullptr) throw std::runtime_error("Construcción no compatible");
  return *group;
}

const EncloseCommand& encloseForm(std::u16string_view name) {
  const EncloseCommand* enclosure = findEnclosure(name);
  if (enclosure == nullptr) throw std::runtime_error("Construcción no compatible");
  return *enclosure;
}

const Expr* middleOf(const Expr& fence) {
  const Expr* body = slot(fence, 0);
  if (body == nullptr || body->kind != Kind::Row) return nullptr;
  for (const auto& item : body->children)
    if (item && item->kind == Kind::Text && std::u16string_view(item->extra) == u"middle") return item.get();
  return nullptr;
}

const char* columnWord(const Expr& table, std::size_t column) {
  char16_t letter = u'c';
  for (const char16_t c : table.extra)
    if (c != u'|' && column-- == 0) {
      letter = c;
      break;
    }
  return letter == u'l' ? "left" : letter == u'r' ? "right" : "center";
}

bool equations(const Expr& table) {
  const Environment* environment = findEnvironment(table.text);
  return environment != nullptr && environment->equations;
}

std::size_t columnCount(const Expr& table) {
  return std::max<std::size_t>(table.extra.size() - std::count(table.extra.begin(), table.extra.end(), u'|'), 1);
}

TableRules tableRules(const Expr& table) {
  TableRules rules;
  rules.columns.assign(columnCount(table) + 1, false);
  std::size_t boundary = 0;
  for (const char16_t c : table.extra) {
    if (c != u'|') {
      ++boundary;
    } else if (boundary < rules.columns.size()) {
      rules.columns[boundary] = rules.any = true;
    }
  }
  bool first = true;
  for (const auto& line : table.children) {
    if (!line) continue;
    const bool rule = line->text == u"hline";
    if (line->children.empty()) {
      rules.bottom = rules.bottom || (rule && !first);
    } else {
      if (first) rules.top = rule;
      rules.any = rules.any || rule;
      first = false;
    }
  }
  return rules;
}

std::vector<std::pair<std::size_t, std::size_t>> ruledColumnGroups(const Expr& table, const TableRules& rules) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  if (std::find(rules.columns.begin(), rules.columns.end(), true) == rules.columns.end()) return groups;
  const std::size_t columns = columnCount(table);
  for (std::size_t first = 0; first < columns;) {
    std::size_t end = first + 1;
    while (end < columns && !rules.columns[end]) ++end;
    groups.emplace_back(first, end);
    first = end;
  }
  return groups;
}

}  // namespace md::math
