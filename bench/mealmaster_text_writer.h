// Writing recipes held in memory as Meal-Master text export, the form in
// which recipe collections circulate and which KOBUEIMP reads:
//
//   MMMMM----- Recipe via Meal-Master (tm) v8.05
//    (blank)
//         Title: Spicy Chicken Soup
//    Categories: Soups, Chicken
//         Yield: 6 Servings
//    (blank)
//   MMMMM-----------------------FILLING-----------------------   (heading)
//     1 1/2 c  Egg noodles                 (amount in columns 1-7,
//         1    Bay leaf                      unit code in 9-10, text from 12)
//    (blank)
//     Direction lines, indented by two blanks.
//    (blank)
//   MMMMM
//
// Lines end with CR LF. An ingredient whose quantity is kHeadingQuantity is
// written as a section heading; quantity 0 leaves the amount columns blank.
// Amounts are written as a whole part and a fraction (1/8, 1/4, 1/3, 1/2,
// 2/3, 3/4) when the quantity is one of those, else in decimals.
#ifndef KOBU_BENCH_MEALMASTER_TEXT_WRITER_H_
#define KOBU_BENCH_MEALMASTER_TEXT_WRITER_H_

#include <string>

#include "common/recipe.h"

namespace kobu::bench {

// The amount text of a quantity, without padding: "1 1/2", "1/3", "2", "".
std::string AmountText(double quantity);

// Appends the recipe in Meal-Master text form to `out`.
void AppendMealMasterText(const Recipe& recipe, std::string& out);

}  // namespace kobu::bench

#endif  // KOBU_BENCH_MEALMASTER_TEXT_WRITER_H_
