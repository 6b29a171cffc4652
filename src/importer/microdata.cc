#include "importer/microdata.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

namespace kobu {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);

struct PropertyValue {
  std::string name;
  std::string text;            // when it is no item
  std::size_t item = kNoItem;  // else the item
};

struct Item {
  std::vector<std::string> types;
  std::vector<PropertyValue> properties;
};

// The words of an attribute value, split at white space.
std::vector<std::string> WordsOf(std::string_view value) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t start = value.find_first_not_of(" \t\r\n\f", at);
    if (start == std::string_view::npos) break;
    std::size_t end = value.find_first_of(" \t\r\n\f", start);
    if (end == std::string_view::npos) end = value.size();
    words.emplace_back(value.substr(start, end - start));
    at = end;
  }
  return words;
}

// "http://schema.org/name" and "schema:name" give "name".
std::string ShortName(std::string_view name) {
  const std::size_t separator = name.find_last_of(":/#");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  return std::string(name);
}

// The class names of the common recipe plugins and microformats that stand
// for a recipe and its properties.
struct ClassProperty {
  std::string_view class_name;
  std::string_view property;
};
constexpr std::string_view kRecipeClasses[] = {"h-recipe", "wprm-recipe", "tasty-recipes"};
constexpr ClassProperty kPropertyClasses[] = {
    {"p-name", "name"},
    {"p-ingredient", "recipeIngredient"},
    {"e-instructions", "recipeInstructions"},
    {"p-yield", "recipeYield"},
    {"p-category", "recipeCategory"},
    {"wprm-recipe-name", "name"},
    {"wprm-recipe-ingredient", "recipeIngredient"},
    {"wprm-recipe-instruction-text", "recipeInstructions"},
    {"wprm-recipe-servings", "recipeYield"},
    {"wprm-recipe-course", "recipeCategory"},
    {"wprm-recipe-cuisine", "recipeCuisine"},
    {"tasty-recipes-title", "name"},
    {"tasty-recipes-yield", "recipeYield"},
    {"tasty-recipes-category", "recipeCategory"},
    {"tasty-recipes-cuisine", "recipeCuisine"},
};
// Elements whose list items are each a value of the property.
constexpr ClassProperty kListClasses[] = {
    {"tasty-recipes-ingredients", "recipeIngredient"},
    {"tasty-recipes-instructions", "recipeInstructions"},
};

bool HasClass(const std::vector<std::string>& classes, std::string_view name) {
  for (const std::string& candidate : classes) {
    if (candidate == name) return true;
  }
  return false;
}

// The property of the list classes an element has; empty when none.
std::string_view ListProperty(const xmlNode* node, ItemMarkup markup) {
  if (markup != ItemMarkup::kRecipeClasses) return {};
  const std::vector<std::string> classes = WordsOf(AttributeOf(node, "class"));
  for (const ClassProperty& list : kListClasses) {
    if (HasClass(classes, list.class_name)) return list.property;
  }
  return {};
}

// The property names of an element: itemprop, or RDFa's property.
std::vector<std::string> PropertyNames(const xmlNode* node, ItemMarkup markup) {
  if (markup == ItemMarkup::kRecipeClasses) {
    std::vector<std::string> names;
    const std::vector<std::string> classes = WordsOf(AttributeOf(node, "class"));
    for (const ClassProperty& property : kPropertyClasses) {
      if (HasClass(classes, property.class_name)) names.emplace_back(property.property);
    }
    return names;
  }
  std::vector<std::string> names;
  for (const char* attribute : {"itemprop", "property"}) {
    for (const std::string& word : WordsOf(AttributeOf(node, attribute))) {
      std::string name = ShortName(word);
      // "@type" and the like are JSON-LD's own words, no property.
      if (!name.empty() && !name.starts_with('@')) names.push_back(std::move(name));
    }
    if (!names.empty()) break;
  }
  return names;
}

// Whether an element starts an item, and its types.
bool StartsItem(const xmlNode* node, ItemMarkup markup, std::vector<std::string>& types) {
  if (markup == ItemMarkup::kRecipeClasses) {
    const std::vector<std::string> classes = WordsOf(AttributeOf(node, "class"));
    for (std::string_view name : kRecipeClasses) {
      if (HasClass(classes, name)) {
        types = {"Recipe"};
        return true;
      }
    }
    return false;
  }
  bool scope = false;
  AttributeOf(node, "itemscope", &scope);
  bool typed = false;
  const std::string type_of = AttributeOf(node, "typeof", &typed);
  if (!scope && !typed) return false;
  types = WordsOf(scope ? AttributeOf(node, "itemtype") : type_of);
  return true;
}

