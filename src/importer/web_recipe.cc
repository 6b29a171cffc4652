#include "importer/web_recipe.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/integer_limits.h"
#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "importer/html_text.h"
#include "importer/ingredient_line.h"
#include "importer/mealmaster_text.h"
#include "importer/stored_text.h"
#include "importer/text_encoding.h"

namespace kobu {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kRecipeType = "Recipe";
constexpr std::string_view kSectionType = "HowToSection";
constexpr std::string_view kDefaultYieldUnit = "Servings";
constexpr std::string_view kBlankUnit = "  ";
constexpr char kContinuationMark = '-';
// Nesting followed at most: real data nests a few levels; deeper input is
// not followed, so that no input can exhaust the stack.
constexpr int kMaxDepth = 24;
constexpr long kMaxYield = kHighestInteger;

// `text` trimmed of blanks at its end, cut to `width` and trimmed again.
std::string CleanCut(std::string_view text, std::size_t width) {
  return std::string(TrimTrailingBlanks(TrimTrailingBlanks(text).substr(0, width)));
}

// `text` cut at blanks into pieces of at most `first_width` characters, then
// `width` (a word longer than that is cut).
std::vector<std::string> WrapAt(std::string_view text, std::size_t first_width, std::size_t width) {
  std::vector<std::string> pieces;
  text = TrimBlanks(text);
  std::size_t limit = first_width;
  while (text.size() > limit) {
    std::size_t cut = text.rfind(' ', limit);
    if (cut == std::string_view::npos || cut == 0) cut = limit;
    pieces.emplace_back(TrimTrailingBlanks(text.substr(0, cut)));
    text = TrimLeadingBlanks(text.substr(cut));
    limit = width;
  }
  if (!text.empty() || pieces.empty()) pieces.emplace_back(text);
  return pieces;
}

bool IsTypeName(const Json& type, std::string_view name) {
  if (!type.is_string()) return false;
  const std::string& text = type.get_ref<const std::string&>();
  std::string_view value(text);
  // "Recipe", "schema:Recipe", "http://schema.org/Recipe".
  const std::size_t separator = value.find_last_of(":/");
  if (separator != std::string_view::npos) value.remove_prefix(separator + 1);
  return value == name;
}

bool HasType(const Json& node, std::string_view name) {
  if (!node.is_object()) return false;
  const auto type = node.find("@type");
  if (type == node.end()) return false;
  if (type->is_array()) {
    return std::any_of(type->begin(), type->end(),
                       [&](const Json& entry) { return IsTypeName(entry, name); });
  }
  return IsTypeName(*type, name);
}

const Json* Member(const Json& node, const char* name) {
  if (!node.is_object()) return nullptr;
  const auto member = node.find(name);
  return member == node.end() || member->is_null() ? nullptr : &*member;
}

// The recipes among the nodes of a JSON-LD document, in document order.
void CollectRecipes(const Json& node, int depth, std::vector<const Json*>& recipes) {
  if (depth > kMaxDepth) return;
  if (node.is_array()) {
    for (const Json& entry : node) CollectRecipes(entry, depth + 1, recipes);
    return;
  }
  if (!node.is_object()) return;
  if (HasType(node, kRecipeType)) {
    recipes.push_back(&node);
    return;
  }
  for (const char* container : {"@graph", "mainEntity", "itemListElement", "item"}) {
    if (const Json* inner = Member(node, container)) CollectRecipes(*inner, depth + 1, recipes);
  }
}

// The value itself, or each entry when it is a list: schema.org allows one
// text or a list of them for most properties.
std::vector<const Json*> EntriesOf(const Json& value) {
  std::vector<const Json*> entries;
  if (value.is_array()) {
    for (const Json& entry : value) entries.push_back(&entry);
  } else {
    entries.push_back(&value);
  }
  return entries;
}

// A value as raw text (UTF-8, may hold HTML): a string, a number, the first
// text of a list, an object's "@value", "name" or "text".
std::string RawText(const Json& value, int depth = 0) {
  if (depth > kMaxDepth) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_float()) return value.dump();
  if (value.is_array()) {
    for (const Json& entry : value) {
      std::string text = RawText(entry, depth + 1);
      if (!TrimBlanks(text).empty()) return text;
    }
    return {};
  }
  for (const char* name : {"@value", "name", "text"}) {
    if (const Json* inner = Member(value, name)) return RawText(*inner, depth + 1);
  }
  return {};
}

// Maps one recipe node; counts what the conversion to code page 437 changed.
class RecipeMapper {
 public:
  explicit RecipeMapper(std::size_t& replaced) : replaced_(replaced) {}

