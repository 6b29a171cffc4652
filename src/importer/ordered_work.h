// Work split into numbered pieces, done on several threads and handed on in
// order: the importer reads the pieces of a large text side by side and
// writes their recipes one after the other, as one thread would.
#ifndef KOBU_IMPORTER_ORDERED_WORK_H_
#define KOBU_IMPORTER_ORDERED_WORK_H_

#include <cstddef>
#include <functional>

namespace kobu {

// Runs work(i) for every i in [0, count) on up to `threads` threads of its
// own, and deliver(i) on the calling thread in the order of i, each after
// work(i) has ended. At most `window` pieces are worked on or finished but
// not yet delivered, so the results held at once stay few: work(i) starts
// only after deliver(i - window) has returned. work must not
// touch what deliver touches, except piece i's own result once work(i) has
// ended. An exception thrown by work(i) is thrown again in place of
// deliver(i); one thrown by deliver(i) ends the run (the work under way
// ends first) and is passed on. With `threads` 0 everything runs on the
// calling thread.
void RunInOrder(std::size_t count, std::size_t threads, std::size_t window,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver);

}  // namespace kobu

#endif  // KOBU_IMPORTER_ORDERED_WORK_H_
