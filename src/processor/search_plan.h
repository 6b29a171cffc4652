// The searches of a run, noted before the first request is answered, so
// that the first request that needs a column answers every noted search of
// it in one shared pass.
#ifndef KOBU_PROCESSOR_SEARCH_PLAN_H_
#define KOBU_PROCESSOR_SEARCH_PLAN_H_

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The three searches of the requests, by the column each reads.
enum class SearchKind {
  kTitle,       // GET: in the titles of INDEX.MME
  kTitleEntry,  // ALL: in the entries of the title index
  kCategory,    // CAT: in the categories of INDEX.MME
};

// The text a search of `kind` looks for, made from its request's text:
// folded to upper case, and for GET: and CAT: without blanks at either end
// (ALL: keeps them). The plan and the answers both take it from here: a
// search answered under another text than the one noted would be made on
// its own, once per request.
std::string SearchKey(SearchKind kind, std::string_view request_text);

// The searches noted for one column, and their answers once the first
// request that needs the column has made its pass.
template <typename Answer>
struct SearchPlan {
  std::map<std::string, int, std::less<>> pending;  // text -> requests still to answer
  // Nothing for a search whose answer was too long to keep.
  std::map<std::string, std::optional<Answer>, std::less<>> answers;
  bool answered = false;
};

// The answer to `wanted` from the plan: at the first request, every noted
// search in one pass (`search_all`); a search not noted, or whose answer was
// not kept, on its own (`search_one`). An answer is kept until the last
// request noted for it.
template <typename Answer, typename SearchAll, typename SearchOne>
Answer TakeAnswer(SearchPlan<Answer>& plan, std::string_view wanted, SearchAll search_all,
                  SearchOne search_one) {
  if (!plan.answered && !plan.pending.empty()) {
    std::vector<std::string_view> texts;
    for (const auto& [text, uses] : plan.pending) texts.push_back(text);
    std::vector<std::optional<Answer>> answers =
        search_all(std::span<const std::string_view>(texts));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      plan.answers.emplace(std::string(texts[i]), std::move(answers[i]));
    }
    plan.answered = true;
  }
  const auto pending = plan.pending.find(wanted);
  const auto answer = plan.answers.find(wanted);
  if (pending == plan.pending.end() || answer == plan.answers.end()) return search_one(wanted);
  std::optional<Answer> taken;
  if (--pending->second > 0) {
    taken = answer->second;
  } else {
    taken = std::move(answer->second);
    plan.answers.erase(answer);
    plan.pending.erase(pending);
  }
  return taken ? std::move(*taken) : search_one(wanted);
}

template <typename Answer>
void Clear(SearchPlan<Answer>& plan) {
  plan = SearchPlan<Answer>();
}

}  // namespace kobu

#endif  // KOBU_PROCESSOR_SEARCH_PLAN_H_
