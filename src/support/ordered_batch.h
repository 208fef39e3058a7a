#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sorn {

// A batch of `work(i)` over the items 0 .. count-1 on the pool's workers, each worker taking the
// next item as soon as it is free, that the calling thread follows in input order: it may use
// item i as soon as it is done, while the workers go on with later items. What the workers use
// is owned by the batch and shared with them, so that a caller that goes away mid-batch (a thread
// ended at interpreter exit) leaves them no memory of its own: they finish the items they hold
// on the shared state, and take no further one.
class OrderedBatch {
 public:
  // Starts the batch. A batch of one item is worked on the calling thread before returning.
  OrderedBatch(std::size_t count, std::function<void(std::size_t)> work);
  OrderedBatch(const OrderedBatch&) = delete;
  OrderedBatch& operator=(const OrderedBatch&) = delete;
  ~OrderedBatch();  // hands out no further item, without waiting

  std::size_t size() const;
  // True when item i is done; what its work wrote is then visible to the caller.
  bool done(std::size_t i) const;
  // Sleeps until item i is done.
  void wait_for(std::size_t i) const;
  // Hands out no further item and sleeps until every item handed out is done.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The results `make(i)` of the items 0 .. count-1, made on the pool's workers and taken by the
// calling thread in input order (see OrderedBatch).
template <typename Result>
class OrderedResults {
 public:
  OrderedResults(std::size_t count, std::function<Result(std::size_t)> make)
      : results_(std::make_shared<std::vector<Result>>(count)),
        batch_(count, [results = results_, make = std::move(make)](std::size_t i) {
          (*results)[i] = make(i);
        }) {}

  std::size_t size() const { return batch_.size(); }
  bool done(std::size_t i) const { return batch_.done(i); }
  void wait_for(std::size_t i) const { batch_.wait_for(i); }
  // Once item i is done: its result, moved out of the run.
  Result take(std::size_t i) { return std::move((*results_)[i]); }
  void stop() { batch_.stop(); }

 private:
  std::shared_ptr<std::vector<Result>> results_;
  OrderedBatch batch_;
};

}  // namespace sorn