  // Nothing when the recipe has no name.
  std::optional<Recipe> Map(const Json& node) {
    Recipe recipe;
    if (const Json* name = Member(node, "name")) {
      recipe.title = FoldUpper(CleanCut(OneLine(RawText(*name)), kTitleWidth));
    }
    if (TrimBlanks(recipe.title).empty()) return std::nullopt;
    MapCategories(node, recipe);
    if (const Json* yield = Member(node, "recipeYield")) MapYield(*yield, recipe);
    const Json* ingredients = Member(node, "recipeIngredient");
    if (!ingredients) ingredients = Member(node, "ingredients");  // the older name
    if (ingredients) MapIngredients(*ingredients, recipe);
    if (const Json* instructions = Member(node, "recipeInstructions")) {
      AddInstructions(*instructions, 0, recipe);
    }
    return recipe;
  }

 private:
  // UTF-8 text with HTML, as code page 437 text without it (lines kept).
  std::string Cp437(std::string_view raw) {
    Cp437Text converted = ConvertToCp437(HtmlFragmentText(raw), TextEncoding::kUtf8);
    replaced_ += converted.replaced;
    return std::move(converted.text);
  }

  std::string OneLine(std::string_view raw) {
    std::string text = Cp437(raw);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  }

  // Every text of a value: a string, or each entry of a list; a string of
  // comma-separated names gives each of them. The names are kept as they
  // come, up to the five a record holds: once there are five, no further
  // entry is looked at, and each new name is compared with at most four,
  // so that the work grows linearly with the names, not with their square.
  void AddNames(const Json& value, std::vector<std::string>& names) {
    for (const Json* entry : EntriesOf(value)) {
      if (names.size() >= kMaxCategories) return;
      const std::string text = OneLine(RawText(*entry));
      std::string_view rest(text);
      while (names.size() < kMaxCategories) {
        const std::size_t comma = rest.find(',');
        std::string name = CleanCut(TrimLeadingBlanks(rest.substr(0, comma)), kCategoryWidth);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
          names.push_back(std::move(name));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }

  void MapCategories(const Json& node, Recipe& recipe) {
    std::vector<std::string> names;
    if (const Json* category = Member(node, "recipeCategory")) AddNames(*category, names);
    if (const Json* cuisine = Member(node, "recipeCuisine")) AddNames(*cuisine, names);
    if (names.empty()) names.emplace_back();
    recipe.categories = std::move(names);
  }

  void MapYield(const Json& value, Recipe& recipe) {
    const Json* chosen = &value;
    if (value.is_array()) {
      if (value.empty()) return;
      chosen = &value.front();
      for (const Json& entry : value) {
        const std::string text = RawText(entry);
        if (text.find_first_not_of("0123456789 ") != std::string::npos) {
          chosen = &entry;
          break;
        }
      }
    }
    if (chosen->is_number()) {
      // 4, or 4.5 (held as 4: the yield is a whole number).
      const double number = chosen->get<double>();
      recipe.yield = number >= 0.0 ? static_cast<int>(std::min<double>(number, kMaxYield)) : 0;
      recipe.yield_unit = std::string(kDefaultYieldUnit);
      return;
    }
    const std::string text = OneLine(RawText(*chosen));
    std::string_view rest = TrimBlanks(text);
    // "4 servings", "Serves 4", "4-6 servings", "1 loaf".
    const std::size_t digit = rest.find_first_of("0123456789");
    if (digit == std::string_view::npos) {
      recipe.yield_unit = CleanCut(rest, kYieldUnitWidth);
      return;
    }
    const bool number_first = digit == 0;
    rest.remove_prefix(digit);
    long number = 0;
    while (!rest.empty() && IsDigit(rest.front())) {
      if (number <= kMaxYield) number = number * 10 + (rest.front() - '0');
      rest.remove_prefix(1);
    }
    recipe.yield = static_cast<int>(std::min(number, kMaxYield));
    // The upper end of a range is not kept.
    std::string_view after = TrimLeadingBlanks(rest);
    if (after.starts_with('-')) {
      after = TrimLeadingBlanks(after.substr(1));
      while (!after.empty() && IsDigit(after.front())) after.remove_prefix(1);
      rest = after;
    }
    std::string unit = number_first ? CleanCut(TrimLeadingBlanks(rest), kYieldUnitWidth) : "";
    recipe.yield_unit = unit.empty() ? std::string(kDefaultYieldUnit) : std::move(unit);
  }

  void MapIngredients(const Json& value, Recipe& recipe) {
    for (const Json* entry : EntriesOf(value)) {
      // Parsed before the conversion, which would turn "⅓" into "?".
      const std::string line = HtmlFragmentText(RawText(*entry));
      std::string flat = line;
      std::replace(flat.begin(), flat.end(), '\n', ' ');
      IngredientParts parts = ParseIngredientLine(flat);
      Cp437Text text = ConvertToCp437(parts.text, TextEncoding::kUtf8);
      replaced_ += text.replaced;
      if (parts.quantity == 0.0 && parts.unit == kBlankUnit && TrimBlanks(text.text).empty()) {
        continue;
      }
      const std::vector<std::string> pieces =
          WrapAt(text.text, kIngredientTextWidth, kIngredientTextWidth - 1);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        Ingredient ingredient;
        if (i == 0) {
          ingredient.quantity = parts.quantity;
          ingredient.unit = parts.unit;
          ingredient.text = pieces[i];
        } else {
          ingredient.unit = std::string(kBlankUnit);
          ingredient.text = kContinuationMark + pieces[i];
        }
        recipe.ingredients.push_back(std::move(ingredient));
      }
    }
  }

  // One paragraph of directions, an empty line before it unless it is the
  // first or follows a heading.
  void AddParagraph(std::string_view text, Recipe& recipe) {
    if (TrimBlanks(text).empty()) return;
    if (!recipe.directions.empty() && !after_heading_) recipe.directions.emplace_back();
    after_heading_ = false;
    for (std::string& piece : WrapDirection(text)) recipe.directions.push_back(std::move(piece));
  }

  void AddText(std::string_view raw, Recipe& recipe) {
    const std::string text = Cp437(raw);
    std::string_view rest(text);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      AddParagraph(rest.substr(0, end), recipe);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  void AddInstructions(const Json& value, int depth, Recipe& recipe) {
    if (depth > kMaxDepth) return;
    if (value.is_string()) {
      AddText(value.get_ref<const std::string&>(), recipe);
    } else if (value.is_array()) {
      for (const Json& entry : value) AddInstructions(entry, depth + 1, recipe);
    } else if (value.is_object()) {
      const Json* steps = Member(value, "itemListElement");
      if (HasType(value, kSectionType)) {
        if (const Json* name = Member(value, "name")) {
          const std::string heading = FoldUpper(OneLine(RawText(*name)));
          if (!TrimBlanks(heading).empty()) {
            AddParagraph(heading, recipe);
            after_heading_ = true;
          }
        }
        if (steps) AddInstructions(*steps, depth + 1, recipe);
      } else if (steps) {
        AddInstructions(*steps, depth + 1, recipe);  // an ItemList, or a step with parts
      } else if (const Json* text = Member(value, "text")) {
        AddText(RawText(*text), recipe);
      } else if (const Json* name = Member(value, "name")) {
        AddText(RawText(*name), recipe);
      }
    }
  }

  std::size_t& replaced_;
  bool after_heading_ = false;
};

std::string TooLargeReason(const Recipe& recipe) {
  return std::string(kTooLargeReason) + " (" + std::to_string(recipe.ingredients.size()) +
         " ingredient and " + std::to_string(recipe.directions.size()) + " direction lines)";
}

void ReadBlock(std::string_view json, WebReadResult& result) {
  Json document;
  try {
    document = Json::parse(json.begin(), json.end());
  } catch (const Json::parse_error& error) {
    // Where the parser stopped, not its message: that quotes the input.
    if (result.malformed_blocks++ == 0)
      result.first_error = "at byte " + std::to_string(error.byte);
    return;
  } catch (const Json::exception&) {
    if (result.malformed_blocks++ == 0) result.first_error = "unreadable";
    return;
  }
  std::vector<const Json*> nodes;
  CollectRecipes(document, 0, nodes);
  RecipeMapper mapper(result.replaced);
  for (const Json* node : nodes) {
    const std::size_t number = result.recipes.size() + result.skipped.size() + 1;
    std::optional<Recipe> recipe = mapper.Map(*node);
    if (!recipe) {
      result.skipped.push_back({number, std::string(kNoNameReason)});
    } else if (!RecipeFitsSlots(*recipe)) {
      result.skipped.push_back({number, TooLargeReason(*recipe)});
    } else {
      result.control_bytes += BlankControlBytes(*recipe);
      result.recipes.push_back({std::move(*recipe), number});
    }
  }
}

}  // namespace

WebReadResult ReadJsonLdRecipes(std::string_view json) {
  WebReadResult result;
  ReadBlock(json, result);
  return result;
}

WebReadResult ReadWebPageRecipes(std::string_view html) {
  WebReadResult result;
  for (const std::string& block : JsonLdBlocks(html)) ReadBlock(block, result);
  return result;
}

WebFileKind WebFileKindOf(std::string_view file_name) {
  const std::string extension = FoldUpper(std::filesystem::path(file_name).extension().string());
  if (extension == ".JSON") return WebFileKind::kJsonLd;
  if (extension == ".HTML" || extension == ".HTM") return WebFileKind::kWebPage;
  return WebFileKind::kNone;
}

}  // namespace kobu
