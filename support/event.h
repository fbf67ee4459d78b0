// Event template of the core events and the board link: insertion-order listeners, an
// enabled flag that starts true, and a per-event mutex held only while the listener list is
// copied for a notify.
//
//   struct Reader { void onPin(const void* sender, const int& pin); };
//   board.digitalInputChanged += ofListener(&reader, &Reader::onPin);
//   board.digitalInputChanged -= ofListener(&reader, &Reader::onPin);
//
// ofListener(object, method) makes the listener for a member function
// `void (Class::*)(const void* sender, Args& args)` of an object; two listeners are equal
// when they name the same object and the same member function. The event does not own the
// object: remove the listener before the object goes.
//
// notify(sender, args) copies the listener list under the lock and calls the copies with
// the lock released, so a listener may add or remove listeners or notify the same event
// again. A listener added during a notification is called from the next one on; a listener
// removed during a notification is not called later in that notification. Adding the same
// listener twice makes it called twice; removing takes away one entry, the earliest. A
// disabled event notifies nobody (listeners may still be added and removed). A listener's
// exception ends the notification and reaches the caller; the only exception of the event
// itself is std::system_error from a mutex that cannot be locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

  ofEvent() = default;
  ofEvent(const ofEvent&) = delete;
  ofEvent& operator=(const ofEvent&) = delete;

  void add(const Listener& listener) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::make_shared<Entry>(listener));
  }
  // Removes the earliest entry equal to `listener`; nothing happens when there is none.
  void remove(const Listener& listener) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if ((*it)->listener == listener) {
        (*it)->active = false;  // a notification running on a copy skips it from now on
        entries.erase(it);
        return;
      }
    }
  }
  void operator+=(const Listener& listener) { add(listener); }
  void operator-=(const Listener& listener) { remove(listener); }

  void notify(const void* sender, Args& args) {
    std::vector<std::shared_ptr<Entry>> copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!enabled || entries.empty()) return;
      copy = entries;
    }
    for (const auto& entry : copy) {
      if (entry->active) entry->listener(sender, args);
    }
  }

  void enable() {
    std::lock_guard<std::mutex> lock(mutex);
    enabled = true;
  }
  void disable() {
    std::lock_guard<std::mutex> lock(mutex);
    enabled = false;
  }
  bool isEnabled() const {
    std::lock_guard<std::mutex> lock(mutex);
    return enabled;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : entries) entry->active = false;
    entries.clear();
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.empty();
  }

 private:
  struct Entry {
    explicit Entry(const Listener& l) : listener(l) {}
    Listener listener;
    std::atomic<bool> active{true};
  };
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;
  bool enabled = true;
};
