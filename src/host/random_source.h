// The pseudo-random generator behind the message serials, injected so that
// tests fix the serials.
#ifndef KOBU_HOST_RANDOM_SOURCE_H_
#define KOBU_HOST_RANDOM_SOURCE_H_

#include <cstddef>
#include <random>
#include <vector>

namespace kobu {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number in [0, 1).
  virtual double NextUnit() = 0;
};

// Seeded once from the time of day, as the run starts.
class SeededRandom : public RandomSource {
 public:
  SeededRandom();
  double NextUnit() override;

 private:
  std::mt19937_64 engine_;
};

// Gives the numbers of a list in turn, from the start again after the last.
class SequenceRandom : public RandomSource {
 public:
  explicit SequenceRandom(std::vector<double> values) : values_(std::move(values)) {}
  double NextUnit() override;

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

}  // namespace kobu

#endif  // KOBU_HOST_RANDOM_SOURCE_H_
