#include "media/base/FFMainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

// Qt's event queue synchronises through futexes that ThreadSanitizer cannot
// see; these annotations tell it that posting a wake-up event happens before
// the event is handled (and freed) on the main thread.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define QNB_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define QNB_TSAN_RELEASE(p) __tsan_release(p)
#else
#define QNB_TSAN_ACQUIRE(p) ((void)(p))
#define QNB_TSAN_RELEASE(p) ((void)(p))
#endif

namespace qnb {

namespace {

// Runs handed-over calls on the main thread. The calls and their completion
// pass through a mutex and a condition variable of our own; Qt only carries
// an empty wake-up event, so nothing of a call crosses Qt's queue.
class TMainThreadRunner : public QObject {
 public:
  static constexpr QEvent::Type kWake = QEvent::Type(QEvent::User + 417);

  void Run(const std::function<void()>& call) {
    Pending pending{&call};
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&pending);
    }
    auto* wake = new QEvent(kWake);
    QNB_TSAN_RELEASE(this);
    QCoreApplication::postEvent(this, wake);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&pending] { return pending.done; });
  }

 protected:
  // Drains on any event without looking at it: the event object was made on
  // another thread, and only the queue below says what there is to do.
  bool event(QEvent* e) override {
    QNB_TSAN_ACQUIRE(this);
    Drain();
    return QObject::event(e);
  }

 private:
  struct Pending {
    const std::function<void()>* call;
    bool done = false;
  };

  void Drain() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
      Pending* p = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*p->call)();
      lock.lock();
      p->done = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Pending*> queue_;
};

// The runner of the application's thread, made on first use.
TMainThreadRunner& Runner(QCoreApplication* app) {
  static TMainThreadRunner* runner = [app] {
    auto* r = new TMainThreadRunner;
    r->moveToThread(app->thread());
    return r;
  }();
  return *runner;
}

}  // namespace

bool IsMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  Runner(app).Run(call);
}

void ProcessMainThreadCalls() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qnb
