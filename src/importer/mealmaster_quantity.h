// The amounts of Meal-Master ingredient lines as quantities of the
// database, read so that our own export reads back the quantity it wrote.
#ifndef KOBU_IMPORTER_MEALMASTER_QUANTITY_H_
#define KOBU_IMPORTER_MEALMASTER_QUANTITY_H_

#include <string_view>

namespace kobu {

// The quantity an amount text stands for, as the nearest single-precision
// value. Blanks around it are ignored. Forms: "3", "1/2", "2 1/2", "1.5",
// ".5", "1.200". Only the leading number counts: a range "1-2" gives 1,
// "1/2-1" gives 0.5, text gives 0. A leading "-" belongs to the number it
// precedes, and a fraction or decimals after a whole part add to it, so
// "-1 1/2" is -0.5: our export writes a quantity as its floor followed by
// its fraction. Exactly three decimals are how our export shows a fraction
// it has no name for, cut after the third decimal; they stand for the
// simplest value whose single-precision form shows those decimals when so
// cut: tenths, then hundredths, then fractions with denominator 3, 6, 7, 9,
// 12, 16 or 32, else the decimals as written (".187" is 3/16, "2.299" is
// 2.3, ".833" is 5/6). Values are held within plus or minus kMaxQuantity.
double ParseQuantity(std::string_view text);
inline constexpr double kMaxQuantity = 1e9;

}  // namespace kobu

#endif  // KOBU_IMPORTER_MEALMASTER_QUANTITY_H_
