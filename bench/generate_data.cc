// Writes the data of the benchmarks (bench/run.sh) into one directory:
//
//   db/            a Meal-Master database of N generated recipes (written with
//                  DatabaseWriter), indexed later by KOBUEMNT
//   work/          work.ttl and work.cat: the title and category work lines of
//                  that database, unsorted, as KOBUEMNT makes them
//   text/          the same recipes as Meal-Master text, 1,000 to a file (the
//                  size of the collections that circulate)
//   mnt/           KOBU_E.CFG for KOBUEMNT over db/
//   requests/      KOBU_E.CFG, KOBU_E.LNG and netmail.orig/: the request
//                  messages (GET:, ALL: and CAT: in the ratio 4:3:3, with
//                  words that match few recipes), restored into NETMAIL/
//                  before every run
//   scan/          KOBU_E.CFG, KOBU_E.LNG and NETMAIL/: messages to the sysop
//                  and others, none to the robot
//
//   bench_generate_data <source dir> <out dir> <recipes> <requests> <scan messages> [--no-text]
//
// With --no-text the Meal-Master text is left out (the growth sets of the
// full run need only the database, the work lines and the requests).
//
// Everything comes from one fixed seed, so two runs write the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/index_files.h"
#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "common/stored_message.h"
#include "common/text.h"
#include "host/files.h"
#include "mealmaster_text_writer.h"

