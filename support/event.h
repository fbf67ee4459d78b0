// Event template of the core events and the board link: insertion-order listeners, an
// enabled flag that starts true, and a notify that neither locks nor allocates.
//
// Listeners are member functions or any callable:
//
//   struct Reader { void onPin(const void* sender, const int& pin); };
//   board.digitalInputChanged += ofListener(&reader, &Reader::onPin);
//   board.digitalInputChanged -= ofListener(&reader, &Reader::onPin);
//
//   ofEventToken token = board.analogInputChanged.add([](const int& pin) { ... });
//   token.remove();
//   ofScopedListener keep = ofLoopEventSet.update.add([&] { ++frames; });  // removed with `keep`
//
// ofListener(object, method) makes the listener for a member function
// `void (Class::*)(const void* sender, Args& args)` of an object; two such listeners are
// equal when they name the same object and the same member function, and `-=` / remove()
// take away the earliest equal one. A callable takes (const void* sender, Args& args),
// (Args& args) or nothing; add() returns a token that removes exactly that listener, and
// holding the token in an ofScopedListener removes it when the holder goes. Tokens may
// outlive their event: removing then does nothing. The event does not own the objects its
// listeners call: remove a listener before what it calls goes.
//
// Rules of a notification. notify(sender, args) calls the listeners in the order in which
// they were added, with the list as it stood when the notification began: a listener added
// during a notification is called from the next one on; a listener removed during a
// notification (by a listener, or on another thread before its turn) is not called later in
// it. A listener may add or remove listeners or notify the same event again. Adding the
// same member listener twice makes it called twice; removing takes away one entry, the
// earliest. A disabled event notifies nobody (listeners may still be added and removed).
// A listener's exception ends the notification and reaches the caller.
//
// Threads. Any thread may add, remove and notify. Adding and removing take the event's
// mutex and publish a new snapshot of the list; notify reads the current snapshot without
// the lock and without copying it (an event without listeners is known from one load), so
// nothing is allocated or locked while the list stays as it is. Snapshots and removed
// entries are freed once no notification runs. A Burst makes a run of notifications on one
// thread that counts itself in once (for a stream of input events) under the same rules. A
// listener removed on one thread may still be running on another that had begun calling it. The only exception of the event itself
// is std::system_error from a mutex that cannot be locked (and std::bad_alloc on adding).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace of_event_detail {

// What a token removes its listener from: the shared state of one event.
class ListenerOwner {
 public:
  virtual ~ListenerOwner() = default;
  virtual bool removeListener(std::uint64_t id) = 0;
};

template <class>
constexpr bool kAlwaysFalse = false;

}  // namespace of_event_detail

// Removes the one listener it was returned for. Copies name the same listener.
class ofEventToken {
 public:
  ofEventToken() = default;

  // Removes the listener; false when it was removed already or its event is gone.
  bool remove() {
    std::shared_ptr<of_event_detail::ListenerOwner> event = owner.lock();
    owner.reset();
    return event && event->removeListener(id);
  }

 private:
  template <class>
  friend class ofEvent;
  ofEventToken(std::weak_ptr<of_event_detail::ListenerOwner> event, std::uint64_t entry)
      : owner(std::move(event)), id(entry) {}

  std::weak_ptr<of_event_detail::ListenerOwner> owner;
  std::uint64_t id = 0;
};

// Holds a token and removes its listener when destroyed or assigned another.
class ofScopedListener {
 public:
  ofScopedListener() = default;
  // Implicit, so that `ofScopedListener keep = event.add(...);` reads as it should.
  ofScopedListener(ofEventToken t) : token(std::move(t)) {}
  ~ofScopedListener() { token.remove(); }
  ofScopedListener(ofScopedListener&& other) noexcept : token(other.release()) {}
  ofScopedListener& operator=(ofScopedListener&& other) noexcept {
    if (this != &other) {
      token.remove();
      token = other.release();
    }
    return *this;
  }
  ofScopedListener(const ofScopedListener&) = delete;
  ofScopedListener& operator=(const ofScopedListener&) = delete;

