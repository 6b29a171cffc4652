#include "importer/web_recipe.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/continued_recipe.h"
#include "common/integer_limits.h"
#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "importer/html_text.h"
#include "importer/ingredient_line.h"
#include "importer/mealmaster_text.h"
#include "importer/microdata.h"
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
  // The second trim is needed because the cut may fall just after a blank: "corn bread" cut to 5
  // is "corn ", which becomes "corn".
  return std::string(TrimTrailingBlanks(TrimTrailingBlanks(text).substr(0, width)));
}

// `text` cut at blanks into pieces of at most `first_width` characters, then
// `width` (a word longer than that is cut).
std::vector<std::string> WrapAt(std::string_view text, std::size_t first_width, std::size_t width) {
  std::vector<std::string> pieces;
  text = TrimBlanks(text);
  std::size_t limit = first_width;
  while (text.size() > limit) {
    // The search includes the position just past the limit, so a word that ends exactly at the
    // limit stays whole: with limit 8, "red bean soup" gives "red bean" and then "soup".
    std::size_t cut = text.rfind(' ', limit);
    if (cut == std::string_view::npos || cut == 0) cut = limit;
    pieces.emplace_back(TrimTrailingBlanks(text.substr(0, cut)));
    text = TrimLeadingBlanks(text.substr(cut));
    limit = width;
  }
  // Empty text still gives one empty piece, so an ingredient that has an amount but no text keeps
  // its line.
  if (!text.empty() || pieces.empty()) pieces.emplace_back(text);
  return pieces;
}

bool IsTypeName(const Json& type, std::string_view name) {
  if (!type.is_string()) return false;
  const std::string& text = type.get_ref<const std::string&>();
  std::string_view value(text);
  // "Recipe", "schema:Recipe", "http://schema.org/Recipe", "recipe".
  const std::size_t separator = value.find_last_of(":/");
  if (separator != std::string_view::npos) value.remove_prefix(separator + 1);
  return FoldUpper(value) == FoldUpper(name);
}

bool HasType(const Json& node, std::string_view name) {
  if (!node.is_object()) return false;
  const auto type = node.find("@type");
  if (type == node.end()) return false;
  // A node may have several types, such as ["Recipe", "NewsArticle"]; one match is enough.
  if (type->is_array()) {
    return std::any_of(type->begin(), type->end(),
                       [&](const Json& entry) { return IsTypeName(entry, name); });
  }
  return IsTypeName(*type, name);
}

const Json* Member(const Json& node, const char* name) {
  if (!node.is_object()) return nullptr;
  const auto member = node.find(name);
  // A null member counts as absent, so callers can fall back to another name. The pointer refers
  // into the node and is valid only as long as the document is.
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
    const Json* inner = Member(node, container);
    if (!inner) continue;
    if (inner->is_object() && !inner->contains("@type")) {
      // A graph written as an object of its nodes: {"0": {...}, "1": {...}}.
      for (const Json& entry : *inner) CollectRecipes(entry, depth + 1, recipes);
    } else {
      CollectRecipes(*inner, depth + 1, recipes);
    }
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
      // Blank entries are passed over, so ["", "Soup"] gives "Soup".
      if (!TrimBlanks(text).empty()) return text;
    }
    return {};
  }
  for (const char* name : {"@value", "name", "text"}) {
    // The first of these members that is present and not null decides, even when its text turns
    // out empty; the later ones are then not tried.
    if (const Json* inner = Member(value, name)) return RawText(*inner, depth + 1);
  }
  // Booleans, nulls and objects without any of these members give empty text.
  return {};
}

// The first of the members `names` that `node` has.
const Json* FirstMember(const Json& node, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const Json* member = Member(node, name)) return member;
  }
  return nullptr;
}

// An ingredient's raw text: a text, or an item of its amount and name
// ({"amount": "2 cups", "name": "flour"}, as older microdata writes it).
std::string IngredientText(const Json& entry) {
  const Json* amount = Member(entry, "amount");
  const Json* name = Member(entry, "name");
  if (amount && name) return RawText(*amount) + " " + RawText(*name);
  return RawText(entry);
}

// Maps one recipe node; counts what the conversion to code page 437 changed.
class RecipeMapper {
 public:
  // The count belongs to the caller and is only added to, so it runs on over several recipes and
  // blocks.
  explicit RecipeMapper(std::size_t& replaced) : replaced_(replaced) {}