namespace kobu::bench {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string_view>;

// The whole run draws from one engine seeded with this value, so adding, removing or reordering a
// single draw changes everything generated after it, and new figures can then no longer be
// compared with old ones.
constexpr std::uint64_t kSeed = 0x4b4f4255;  // "KOBU"
constexpr std::size_t kRecipesPerTextFile = 1000;
// Net 250 and node 101 are also spelled out as text in Kludges, Trailer and Config. All of these
// places have to change together, or the messages will no longer be addressed to the system that
// the configuration describes.
constexpr int kOwnNet = 250;
constexpr int kOwnNode = 101;
constexpr std::size_t kTitleMatchLimit = 3;  // ALL: words match at most this many titles
constexpr std::size_t kTagMatchLimit = 5;    // CAT: words match at most this many recipes
// Works together with kTagShare: of 125 recipes, 4% or about 5 get a tag, so a tag is used about 5
// times on average. That is the value of kTagMatchLimit, so in a large set many tags stay rare
// enough for CAT: requests. Raising either number leaves fewer rare tags.
constexpr std::size_t kRecipesPerTag = 125;
constexpr double kTagShare = 0.04;  // recipes filed under a collection tag
constexpr std::size_t kDirectionWidth = 72;

// --- Vocabulary --------------------------------------------------------------
// No word holds a command word of the robot (HELP, DBLIST, USE:, GET:, ALL:,
// CAT:, TITLES, CATEGORIES), so a request message holds exactly one request.

const Words kCooks = {"Aunt", "Uncle", "Grandma", "Cousin", "Miss", "Mrs.", "Chef", "Nana"};
// Pick takes a random number modulo the size of a list, so adding or removing one word in any list
// changes the picks made from it throughout the data set. The views point at string literals,
// which live as long as the program.
const Words kCookNames = {
    "Edna",  "Millie", "Ruth",   "Bob",    "Mary",   "Jim",    "Rose",   "Betty", "Helen",  "Frank",
    "Alice", "Joan",   "Louise", "Ellen",  "Hazel",  "Walter", "Irene",  "Doris", "Peggy",  "Carl",
    "Vera",  "Olive",  "Ethel",  "Gladys", "Harold", "Nell",   "Martha", "Ada",   "Lottie", "Mabel",
    "Sadie", "Ida",    "Flo",    "Rita",   "Lena",   "Opal",   "Bea",    "Hank",  "Gus",    "Milt"};
const Words kStyles = {
    "Spicy",     "Creamy",    "Easy",        "Quick",     "Baked",   "Grilled",  "Roasted",
    "Fried",     "Stuffed",   "Smoked",      "Glazed",    "Braised", "Poached",  "Sweet and Sour",
    "Honey",     "Garlic",    "Lemon",       "Hot",       "Chilled", "Crispy",   "Country",
    "Rustic",    "Southern",  "Cajun",       "Mexican",   "Italian", "Thai",     "Greek",
    "French",    "Hungarian", "Texas",       "Hawaiian",  "Tuscan",  "Creole",   "Mediterranean",
    "Szechuan",  "Moroccan",  "Low-Fat",     "Holiday",   "Summer",  "Winter",   "Harvest",
    "Deluxe",    "Classic",   "Homestyle",   "Farmhouse", "Herbed",  "Peppered", "Curried",
    "Marinated", "Barbecued", "Slow-Cooker", "Skillet",   "One-Pot", "Golden",   "Savory",
    "Zesty",     "Tangy",     "Velvet",      "Chunky"};
// A title has at least one main and one dish; the cook, the style, a second main and the "with"
// part are optional. The shortest entries here and in kDishes therefore decide whether MakeTitle
// can find a title that fits.
const Words kMains = {
    "Chicken",   "Beef",       "Pork",         "Lamb",         "Turkey",    "Shrimp",
    "Salmon",    "Tuna",       "Cod",          "Crab",         "Lobster",   "Scallop",
    "Clam",      "Mussel",     "Duck",         "Veal",         "Ham",       "Sausage",
    "Bacon",     "Venison",    "Apple",        "Pear",         "Peach",     "Cherry",
    "Blueberry", "Strawberry", "Raspberry",    "Banana",       "Lemon",     "Orange",
    "Lime",      "Pumpkin",    "Sweet Potato", "Potato",       "Carrot",    "Zucchini",
    "Eggplant",  "Spinach",    "Broccoli",     "Cauliflower",  "Cabbage",   "Mushroom",
    "Onion",     "Tomato",     "Corn",         "Bean",         "Lentil",    "Chickpea",
    "Rice",      "Barley",     "Oatmeal",      "Cornmeal",     "Chocolate", "Vanilla",
    "Caramel",   "Coconut",    "Almond",       "Pecan",        "Walnut",    "Peanut Butter",
    "Cheese",    "Cheddar",    "Ricotta",      "Cream Cheese", "Yogurt",    "Tofu",
    "Noodle",    "Macaroni",   "Asparagus",    "Leek",         "Artichoke", "Avocado",
    "Pineapple", "Mango",      "Cranberry",    "Rhubarb",      "Ginger",    "Maple",
    "Molasses",  "Date",       "Fig",          "Apricot",      "Plum",      "Raisin",
    "Oat",       "Bran",       "Hazelnut",     "Pistachio",    "Beet",      "Parsnip"};
const Words kDishes = {
    "Soup",      "Stew",       "Chowder",    "Casserole",  "Pie",      "Tart",       "Cake",
    "Cookies",   "Bread",      "Muffins",    "Salad",      "Sauce",    "Dip",        "Curry",
    "Chili",     "Stir-Fry",   "Roast",      "Loaf",       "Pudding",  "Cobbler",    "Crisp",
    "Bars",      "Brownies",   "Fudge",      "Pancakes",   "Waffles",  "Omelet",     "Quiche",
    "Frittata",  "Lasagna",    "Risotto",    "Pilaf",      "Gumbo",    "Jambalaya",  "Kabobs",
    "Burgers",   "Meatballs",  "Tacos",      "Enchiladas", "Burritos", "Fritters",   "Dumplings",
    "Pasta",     "Salsa",      "Relish",     "Chutney",    "Jam",      "Preserves",  "Punch",
    "Smoothie",  "Scones",     "Biscuits",   "Rolls",      "Strudel",  "Turnovers",  "Cheesecake",
    "Torte",     "Souffle",    "Custard",    "Mousse",     "Sorbet",   "Ice Cream",  "Glaze",
    "Marinade",  "Dressing",   "Spread",     "Pate",       "Terrine",  "Bake",       "Hash",
    "Patties",   "Wraps",      "Sandwiches", "Pizza",      "Calzone",  "Stroganoff", "Goulash",
    "Paprikash", "Cacciatore", "Marsala",    "Parmesan",   "Piccata",  "Teriyaki",   "Satay",
    "Tagine",    "Korma"};
// Placed after " with " in a title, so each entry has to read well there, as in "Beef Stew with
// Wild Rice".
const Words kExtras = {
    "Mushrooms",   "Herbs",       "Garlic Butter", "Lemon Sauce", "Rice",          "Noodles",
    "Dumplings",   "Gravy",       "Wild Rice",     "Pecans",      "Walnuts",       "Raisins",
    "Cream Sauce", "Tomatoes",    "Peppers",       "Onions",      "Bacon",         "Cheese",
    "Spinach",     "Almonds",     "Apples",        "Cranberries", "Caramel Sauce", "Whipped Cream",
    "Brown Sugar", "Honey Glaze", "Mustard Sauce", "Red Wine",    "White Wine",    "Beer",
    "Salsa",       "Peanuts",     "Olives",        "Capers",      "Pesto",         "Basil",
    "Dill",        "Rosemary",    "Thyme",         "Sage",        "Ginger",        "Coconut"};

// Common categories, most frequent first (chosen with falling weights).
const Words kCategories = {
    "Main dish",  "Desserts",    "Soups",     "Chicken",    "Beef",        "Vegetables",
    "Breads",     "Salads",      "Cakes",     "Appetizers", "Pork",        "Cookies",
    "Seafood",    "Pies",        "Sauces",    "Pasta",      "Casseroles",  "Poultry",
    "Side dish",  "Breakfast",   "Fish",      "Beverages",  "Italian",     "Mexican",
    "Chinese",    "Vegetarian",  "Low-fat",   "Holiday",    "Potatoes",    "Rice",
    "Cheese",     "Eggs",        "Lamb",      "Muffins",    "Candies",     "Chocolate",
    "Fruits",     "Dips",        "Snacks",    "Sandwiches", "Beans",       "Grains",
    "Yeast",      "Quick bread", "Cajun",     "Indian",     "French",      "Greek",
    "Thai",       "Japanese",    "German",    "Christmas",  "Easter",      "Diabetic",
    "Vegan",      "Microwave",   "Crockpot",  "Grilling",   "Barbecue",    "Jams",
    "Pickles",    "Preserves",   "Kids",      "Canning",    "Spices",      "Marinades",
    "Dressings",  "Puddings",    "Frostings", "Ethnic",     "Southern",    "Tex-mex",
    "Spanish",    "Russian",     "Polish",    "Jewish",     "Irish",       "Scottish",
    "Swedish",    "Hawaiian",    "Caribbean", "Moroccan",   "Middle east", "Korean",
    "Vietnamese", "Brazilian",   "Low-cal",   "Wild game",  "Shellfish",   "Turkey",
    "Duck",       "Veal",        "Ham",       "Sausage",    "Tofu",        "Nuts",
    "Mushrooms",  "Liqueurs",    "Cocktails", "Punch",      "Wine",        "Beer",
    "Camping",    "Party",       "Picnic",    "Brunch",     "Lunch",       "Dinner"};

// Used twice: as ingredient text, and in lower case inside the sentences of MakeDirections.
// MakeIngredient checks the width only for what it adds to a name, so each name here has to fit
// kIngredientTextWidth by itself.
const Words kIngredientNames = {"All-purpose flour",
                                "Butter",
                                "Sugar",
                                "Eggs",
                                "Milk",
                                "Salt",
                                "Black pepper",
                                "Garlic cloves",
                                "Onion",
                                "Olive oil",
                                "Vegetable oil",
                                "Brown sugar",
                                "Baking powder",
                                "Baking soda",
                                "Vanilla extract",
                                "Ground cinnamon",
                                "Ground nutmeg",
                                "Chicken broth",
                                "Beef broth",
                                "Water",
                                "Heavy cream",
                                "Sour cream",
                                "Cream cheese",
                                "Cheddar cheese",
                                "Parmesan cheese",
                                "Mozzarella",
                                "Tomatoes",
                                "Tomato paste",
                                "Tomato sauce",
                                "Green pepper",
                                "Red pepper",
                                "Celery ribs",
                                "Carrots",
                                "Potatoes",
                                "Mushrooms",
                                "Fresh parsley",
                                "Dried thyme",
                                "Dried oregano",
                                "Dried basil",
                                "Bay leaf",
                                "Paprika",
                                "Chili powder",
                                "Ground cumin",
                                "Cayenne pepper",
                                "Lemon juice",
                                "Lime juice",
                                "Orange juice",
                                "Soy sauce",
                                "Worcestershire",
                                "Dijon mustard",
                                "Honey",
                                "Maple syrup",
                                "Molasses",
                                "Cornstarch",
                                "Rolled oats",
                                "Raisins",
                                "Walnuts",
                                "Pecans",
                                "Almonds",
                                "Shredded coconut",
                                "Chocolate chips",
                                "Cocoa powder",
                                "Powdered sugar",
                                "Buttermilk",
                                "Yogurt",
                                "Chicken breasts",
                                "Ground beef",
                                "Pork chops",
                                "Bacon slices",
                                "Ham",
                                "Shrimp",
                                "Salmon fillets",
                                "White wine",
                                "Red wine",
                                "Vinegar",
                                "Cider vinegar",
                                "Rice",
                                "Egg noodles",
                                "Spaghetti",
                                "Elbow macaroni",
                                "Bread crumbs",
                                "Cracker crumbs",
                                "Green onions",
                                "Shallots",
                                "Fresh ginger",
                                "Jalapeno",
                                "Zucchini",
                                "Spinach",
                                "Cabbage",
                                "Corn kernels",
                                "Frozen peas",
                                "Kidney beans",
                                "Black beans",
                                "Chickpeas",
                                "Lentils",
                                "Apples",
                                "Bananas",
                                "Strawberries",
                                "Blueberries",
                                "Cranberries",
                                "Peaches",
                                "Pineapple",
                                "Lemon zest",
                                "Orange zest",
                                "Gelatin",
                                "Yeast",
                                "Shortening",
                                "Margarine",
                                "Evaporated milk",
                                "Condensed milk",
                                "Whipping cream",
                                "Ricotta cheese",
                                "Swiss cheese",
                                "Feta cheese",
                                "Fresh dill",
                                "Fresh basil",
                                "Fresh cilantro",
                                "Rosemary",
                                "Sage",
                                "Allspice",
                                "Ground cloves",
                                "Nutmeg",
                                "Curry powder",
                                "Turmeric",
                                "Sesame oil",
                                "Sesame seeds",
                                "Peanut butter",
                                "Hot sauce"};
// Each entry brings its own comma and space, because MakeIngredient appends it to the name as it
// stands: "Butter" becomes "Butter, softened".
const Words kPreparations = {", chopped", ", minced", ", sliced", ", diced",   ", softened",
                             ", melted",  ", beaten", ", grated", ", drained", ", cubed"};
// Units are two characters wide, padded with a space where needed, and two blanks mean no unit.
// Repeated entries act as weights: "c " fills 3 of the 24 places and so comes up once in eight
// picks.
const Words kUnits = {"c ", "c ", "c ", "ts", "ts", "tb", "tb", "lb", "oz", "md", "lg", "sm",
                      "  ", "  ", "pk", "cn", "ds", "pn", "cl", "qt", "pt", "ml", "g ", "ea"};
struct Amount {
  std::string_view text;
  double value;
};
// Repeats act as weights here too: 1, 2 and 1/2 stand twice among the 19 entries, so each has a
// chance of 2 in 19. The value is what MakeIngredient stores, narrowed to float.
const Amount kAmounts[] = {{"1", 1},       {"1", 1},         {"2", 2},         {"2", 2},
                           {"3", 3},       {"4", 4},         {"6", 6},         {"8", 8},
                           {"12", 12},     {"1/2", 0.5},     {"1/2", 0.5},     {"1/4", 0.25},
                           {"3/4", 0.75},  {"1/3", 1.0 / 3}, {"2/3", 2.0 / 3}, {"1/8", 0.125},
                           {"1 1/2", 1.5}, {"2 1/2", 2.5},   {"1 1/4", 1.25}};
const Words kHeadings = {"FILLING",  "CRUST",    "TOPPING",  "SAUCE",  "DOUGH",   "GLAZE",
                         "MARINADE", "DRESSING", "FROSTING", "PASTRY", "GARNISH", "BATTER"};
// First part of a direction sentence, followed by " the ", an ingredient and a modifier: "Stir in
// the butter until smooth."
const Words kVerbs = {"Heat",    "Stir in",  "Add",     "Combine", "Whisk", "Simmer", "Bake",
                      "Fold in", "Season",   "Pour",    "Spread",  "Cover", "Drain",  "Chill",
                      "Slice",   "Chop",     "Mix",     "Beat",    "Brown", "Roast",  "Grill",
                      "Toss",    "Sprinkle", "Garnish", "Knead",   "Melt",  "Reduce", "Boil",
                      "Cool",    "Transfer", "Arrange", "Layer",   "Blend", "Cream",  "Marinate",
                      "Cut",     "Peel",     "Dice",    "Mince",   "Grate"};
// No entry holds a period, and neither do the verbs or ingredient names. MakeDirections relies on
// this when it cuts the last line at its last period, since a period inside a phrase would pass
// for the end of a sentence.
const Words kModifiers = {"over medium heat",
                          "until golden brown",
                          "for 10 minutes",
                          "for about 20 minutes",
                          "until tender",
                          "in a large bowl",
                          "in a heavy saucepan",
                          "until smooth",
                          "until well blended",
                          "with a wooden spoon",
                          "at 350 F for 30 minutes",
                          "until bubbly",
                          "in a greased baking dish",
                          "and set aside",
                          "until thickened",
                          "over low heat",
                          "in small batches",
                          "just until combined",
                          "and bring to a boil",
                          "until the liquid is absorbed",
                          "on a floured board",
                          "and let stand 5 minutes",
                          "to taste",
                          "until crisp",
                          "and cover tightly",
                          "in the refrigerator overnight",
                          "with the remaining butter",
                          "until fragrant",
                          "into bite-size pieces",
                          "on a wire rack"};
// Five of the ten entries are "Servings", so about half of the recipes get that unit.
const Words kYieldUnits = {"Servings", "Servings", "Servings", "Servings", "Servings",
                           "Cups",     "Dozen",    "Loaf",     "Pints",    "Pieces"};
// Weighted by repetition: 6 stands three times among 13 entries, 4 and 8 twice.
const int kYields[] = {1, 2, 4, 4, 6, 6, 6, 8, 8, 10, 12, 16, 24};

// Requests take entry i % 20 of this list and i % 18 of kRequesterLast, so a full name comes back
// after 180 messages, the least common multiple. With 1,000 requests each name sends 5 or 6.
// Changing the length of either list changes that period: 20 and 20 would give only 20 names.
const Words kRequesterFirst = {"Jane",  "John",  "Mary",   "Bill",  "Susan", "Tom",   "Linda",
                               "Mike",  "Karen", "Dave",   "Nancy", "Paul",  "Carol", "Gary",
                               "Donna", "Ray",   "Sharon", "Ken",   "Judy",  "Ron"};
const Words kRequesterLast = {"Cook",   "Baker",  "Miller", "Smith",  "Jones", "Brown",
                              "Wilson", "Taylor", "Clark",  "Hall",   "Young", "King",
                              "Wright", "Green",  "Adams",  "Nelson", "Hill",  "Moore"};
const Words kBbsNames = {"Kitchen Corner BBS", "Midnight Cafe",   "Harbor Lights",
                         "The Pantry",         "Blue Ridge Node", "Copper Kettle",
                         "Night Owl BBS",      "Prairie Wind",    "Lakeside Point"};
// Keep the name KOBUSERVE, to which the requests are addressed, out of this list: the scan set
// must hold no message for the robot.
const Words kScanRecipients = {"SYSOP",      "Sam Sysop", "AREAFIX",     "Jane Cook",
                               "Bill Baker", "All",       "Mary Miller", "Tom Taylor"};
// The longest word has 8 letters, which bounds the length of the lines that the scan messages are
// built from.
const Words kChatWords = {
    "the",     "meeting", "echo",   "mail",  "link",   "node",  "poll",   "tonight", "and",
    "we",      "will",    "send",   "new",   "files",  "your",  "system", "thanks",  "for",
    "a",       "that",    "it",     "is",    "of",     "to",    "in",     "on",      "with",
    "list",    "weekly",  "update", "route", "please", "check", "modem",  "hours",   "nodelist",
    "segment", "zone",    "net",    "hub",   "points", "busy",  "late",   "weekend", "soon"};

// Letters A to Z to lower case, for texts written in running prose.
std::string FoldLower(std::string_view text) {
  // Works on a copy, and changes only the bytes of A to Z whatever the locale; digits, punctuation
  // and bytes above 127 stay as they are.
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Writes a file of the data directory. The data is ours alone, so names are
// used as given, without the case-insensitive lookup of the programs (which
// would list the directory for every message file).
void WriteBytes(const fs::path& path, std::string_view data) {
  // Binary mode keeps the line ends exactly as the callers wrote them, and truncation replaces an
  // older file of the same name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers all three
  // steps. Without the flush, the last buffered bytes would go out only in the destructor, where
  // an error is lost.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// --- Random choices ------------------------------------------------------------

class Random {
 public:
  Random() : engine_(kSeed) {}
  // A number from 0 to n - 1. The caller must see to it that n is not 0, because the remainder
  // would be undefined. The result depends on the engine alone, whose sequence the standard fixes;
  // the distributions of the standard library may give other numbers with another library.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  // Draws a number from 0 to 999999 and compares it with p scaled alike: for 0.15 the draws below
  // 150000 succeed. It uses exactly one draw whatever p is.
  bool Chance(double p) { return static_cast<double>(engine_() % 1000000) < p * 1000000; }
  // All places in the list are equally likely, so a word that stands there twice is picked twice
  // as often.
  std::string_view Pick(const Words& words) { return words[Below(words.size())]; }
  // Index 0 most often: a weight of 1 / (rank + 2) per rank.
  std::size_t FallingRank(std::size_t n) {
    // The table is kept for one n and rebuilt when another n is asked for. Calls that alternate
    // between two sizes would give correct results but rebuild it each time.
    if (weights_.size() != n) {
      weights_.clear();
      double total = 0;
      // Stores running totals, not single weights, so that the table ascends and can be searched
      // by halves. For n = 3 the weights 1/2, 1/3 and 1/4 give 0.5, 0.833 and 1.083.
      for (std::size_t i = 0; i < n; ++i) weights_.push_back(total += 1.0 / (i + 2));
    }
    // Scales a draw to the range from 0 up to, but not including, the last total, so the search
    // below always finds an entry and the index stays under n. With the totals 0.5, 0.833 and
    // 1.083, a draw of 500000 gives 0.54 and so index 1. n must be at least 1, as the last total
    // is read here.
    const double at = (engine_() % 1000000) / 1000000.0 * weights_.back();
    return std::lower_bound(weights_.begin(), weights_.end(), at) - weights_.begin();
  }
  std::uint64_t Next() { return engine_(); }

 private:
  // The state of the sequence. Functions take Random by reference for this reason: a copy would
  // repeat the same numbers instead of moving the shared sequence on.
  std::mt19937_64 engine_;
  std::vector<double> weights_;
};

// Tag 7 becomes "Coll 00007". The number is reduced to five digits, so the text is always ten
// characters long and no tag is part of another one. Generate recognizes tags by the prefix "Coll
// ", so the two have to change together.
std::string TagCategory(std::size_t tag) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Coll %05zu", tag % 100000);
  return buffer;
}

// Builds titles such as "Aunt Edna's Spicy Pork Stew with Rice", deciding on each optional part
// with its own chance. Titles are not checked against earlier ones, so the same title can occur
// more than once.
std::string MakeTitle(Random& random) {
  for (;;) {
    // Each attempt starts from an empty title, with new draws for every part.
    std::string title;
    if (random.Chance(0.15)) {
      title += random.Pick(kCooks);
      title += ' ';
      title += random.Pick(kCookNames);
      title += "'s ";
    }
    if (random.Chance(0.6)) {
      title += random.Pick(kStyles);
      title += ' ';
    }
    title += random.Pick(kMains);
    title += ' ';
    if (random.Chance(0.2)) {
      title += random.Pick(kMains);
      title += ' ';
    }
    title += random.Pick(kDishes);
    if (random.Chance(0.35)) {
      title += " with ";
      title += random.Pick(kExtras);
    }
    // A title that is too long is thrown away whole rather than cut, so no title ends in the
    // middle of a word. The loop ends because short pairs such as "Ham Pie" come up sooner or
    // later.
    if (title.size() <= kTitleWidth) return title;
  }
}

// Returns either a "to taste" line without an amount or a line with amount and unit. The draws
// happen in a fixed order, which is part of what makes a run repeatable.
Ingredient MakeIngredient(Random& random) {
  Ingredient ingredient;
  std::string text(random.Pick(kIngredientNames));
  // Drawn before it is known whether it will be used, so the name and the preparation take two
  // draws in every case.
  const std::string_view preparation = random.Pick(kPreparations);
  // Chance stands on the left so that its draw is made even when the text is too long. With the
  // operands swapped, a long text would skip the draw and shift all that follow.
  if (random.Chance(0.3) && text.size() + preparation.size() <= kIngredientTextWidth) {
    text += preparation;
  }
  // About 6 in 100 ingredients have no amount: the quantity is 0 and the unit blank. These return
  // early and use no draws for amount and unit.
  if (random.Chance(0.06)) {
    ingredient.quantity = 0;
    ingredient.unit = "  ";
    ingredient.text = text + " to taste";
    // If " to taste" makes the text too wide, the text without it is used, which was held to the
    // width above.
    if (ingredient.text.size() > kIngredientTextWidth) ingredient.text = text;
    return ingredient;
  }
  const Amount& amount = kAmounts[random.Below(std::size(kAmounts))];
  ingredient.quantity = static_cast<float>(amount.value);
  ingredient.unit = std::string(random.Pick(kUnits));
  ingredient.text = std::move(text);
  return ingredient;
}

// `count` lines of at most kDirectionWidth characters, from sentences.
std::vector<std::string> MakeDirections(Random& random, std::size_t count) {
  // The words of the sentences are filled into lines as in a paragraph: `line` is carried from one
  // sentence to the next, so a sentence can begin in the middle of a line and run over into the
  // following one.
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < count) {
    std::string sentence(random.Pick(kVerbs));
    sentence += " the ";
    sentence += FoldLower(random.Pick(kIngredientNames));
    sentence += ' ';
    sentence += random.Pick(kModifiers);
    sentence += '.';
    std::size_t start = 0;
    while (start < sentence.size() && lines.size() < count) {
      std::size_t end = sentence.find(' ', start);
      if (end == std::string::npos) end = sentence.size();
      // Only a view into the sentence, which is not changed while its words are being placed.
      const std::string_view word(sentence.data() + start, end - start);
      // The 1 is the space before the word. A line of 68 characters still takes "and" (68 + 1 + 3
      // = 72), but "with" would make 73 and starts a new line. An empty line takes its word
      // without a check, so a word wider than the limit could not loop forever.
      if (!line.empty() && line.size() + 1 + word.size() > kDirectionWidth) {
        lines.push_back(std::move(line));
        // A string that was moved from has no defined content, so it is emptied before the next
        // line is built in it.
        line.clear();
        // With enough lines collected, the pending word and the rest of the sentence are dropped.
        if (lines.size() == count) break;
      }
      if (!line.empty()) line += ' ';
      line += word;
      // Steps over the space. After the last word, start lies beyond the end of the sentence,
      // which ends the inner loop.
      start = end + 1;
    }
  }
  // The last line ends with its last whole sentence.
  const std::size_t stop = lines.back().rfind('.');
  // Cuts the unfinished sentence off the last line but keeps the period: "until smooth. Add the"
  // becomes "until smooth." A last line without a period stays as it is. The count must be at
  // least 1, or there would be no last line to look at; MakeRecipe asks for 2 or more.
  if (stop != std::string::npos) lines.back().resize(stop + 1);
  return lines;
}

// Makes one recipe, with all its parts drawn one after the other from the shared sequence. `tags`
// is the number of collection tags in the set and must be at least 1, because a tag number is
// drawn from it; Generate sees to that.
Recipe MakeRecipe(Random& random, std::size_t tags) {
  Recipe recipe;
  recipe.title = MakeTitle(random);
  // One to three common categories; a collection tag can come on top as a fourth.
  const std::size_t category_count = 1 + random.Below(3);
  while (recipe.categories.size() < category_count) {
    std::string category(kCategories[random.FallingRank(kCategories.size())]);
    // Categories are drawn with falling weights, so the frequent ones often come up twice. A
    // repeat is dropped and the loop draws again until the count is reached; the list is far
    // longer than three, so it does reach it.
    if (std::find(recipe.categories.begin(), recipe.categories.end(), category) ==
        recipe.categories.end()) {
      recipe.categories.push_back(std::move(category));
    }
  }
  // At most one tag per recipe, numbered from 1 to `tags`. The number is drawn only when the
  // chance succeeds.
  if (random.Chance(kTagShare)) recipe.categories.push_back(TagCategory(1 + random.Below(tags)));
  recipe.yield = kYields[random.Below(std::size(kYields))];
  recipe.yield_unit = std::string(random.Pick(kYieldUnits));

  const std::size_t ingredient_count = 5 + random.Below(36);  // 5 .. 40
  // Recipes with fewer than 8 entries get no sections, and for them the chance is not drawn at
  // all.
  const bool sections = ingredient_count >= 8 && random.Chance(0.12);
  // The headings take places of the count instead of adding to it. With 20 entries they stand at 0
  // and 11, leaving 18 ingredients. From 8 entries on, this index lies inside the list (5 for 8),
  // so the second section is never empty.
  const std::size_t second_section = sections ? 1 + ingredient_count / 2 : 0;
  for (std::size_t i = 0; i < ingredient_count; ++i) {
    if (sections && (i == 0 || i == second_section)) {
      Ingredient heading;
      // This special quantity is what marks the entry as a section heading; the heading itself is
      // in the text, with a blank unit.
      heading.quantity = kHeadingQuantity;
      heading.unit = "  ";
      heading.text = std::string(random.Pick(kHeadings));
      recipe.ingredients.push_back(std::move(heading));
    } else {
      recipe.ingredients.push_back(MakeIngredient(random));
    }
  }
  recipe.directions = MakeDirections(random, 2 + random.Below(29));  // 2 .. 30
  return recipe;
}

// --- Messages ------------------------------------------------------------------

std::string Hex8(Random& random) {
  // One draw for each of the eight digits, so a call always moves the sequence on by eight.
  // Nothing checks that a value is new; with over four billion possible values, a repeat in a set
  // of usual size is unlikely.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 8; ++i) text += kDigits[random.Below(16)];
  return text;
}

// Builds the header of a message from a node in our own net to our own node. Only the names, the
// subject and the sending node vary; the date is a constant, since the clock would make each run
// write other bytes.
MessageHeader NetmailHeader(std::string from, std::string to, std::string subject, int orig_node) {
  MessageHeader header;
  header.from_user_name = std::move(from);
  header.to_user_name = std::move(to);
  header.subject = std::move(subject);
  header.date_time = "22 Dec 26  19:40:12";
  header.dest_node = kOwnNode;
  // The header field has 16 bits. The callers pass nodes from 1 to 400, so nothing is cut off.
  header.orig_node = static_cast<std::int16_t>(orig_node);
  header.orig_net = kOwnNet;
  header.dest_net = kOwnNet;
  header.dest_zone = 2;
  header.orig_zone = 2;
  header.attribute = kAttributePrivate;
  return header;
}

std::string Kludges(Random& random, int orig_node) {
  const std::string origin = "2:250/" + std::to_string(orig_node);
  return "\x01INTL 2:250/101 " + origin + "\r\x01MSGID: " + origin + " " + Hex8(random) + "\r";
}

// Closes a body with the tear line, the origin line and a zero byte. The zero is added as a string
// of length 1, because inside a literal it would end the text and be lost. The leading carriage
// return puts the tear line on a line of its own.
std::string Trailer(Random& random, int orig_node) {
  return "\r--- CrashMail II/Linux\r * Origin: " + std::string(random.Pick(kBbsNames)) +
         " (2:250/" + std::to_string(orig_node) + ")\r" + std::string(1, '\0');
}

// Writes header and body as one file. The body is passed with its length, so the zero byte at its
// end is written too.
void WriteMessage(const fs::path& path, const MessageHeader& header, std::string_view body) {
  const MessageHeaderBytes bytes = EncodeMessageHeader(header);
  std::string content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  content += body;
  WriteBytes(path, content);
}

// The configuration shared by mnt/, requests/ and scan/. The log, language and netmail paths are
// relative, so each set uses the files in its own directory, while the database path is absolute
// and leads all three to the same db/.
std::string Config(const fs::path& db_directory) {
  return "2,250,101,0          ; bench system 2:250/101\r\n"
         ".\\KOBU_E.LOG\r\n"
         ".\\KOBU_E.LNG\r\n"
         ".\\NETMAIL\\\r\n"
         "5,10\r\n"
         "Bench BBS\r\n"
         "Sam\r\n"
         "Sysop\r\n"
         "\"\"\r\n"
         "1\r\n" +
         db_directory.string() + "/,BENCH,\"Generated recipes\",Y,Y\r\n";
}

// The number of folded titles that contain the folded `word`.
std::size_t TitleMatches(const std::vector<std::string>& folded_titles, const std::string& word) {
  // Counts only as far as needed: it stops at the fourth match, so up to 3 the result is exact and
  // 4 means "too many". Both sides must be folded the same way, as the search itself compares
  // bytes. An empty word would match every title.
  std::size_t matches = 0;
  for (const std::string& title : folded_titles) {
    if (title.find(word) != std::string::npos && ++matches > kTitleMatchLimit) break;
  }
  return matches;
}

// One Random serves the steps in order: recipes, order of the requests, requests, scan messages. A
// change in one step thus alters the later ones but not the earlier ones. Writing the text uses no
// draws, so with and without --no-text the database and the messages are the same. Errors are
// reported by exceptions, which main catches.
int Generate(const fs::path& source, const fs::path& out, std::size_t recipe_count,
             std::size_t request_count, std::size_t scan_count, bool with_text) {
  Random random;
  PosixFileSystem files;
  // Made absolute because the path goes into the configuration files and must hold from any
  // working directory.
  const fs::path db = fs::absolute(out / "db");
  // These directories are deleted with all they contain, so that nothing of a larger earlier run
  // stays behind, such as extra text files or messages. Keep nothing of your own in them; other
  // entries of the output directory are left alone. text/ is created even when it stays empty.
  for (const char* dir : {"db", "work", "text", "mnt", "requests", "scan"}) {
    fs::remove_all(out / dir);
    fs::create_directories(out / dir);
  }

  // The recipes: the database and the same recipes as text.
  const std::size_t tags = std::max<std::size_t>(1, recipe_count / kRecipesPerTag);
  std::vector<std::string> titles;
  // How many recipes carry each tag. A map keeps the tags sorted, so the list of rare tags made
  // from it has the same order in each run; an unordered container would not promise that.
  std::map<std::string, std::size_t> tag_use;
  {
    // Lives only in this block, so that the writer is finished and gone before the index is read
    // back for the work lines.
    DatabaseWriter writer(files, db);
    std::string text;
    std::size_t file_number = 0;
    for (std::size_t i = 0; i < recipe_count; ++i) {
      const Recipe recipe = MakeRecipe(random, tags);
      writer.Append(recipe);
      if (with_text) AppendMealMasterText(recipe, text);
      titles.push_back(recipe.title);
      for (const std::string& category : recipe.categories) {
        // Common categories do not begin with "Coll ", so only tags are counted.
        if (category.starts_with("Coll ")) ++tag_use[category];
      }
      // The second condition writes the last, incomplete file: 2,500 recipes give files of 1,000,
      // 1,000 and 500. With exactly 2,000 both conditions hold at the last recipe, but the file is
      // still written only once.
      if (with_text && ((i + 1) % kRecipesPerTextFile == 0 || i + 1 == recipe_count)) {
        char name[32];
        // Numbers start at 001. The width is a minimum, so the thousandth file is simply
        // recipes1000.mmf.
        std::snprintf(name, sizeof name, "recipes%03zu.mmf", ++file_number);
        WriteBytes(out / "text" / name, text);
        text.clear();
      }
    }
    // Must come before BuildWorkIndexes, which reads INDEX.MME of this database.
    writer.Finish();
  }
  // Made from the index on disk rather than from the recipes in memory, so the work lines belong
  // to the database that was really written.
  const WorkIndexes work = BuildWorkIndexes(files, db / "INDEX.MME");
  WriteBytes(out / "work" / "work.ttl", work.titles);
  WriteBytes(out / "work" / "work.cat", work.categories);

  const std::string config = Config(db);
  // The language file is taken from the source tree; apart from the command line, it is the only
  // input that is not generated.
  const std::string language = ReadFile(files, source / "examples" / "KOBU_E.LNG");
  WriteBytes(out / "mnt" / "KOBU_E.CFG", config);
  for (const char* dir : {"requests", "scan"}) {
    WriteBytes(out / dir / "KOBU_E.CFG", config);
    WriteBytes(out / dir / "KOBU_E.LNG", language);
  }

  // The requests: 40% GET:, 30% ALL:, 30% CAT:, in shuffled order.
  std::vector<std::string> folded_titles;
  // Folded once in advance, because choosing a word for one ALL: request can go through all titles
  // up to 1,000 times.
  folded_titles.reserve(titles.size());
  for (const std::string& title : titles) folded_titles.push_back(FoldUpper(title));
  std::vector<std::string> rare_tags;
  for (const auto& [tag, uses] : tag_use) {
    // Tags get into the map only when a recipe uses them, so each one listed here matches from 1
    // to 5 recipes.
    if (uses <= kTagMatchLimit) rare_tags.push_back(tag);
  }
  // A small set may have no rare tag at all. The list must not be empty when a CAT: request picks
  // from it, so tag 1 stands in, however many recipes carry it.
  if (rare_tags.empty()) rare_tags.push_back(TagCategory(1));
  std::vector<char> kinds;
  for (std::size_t i = 0; i < request_count; ++i) {
    // Maps the position to a tenth from 0 to 9. For 10 requests this gives 4, 3 and 3; for 25 it
    // gives 10, 8 and 7. With no requests the loop does not run, so there is no division by zero.
    const std::size_t tenth = i * 10 / request_count;
    kinds.push_back(tenth < 4 ? 'G' : tenth < 7 ? 'A' : 'C');
  }
  // A Fisher-Yates shuffle: from the end, each place is exchanged with a random one at or before
  // it, itself included, which makes all orders equally likely. It is written out because the
  // draws std::shuffle makes are not fixed by the standard.
  for (std::size_t i = kinds.size(); i > 1; --i) std::swap(kinds[i - 1], kinds[random.Below(i)]);

  const fs::path requests = out / "requests" / "netmail.orig";
  fs::create_directories(requests);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::string command;
    if (kinds[i] == 'G') {
      // Asks for a complete title just as it is stored. There must be at least one recipe as soon
      // as there are requests, because Below cannot choose from nothing.
      command = "GET: " + titles[random.Below(titles.size())];
    } else if (kinds[i] == 'A') {
      std::string word;
      // The word is a whole title, tried until no more than three titles contain it. It always
      // matches itself, so the search finds something. "Beef Stew" also counts "Spicy Beef Stew
      // with Rice", so short titles are often rejected. After 1,000 attempts the last one is used
      // even if it matches more, so the loop ends for any set.
      for (int attempt = 0; attempt < 1000; ++attempt) {
        word = titles[random.Below(titles.size())];
        if (TitleMatches(folded_titles, FoldUpper(word)) <= kTitleMatchLimit) break;
      }
      command = "ALL: " + word;
    } else {
      // Sent in lower case although the category is stored as "Coll 00012", so the request does
      // not repeat the stored spelling.
      command = "CAT: " + FoldLower(rare_tags[random.Below(rare_tags.size())]);
    }
    // Requesters take turns, so no one exceeds the messages per requester.
    const std::string from = std::string(kRequesterFirst[i % kRequesterFirst.size()]) + " " +
                             std::string(kRequesterLast[i % kRequesterLast.size()]);
    // Nodes 1 to 400 in turn, so the first 400 requests each come from a different node.
    const int node = 1 + static_cast<int>(i % 400);
    const std::string body =
        Kludges(random, node) + command + "\r\rThanks!\r" + Trailer(random, node);
    // Message files are numbered from 1, without gaps or leading zeros.
    WriteMessage(requests / (std::to_string(i + 1) + ".msg"),
                 NetmailHeader(from, "KOBUSERVE", "recipes please", node), body);
  }