  // Removes the listener now; false when it was gone already.
  bool remove() { return token.remove(); }
  // Gives the token back and keeps the listener.
  ofEventToken release() { return std::exchange(token, ofEventToken()); }

 private:
  ofEventToken token;
};

template <class Args>
class ofEvent;

template <class Args>
class ofEventListener {
 public:
  template <class Class>
  ofEventListener(Class* object, void (Class::*method)(const void*, Args&))
      : target(std::make_shared<const Member<Class>>(object, method)) {}

  void operator()(const void* sender, Args& args) const { target->call(sender, args); }
  bool operator==(const ofEventListener& other) const { return target->equals(*other.target); }
  bool operator!=(const ofEventListener& other) const { return !(*this == other); }

 private:
  friend class ofEvent<Args>;

  struct Target {
    virtual ~Target() = default;
    virtual void call(const void* sender, Args& args) const = 0;
    virtual bool equals(const Target& other) const = 0;
  };
  template <class Class>
  struct Member final : Target {
    Member(Class* o, void (Class::*m)(const void*, Args&)) : object(o), method(m) {}
    void call(const void* sender, Args& args) const override { (object->*method)(sender, args); }
    bool equals(const Target& other) const override {
      const auto* same = dynamic_cast<const Member*>(&other);
      return same && same->object == object && same->method == method;
    }
    Class* object;
    void (Class::*method)(const void*, Args&);
  };
  // Any callable; equal to no listener (its token removes it).
  template <class Function>
  struct Callable final : Target {
    explicit Callable(Function f) : function(std::move(f)) {}
    void call(const void* sender, Args& args) const override {
      if constexpr (std::is_invocable_v<Function&, const void*, Args&>) {
        function(sender, args);
      } else if constexpr (std::is_invocable_v<Function&, Args&>) {
        function(args);
      } else {
        function();
      }
    }
    bool equals(const Target&) const override { return false; }
    mutable Function function;
  };

  explicit ofEventListener(std::shared_ptr<const Target> t) : target(std::move(t)) {}

  std::shared_ptr<const Target> target;
};

// The listener for `object->*method`, for an event's +=, -=, add and remove.
template <class Class, class Args>
ofEventListener<Args> ofListener(Class* object, void (Class::*method)(const void*, Args&)) {
  return ofEventListener<Args>(object, method);
}

template <class Args>
class ofEvent {
 public:
  using Listener = ofEventListener<Args>;

  ofEvent() : core(std::make_shared<Core>()) {}
  ofEvent(const ofEvent&) = delete;
  ofEvent& operator=(const ofEvent&) = delete;

  // Adds a member listener; the token removes this entry, as remove(listener) would.
  ofEventToken add(const Listener& listener) { return token(core->add(listener)); }
  // Adds a callable taking (const void* sender, Args& args), (Args& args) or nothing.
  template <class Function,
            class = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, Listener>>>
  ofEventToken add(Function&& function) {
    using Stored = std::decay_t<Function>;
    static_assert(std::is_invocable_v<Stored&, const void*, Args&> ||
                      std::is_invocable_v<Stored&, Args&> || std::is_invocable_v<Stored&>,
                  "a listener takes (const void* sender, Args& args), (Args& args) or nothing");
    using Target = typename Listener::template Callable<Stored>;
    return token(
        core->add(Listener(std::make_shared<const Target>(std::forward<Function>(function)))));
  }
  // Removes the earliest entry equal to `listener`; nothing happens when there is none.
  void remove(const Listener& listener) { core->remove(listener); }
  void operator+=(const Listener& listener) { add(listener); }
  void operator-=(const Listener& listener) { remove(listener); }

  void notify(const void* sender, Args& args) {
    Core& c = *core;
    // No listeners, or disabled: nothing to do, and nothing touched but two flags.
    if (!c.wanted()) return;
    Reading reading(c);
    c.callListeners(sender, args);
  }

