// Forced into the Windows build of the tests. mingw's default thread model has no
// std::mutex or std::condition_variable, and GoogleTest's Windows thread support
// names them (only for threads a test starts itself, which none of ours does).
// Minimal stand-ins: a mutex that is a flag, a wait that polls its predicate.
#pragma once
#ifdef __cplusplus
#include <condition_variable>
#include <mutex>
#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
namespace std {
class mutex {
 public:
  void lock() { locked_ = true; }
  void unlock() { locked_ = false; }

 private:
  volatile bool locked_ = false;
};
class condition_variable {
 public:
  void notify_one() {}
  void notify_all() {}
  template <class Predicate>
  void wait(unique_lock<mutex>& lock, Predicate ready) {
    while (!ready()) {
      lock.unlock();
      lock.lock();
    }
  }
};
}  // namespace std
#endif
#endif