  // The scan: messages to the sysop and others, none to the robot.
  const fs::path scan = out / "scan" / "NETMAIL";
  fs::create_directories(scan);
  for (std::size_t i = 0; i < scan_count; ++i) {
    // Here the node is drawn at random, unlike in the requests, so senders do not come in turn.
    const int node = 1 + static_cast<int>(random.Below(400));
    std::string body = Kludges(random, node);
    // From 3 to 40 lines, so the messages differ widely in size.
    const std::size_t lines = 3 + random.Below(38);
    for (std::size_t l = 0; l < lines; ++l) {
      std::string line;
      // Adds words until the line has at least 60 characters. At 59 one more word still follows,
      // so the longest line is 59 + 1 + 8 = 68.
      while (line.size() < 60) {
        if (!line.empty()) line += ' ';
        line += random.Pick(kChatWords);
      }
      body += line + "\r";
    }
    body += Trailer(random, node);
    const std::string from =
        std::string(random.Pick(kRequesterFirst)) + " " + std::string(random.Pick(kRequesterLast));
    WriteMessage(
        scan / (std::to_string(i + 1) + ".msg"),
        NetmailHeader(from, std::string(random.Pick(kScanRecipients)), "link update", node), body);
  }

  std::cout << recipe_count << " recipes, " << kinds.size() << " requests, " << scan_count
            << " scan messages written to " << out.string() << "\n";
  // Reached only when everything was written, as failures leave by exception.
  return 0;
}

}  // namespace
}  // namespace kobu::bench

int main(int argc, char** argv) {
  // False only for exactly six arguments with --no-text as the last. A different sixth argument
  // leaves it true, so the test below sees a wrong count and prints the usage instead of ignoring
  // the word.
  const bool with_text = !(argc == 7 && std::string_view(argv[6]) == "--no-text");
  if (argc != 6 && with_text) {
    std::cerr << "usage: bench_generate_data <source dir> <out dir> <recipes> <requests> "
                 "<scan messages> [--no-text]\n";
    // Code 2 stands for a wrong command line, 1 for an error during the work.
    return 2;
  }
  try {
    // The numbers are converted inside the try block, since std::stoul throws on text that does
    // not start with a number. It stops at the first character that is not a digit, so "10k" is
    // read as 10.
    return kobu::bench::Generate(argv[1], argv[2], std::stoul(argv[3]), std::stoul(argv[4]),
                                 std::stoul(argv[5]), with_text);
  } catch (const std::exception& error) {
    std::cerr << "bench_generate_data: " << error.what() << "\n";
    return 1;
  }
}