  // A run of notifications of this event from one thread; below.
  class Burst;

  void enable() { core->enabled.store(true, std::memory_order_release); }
  void disable() { core->enabled.store(false, std::memory_order_release); }
  bool isEnabled() const { return core->enabled.load(std::memory_order_acquire); }
  void clear() { core->clear(); }
  bool empty() const { return core->current.load(std::memory_order_acquire) == nullptr; }

 private:
  struct Entry {
    Entry(Listener l, std::uint64_t i) : listener(std::move(l)), id(i) {}
    Listener listener;
    std::uint64_t id;
    std::atomic<bool> active{true};  // cleared on removal: a running notification skips it
  };
  // The list as one notification sees it; never changed once published.
  struct Snapshot {
    std::vector<Entry*> entries;
  };

  // The event's state, shared with its tokens so that a token may outlive the event.
  //
  // Reclamation: a notification counts itself in `readers` before it loads `current` and
  // out when done. A writer publishes the new snapshot, then reads `readers`: when it is 0,
  // no notification can still hold what was replaced (any that starts later loads the new
  // one), so the old snapshots and removed entries are freed at once; otherwise they wait
  // for the last notification to end, which takes them over under the lock. Either way
  // they are freed once the lock is released. All four steps are sequentially consistent,
  // which is what makes "readers is 0" mean "nobody holds it".
  struct Core final : of_event_detail::ListenerOwner {
    std::uint64_t add(Listener listener) {
      auto entry = std::make_unique<Entry>(std::move(listener), 0);
      Retired retired;  // destroyed after the lock is released
      std::lock_guard<std::mutex> lock(mutex);
      entry->id = nextId++;
      const std::uint64_t id = entry->id;
      auto next = snapshotWith(entry.get());
      live.push_back(std::move(entry));
      publish(std::move(next), retired);
      return id;
    }

    void remove(const Listener& listener) {
      Retired retired;
      std::lock_guard<std::mutex> lock(mutex);
      for (size_t i = 0; i < live.size(); ++i) {
        if (live[i]->listener == listener) {
          removeAt(i, retired);
          return;
        }
      }
    }

    bool removeListener(std::uint64_t id) override {
      Retired retired;
      std::lock_guard<std::mutex> lock(mutex);
      for (size_t i = 0; i < live.size(); ++i) {
        if (live[i]->id == id) {
          removeAt(i, retired);
          return true;
        }
      }
      return false;
    }

    void clear() {
      Retired retired;
      std::lock_guard<std::mutex> lock(mutex);
      if (live.empty()) return;
      waiting.entries.reserve(waiting.entries.size() + live.size());
      for (auto& entry : live) {
        entry->active.store(false, std::memory_order_release);
        waiting.entries.push_back(std::move(entry));
      }
      live.clear();
      publish(nullptr, retired);
    }

    // Whether a notification has anything to do: listeners, and enabled.
    bool wanted() const {
      return current.load(std::memory_order_relaxed) != nullptr && enabled.load(std::memory_order_acquire);
    }

    // With a notification counted among the readers: calls the current snapshot's listeners.
    void callListeners(const void* sender, Args& args) {
      const Snapshot* snapshot = current.load(std::memory_order_seq_cst);
      if (snapshot == nullptr || !enabled.load(std::memory_order_acquire)) return;
      for (Entry* entry : snapshot->entries) {
        if (entry->active.load(std::memory_order_acquire)) entry->listener(sender, args);
      }
    }

    // Frees what was retired when no notification runs; called by the last one to end.
    void reclaim() {
      Retired retired;
      std::lock_guard<std::mutex> lock(mutex);
      takeIfUnread(retired);
    }

    std::atomic<const Snapshot*> current{nullptr};  // null while there is no listener
    std::atomic<int> readers{0};
    std::atomic<bool> retiredWaiting{false};
    std::atomic<bool> enabled{true};

