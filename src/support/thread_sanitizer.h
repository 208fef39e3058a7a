#pragma once

// Hand-off points for ThreadSanitizer. The oneTBB library is not instrumented, so the ordering
// its task hand-off gives (a task runs after its spawner wrote the task's inputs; a wait returns
// after the tasks wrote their results) is invisible to the sanitizer. The pool marks those two
// points with these calls; in other builds they compile to nothing. The tokens are fixed
// addresses, so that a task needs nothing from its spawner's memory to find them.

#if defined(__SANITIZE_THREAD__)
#define SORN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SORN_THREAD_SANITIZER 1
#endif
#endif

#ifdef SORN_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace sorn {

// The tokens of the two hand-offs: into a task, and out of it back to the waiting caller.
inline constexpr char kTsanTaskStart = 0;
inline constexpr char kTsanTaskEnd = 0;

// Marks that everything this thread wrote so far is visible to whoever acquires `token`.
inline void tsan_handoff_release([[maybe_unused]] const void* token) {
#ifdef SORN_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(token));
#endif
}

// Marks that this thread sees everything written before a release of `token`.
inline void tsan_handoff_acquire([[maybe_unused]] const void* token) {
#ifdef SORN_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(token));
#endif
}

// `body` as a oneTBB task: it sees what was written before the spawn, and the waiter sees what
// it wrote. Build the tasks before `tsan_before_spawn`.
template <typename Body>
auto tsan_task(Body body) {
  return [body](auto&&... args) {
    tsan_handoff_acquire(&kTsanTaskStart);
    body(args...);
    tsan_handoff_release(&kTsanTaskEnd);
  };
}

// Call right before handing tasks to oneTBB.
inline void tsan_before_spawn() { tsan_handoff_release(&kTsanTaskStart); }

// Call right after oneTBB's wait for the tasks returned.
inline void tsan_after_wait() { tsan_handoff_acquire(&kTsanTaskEnd); }

}  // namespace sorn