// The value an element gives its property when it is no item.
std::string ValueText(xmlNode* node) {
  bool present = false;
  std::string content = AttributeOf(node, "content", &present);
  if (present) return content;
  const std::string_view name = ElementName(node);
  const char* attribute = nullptr;
  if (name == "time") attribute = "datetime";
  if (name == "a" || name == "link") attribute = "href";
  if (name == "img") attribute = "src";
  if (name == "data" || name == "meter") attribute = "value";
  if (attribute) {
    std::string value = AttributeOf(node, attribute, &present);
    if (present) return value;
  }
  return ElementText(node);
}

// Whether an element holds an item below it.
bool HoldsItem(xmlNode* element, ItemMarkup markup) {
  bool found = false;
  std::vector<std::string> types;
  WalkBelow(
      element,
      [&](xmlNode* node) {
        if (found || node->type != XML_ELEMENT_NODE) return false;
        found = StartsItem(node, markup, types);
        return !found;
      },
      [](xmlNode*) {});
  return found;
}

Json ItemJson(const std::vector<Item>& items, std::size_t index) {
  const Item& item = items[index];
  Json node = Json::object();
  if (item.types.size() == 1) {
    node["@type"] = item.types.front();
  } else if (!item.types.empty()) {
    node["@type"] = item.types;
  }
  for (const PropertyValue& property : item.properties) {
    // Items nest at most kMaxItemNesting deep: the recursion is bounded.
    Json value = property.item == kNoItem ? Json(property.text) : ItemJson(items, property.item);
    const auto found = node.find(property.name);
    if (found == node.end()) {
      node[property.name] = std::move(value);
    } else {
      if (!found->is_array()) *found = Json::array({std::move(*found)});
      found->push_back(std::move(value));
    }
  }
  return node;
}

}  // namespace

Json MicrodataItems(const HtmlPage& page, ItemMarkup markup) {
  std::vector<Item> items;
  std::vector<std::size_t> top;
  // The elements open around the walk that matter: items, and text
  // properties (whose text holds that of the properties inside them, so
  // those are not read again).
  struct Open {
    xmlNode* element;
    std::size_t item;                     // the item properties inside belong to
    bool in_text;                         // inside a text property of that item
    std::string_view list_property = {};  // of each list item inside
  };
  std::vector<Open> open;
  if (!page.document()) return Json::array();
  std::size_t item_depth = 0;
  std::vector<std::string> types;
  WalkBelow(
      reinterpret_cast<xmlNode*>(page.document()),
      [&](xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE) return false;
        const std::size_t owner = open.empty() ? kNoItem : open.back().item;
        const bool in_text = !open.empty() && open.back().in_text;
        if (StartsItem(node, markup, types)) {
          if (item_depth >= kMaxItemNesting) return false;
          const std::size_t index = items.size();
          items.push_back({std::move(types), {}});
          const std::vector<std::string> names = PropertyNames(node, markup);
          if (owner == kNoItem || names.empty()) {
            top.push_back(index);
          } else {
            for (const std::string& name : names) {
              items[owner].properties.push_back({name, {}, index});
            }
          }
          open.push_back({node, index, false});
          ++item_depth;
          return true;
        }
        if (owner == kNoItem || in_text) return true;
        std::vector<std::string> names = PropertyNames(node, markup);
        if (names.empty() && ElementName(node) == "li" && !open.back().list_property.empty()) {
          names.emplace_back(open.back().list_property);
        }
        if (names.empty()) {
          const std::string_view list = ListProperty(node, markup);
          if (!list.empty()) open.push_back({node, owner, false, list});
          return true;
        }
        const std::string text = ValueText(node);
        for (const std::string& name : names)
          items[owner].properties.push_back({name, text, kNoItem});
        // Items inside are read; the properties of this item inside are
        // part of its text.
        if (!HoldsItem(node, markup)) return false;
        open.push_back({node, owner, true});
        return true;
      },
      [&](xmlNode* node) {
        if (open.empty() || open.back().element != node) return;
        if (!open.back().in_text && open.back().list_property.empty()) --item_depth;
        open.pop_back();
      });
  Json list = Json::array();
  for (const std::size_t index : top) list.push_back(ItemJson(items, index));
  return list;
}

}  // namespace kobu