   private:
    // Replaced snapshots and removed entries. They are freed outside the lock: destroying a
    // callable may run code of the program's (a captured object's destructor) that adds or
    // removes listeners of the same event.
    struct Retired {
      std::vector<std::unique_ptr<Snapshot>> snapshots;
      std::vector<std::unique_ptr<Entry>> entries;
    };

    // Under the lock. The snapshot of the live list with `extra` at the end, built (and room
    // made for the rest) before anything changes, so that a failed allocation changes
    // nothing.
    std::unique_ptr<Snapshot> snapshotWith(Entry* extra) {
      auto next = std::make_unique<Snapshot>();
      next->entries.reserve(live.size() + 1);
      for (const auto& entry : live) next->entries.push_back(entry.get());
      next->entries.push_back(extra);
      live.reserve(live.size() + 1);
      waiting.snapshots.reserve(waiting.snapshots.size() + 1);
      return next;
    }

    void removeAt(size_t index, Retired& retired) {
      std::unique_ptr<Snapshot> next;
      if (live.size() > 1) {
        next = std::make_unique<Snapshot>();
        next->entries.reserve(live.size() - 1);
        for (size_t i = 0; i < live.size(); ++i)
          if (i != index) next->entries.push_back(live[i].get());
      }
      waiting.entries.reserve(waiting.entries.size() + 1);
      waiting.snapshots.reserve(waiting.snapshots.size() + 1);
      live[index]->active.store(false, std::memory_order_release);
      waiting.entries.push_back(std::move(live[index]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
      publish(std::move(next), retired);
    }

    // Under the lock: makes `next` the current snapshot and retires the one it replaces.
    void publish(std::unique_ptr<Snapshot> next, Retired& retired) {
      current.store(next.get(), std::memory_order_seq_cst);
      if (published) waiting.snapshots.push_back(std::move(published));
      published = std::move(next);
      if (waiting.snapshots.empty() && waiting.entries.empty()) return;
      retiredWaiting.store(true, std::memory_order_seq_cst);
      takeIfUnread(retired);
    }

    // Under the lock: hands what waits over to be freed when no notification can see it.
    void takeIfUnread(Retired& retired) {
      if (readers.load(std::memory_order_seq_cst) != 0) return;
      std::swap(retired, waiting);
      retiredWaiting.store(false, std::memory_order_seq_cst);
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<Entry>> live;  // insertion order
    std::unique_ptr<Snapshot> published;       // what `current` points at
    Retired waiting;                           // retired while notifications ran
    std::uint64_t nextId = 1;
  };

  // Counts one notification in for its lifetime; the last one out frees what was retired.
  class Reading {
   public:
    explicit Reading(Core& c) : core(c) { core.readers.fetch_add(1, std::memory_order_seq_cst); }
    ~Reading() {
      if (core.readers.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
      if (!core.retiredWaiting.load(std::memory_order_seq_cst)) return;
      try {
        core.reclaim();
      } catch (...) {
        // A lock that cannot be taken: the next change or the event's end frees them.
      }
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    Core& core;
  };

  ofEventToken token(std::uint64_t id) const {
    return ofEventToken(std::weak_ptr<of_event_detail::ListenerOwner>(core), id);
  }

  std::shared_ptr<Core> core;

 public:
  // A run of notifications of this event from one thread (a burst of input): each
  // notify() follows the rules above, but the run counts itself among the event's readers
  // once, at its first notification, instead of once per notification. Listeners removed
  // meanwhile are freed when the burst ends. A burst must end before its event does.
  class Burst {
   public:
    explicit Burst(ofEvent& event) : core(*event.core) {}
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;

    void notify(const void* sender, Args& args) {
      if (!reading) {
        if (!core.wanted()) return;
        reading.emplace(core);
      }
      core.callListeners(sender, args);
    }

   private:
    Core& core;
    std::optional<Reading> reading;
  };
};