  // Nothing when the recipe has no name.
  std::optional<Recipe> Map(const Json& node) {
    Recipe recipe;
    // Each property by its schema.org name, else by its older names (and
    // those of the data-vocabulary.org Recipe of older pages).
    if (const Json* name = FirstMember(node, {"name", "headline"})) {
      recipe.title = FoldUpper(CleanCut(OneLine(RawText(*name)), kTitleWidth));
    }
    if (TrimBlanks(recipe.title).empty()) return std::nullopt;
    MapCategories(node, recipe);
    if (const Json* yield = FirstMember(node, {"recipeYield", "yield"})) MapYield(*yield, recipe);
    if (const Json* ingredients =
            FirstMember(node, {"recipeIngredient", "ingredients", "ingredient"})) {
      MapIngredients(*ingredients, recipe);
    }
    if (const Json* instructions = FirstMember(node, {"recipeInstructions", "instructions"})) {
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
    // Line breaks become blanks, because titles, names, units and headings are held on a single
    // line.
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
    if (const Json* category = FirstMember(node, {"recipeCategory", "recipeType"})) {
      AddNames(*category, names);
    }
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
    // The upper end of a range ("4-6", "3 to 4") goes before the unit:
    // "Yield: 4 -6 portions".
    std::string upper;
    std::string_view after = TrimLeadingBlanks(rest);
    for (std::string_view dash : {"-", "\xE2\x80\x93", "to ", "TO ", "To "}) {
      if (!after.starts_with(dash)) continue;
      std::string_view end = TrimLeadingBlanks(after.substr(dash.size()));
      while (!end.empty() && IsDigit(end.front())) {
        upper += end.front();
        end.remove_prefix(1);
      }
      if (!upper.empty()) rest = end;
      break;
    }
    std::string unit(number_first ? TrimBlanks(rest) : std::string_view());
    if (unit.empty()) unit = std::string(kDefaultYieldUnit);
    if (!upper.empty()) unit = "-" + upper + " " + unit;
    recipe.yield_unit = CleanCut(unit, kYieldUnitWidth);
  }

  void MapIngredients(const Json& value, Recipe& recipe) {
    for (const Json* entry : EntriesOf(value)) {
      // Parsed before the conversion, which would turn "⅓" into "?".
      const std::string line = HtmlFragmentText(IngredientText(*entry));
      std::string flat = line;
      std::replace(flat.begin(), flat.end(), '\n', ' ');
      IngredientParts parts = ParseIngredientLine(flat);
      Cp437Text text = ConvertToCp437(parts.text, TextEncoding::kUtf8);
      replaced_ += text.replaced;
      if (parts.quantity == 0.0 && parts.unit == kBlankUnit) {
        // A line of its own never reads as the continuation of the one before.
        const std::size_t start = text.text.find_first_not_of("- ");
        text.text.erase(0, start == std::string::npos ? text.text.size() : start);
        if (text.text.empty()) continue;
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
    // Blank text returns before the heading flag is cleared, so an empty line between a heading
    // and its first step does not bring in an empty direction line.
    if (TrimBlanks(text).empty()) return;
    if (!recipe.directions.empty() && !after_heading_) recipe.directions.emplace_back();
    after_heading_ = false;
    for (std::string& piece : WrapDirection(text)) recipe.directions.push_back(std::move(piece));
  }

  void AddText(std::string_view raw, Recipe& recipe) {
    // Converted as a whole and split afterwards; each line becomes a paragraph of its own, and
    // AddParagraph drops the blank ones.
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
    // Lists and nested steps both add to the depth, so this one check bounds the recursion through
    // either.
    if (depth > kMaxDepth) return;
    if (value.is_string()) {
      AddText(value.get_ref<const std::string&>(), recipe);
    } else if (value.is_array()) {
      for (const Json& entry : value) AddInstructions(entry, depth + 1, recipe);
    } else if (value.is_object()) {
      const Json* steps = Member(value, "itemListElement");
      // Tested before the plain step list, because a section also has its steps in
      // "itemListElement" and its name would otherwise be lost.
      if (HasType(value, kSectionType)) {
        if (const Json* name = Member(value, "name")) {
          const std::string heading = FoldUpper(OneLine(RawText(*name)));
          if (!TrimBlanks(heading).empty()) {
            AddParagraph(heading, recipe);
            // Set after the call, since AddParagraph clears the flag for every paragraph it adds,
            // the heading included.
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
  // May still be set when the next recipe of the block begins. That does no harm: a first
  // paragraph gets no empty line anyway, and adding it clears the flag.
  bool after_heading_ = false;
};

constexpr std::string_view kWhiteSpace = " \t\r\n\f";

std::string_view TrimWhiteSpace(std::string_view text, bool front) {
  if (front) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    return text.substr(first == std::string_view::npos ? text.size() : first);
  }
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// A JSON-LD block as browsers read it: the comment or CDATA markers some
// pages wrap around it are dropped, and line ends, tabs and other control
// characters written raw inside its strings are taken as if escaped.
// Comments ("//", "/* */") are skipped by the parser.
class LenientJson {
 public:
  explicit LenientJson(std::string_view block) {
    const char* const original = block.data();
    // Only a marker is cut, with the white space before it.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::string_view opening : {"<!--", "<![CDATA["}) {
        const std::string_view rest = TrimWhiteSpace(block, /*front=*/true);
        if (rest.starts_with(opening)) {
          block = rest.substr(opening.size());
          changed = true;
        }
      }
      for (std::string_view closing : {"-->", "]]>"}) {
        const std::string_view rest = TrimWhiteSpace(block, /*front=*/false);
        if (rest.ends_with(closing)) {
          block = rest.substr(0, rest.size() - closing.size());
          changed = true;
        }
      }
    }
    prefix_ = static_cast<std::size_t>(block.data() - original);
    block_ = block;
    text_.reserve(block.size());
    ForEachByte([&](std::size_t, std::string_view written) {
      text_ += written;
      return true;
    });
  }

  bool blank() const { return text_.find_first_not_of(kWhiteSpace) == std::string::npos; }
  const std::string& text() const { return text_; }

  // The place in the block of a byte of text() (both counted from 1), found
  // again by the same pass rather than kept for every escape.
  std::size_t BlockOffset(std::size_t byte) const {
    if (byte == 0) return prefix_;
    std::size_t written_end = 0;
    std::size_t place = block_.size() + (byte > text_.size() ? byte - text_.size() : 0);
    ForEachByte([&](std::size_t i, std::string_view written) {
      written_end += written.size();
      if (written_end < byte) return true;
      place = i + 1;
      return false;
    });
    return place + prefix_;
  }

 private:
  // Calls `take(i, written)` with what byte i of the block becomes, in
  // order, while it returns true: a control character inside a string its
  // escape, any other byte itself.
  template <typename Take>
  void ForEachByte(Take take) const {
    static constexpr char kHex[] = "0123456789abcdef";
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < block_.size(); ++i) {
      const char c = block_[i];
      const unsigned char byte = static_cast<unsigned char>(c);
      if (in_string && byte < 0x20) {
        char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
        const std::string_view written = c == '\n'   ? std::string_view("\\n")
                                         : c == '\t' ? std::string_view("\\t")
                                         : c == '\r' ? std::string_view("\\r")
                                                     : std::string_view(escape, sizeof escape);
        escaped = false;
        if (!take(i, written)) return;
        continue;
      }
      if (escaped) {
        escaped = false;
      } else if (c == '\\' && in_string) {
        escaped = true;
      } else if (c == '"') {
        in_string = !in_string;
      }
      if (!take(i, block_.substr(i, 1))) return;
    }
  }

  std::string_view block_;  // without the markers
  std::size_t prefix_ = 0;  // the bytes cut before it
  std::string text_;
};

void Malformed(WebReadResult& result, std::string detail) {
  if (result.malformed_blocks++ == 0) result.first_error = std::move(detail);
}

// Maps the recipes among `document`'s nodes; those whose titles are in
// `skip_titles` are left out, and with `titles` each mapped title is noted.
void ReadRecipes(const Json& document, WebReadResult& result,
                 const std::unordered_set<std::string>* skip_titles = nullptr,
                 std::unordered_set<std::string>* titles = nullptr) {
  std::vector<const Json*> nodes;
  CollectRecipes(document, 0, nodes);
  RecipeMapper mapper(result.replaced);
  for (const Json* node : nodes) {
    std::optional<Recipe> recipe = mapper.Map(*node);
    if (recipe && skip_titles && skip_titles->contains(recipe->title)) {
      continue;
    }
    const std::size_t number = result.recipes.size() + result.skipped.size() + 1;
    if (!recipe) {
      result.skipped.push_back({number, std::string(kNoNameReason)});
    } else {
      result.control_bytes += BlankControlBytes(*recipe);
      if (titles) titles->insert(recipe->title);
      // A recipe longer than a record goes on in the records after it.
      std::vector<Recipe> records = SplitIntoRecords(std::move(*recipe));
      WebRecipe web{std::move(records.front()), number, {}};
      web.continuations.assign(std::make_move_iterator(records.begin() + 1),
                               std::make_move_iterator(records.end()));
      result.recipes.push_back(std::move(web));
    }
  }
}

// Reads one JSON-LD block; a blank one is no error when `blank_allowed`.
void ReadBlock(std::string_view json, WebReadResult& result, bool blank_allowed,
               std::unordered_set<std::string>* titles = nullptr) {
  const LenientJson lenient(json);
  if (lenient.blank() && blank_allowed) return;
  Json document;
  try {
    document = Json::parse(lenient.text(), nullptr, /*allow_exceptions=*/true,
                           /*ignore_comments=*/true);
  } catch (const Json::parse_error& error) {
    // Where the parser stopped, not its message: that quotes the input.
    Malformed(result, "at byte " + std::to_string(lenient.BlockOffset(error.byte)));
    return;
  } catch (const Json::exception&) {
    Malformed(result, "unreadable");
    return;
  }
  ReadRecipes(document, result, nullptr, titles);
}

}  // namespace

WebReadResult ReadJsonLdRecipes(std::string_view json) {
  WebReadResult result;
  ReadBlock(json, result, /*blank_allowed=*/false);
  return result;
}

WebReadResult ReadWebPageRecipes(std::string_view html) {
  WebReadResult result;
  // What the page's tree gives is taken out of it, and the tree freed,
  // before the JSON is parsed: the two are never held at once.
  std::vector<std::string> blocks;
  Json microdata;
  Json plugin_classes;
  {
    const HtmlPage page(html);
    result.exceeded_limit = page.exceeded_limit();
    blocks = JsonLdBlocks(page);
    microdata = MicrodataItems(page);
    std::vector<const Json*> recipes;
    CollectRecipes(microdata, 0, recipes);
    if (recipes.empty()) plugin_classes = MicrodataItems(page, ItemMarkup::kRecipeClasses);
  }
  // A recipe the page gives both in JSON-LD and in microdata is read once,
  // from the JSON-LD.
  std::unordered_set<std::string> titles;
  for (std::string& block : blocks) {
    ReadBlock(block, result, /*blank_allowed=*/true, &titles);
    std::string().swap(block);
  }
  ReadRecipes(microdata, result, &titles);
  // The markup of the common recipe plugins, when nothing else is there.
  if (result.recipes.empty() && result.skipped.empty() && plugin_classes.is_array()) {
    ReadRecipes(plugin_classes, result);
  }
  return result;
}

WebFileKind WebFileKindOf(std::string_view file_name) {
  // Only the last extension counts, in any case: "SOUP.Htm" is a web page, "soup.json.gz" is
  // neither kind. A name that is just ".json" has no extension for std::filesystem and gives
  // kNone.
  const std::string extension = FoldUpper(std::filesystem::path(file_name).extension().string());
  if (extension == ".JSON") return WebFileKind::kJsonLd;
  if (extension == ".HTML" || extension == ".HTM") return WebFileKind::kWebPage;
  return WebFileKind::kNone;
}

WebFileKind WebFileKindOf(std::string_view file_name, std::string_view content) {
  const WebFileKind by_name = WebFileKindOf(file_name);
  if (by_name != WebFileKind::kNone) return by_name;
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  content = TrimWhiteSpace(content.substr(0, 256), /*front=*/true);
  if (content.starts_with('{') || content.starts_with('[')) return WebFileKind::kJsonLd;
  const std::string start = FoldUpper(content.substr(0, 16));
  for (std::string_view opening :
       {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<META", "<BODY", "<SCRIPT", "<!--"}) {
    if (std::string_view(start).starts_with(opening)) return WebFileKind::kWebPage;
  }
  return WebFileKind::kNone;
}

}  // namespace kobu
