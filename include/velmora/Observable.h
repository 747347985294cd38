#ifndef VELMORA_OBSERVABLE_H
#define VELMORA_OBSERVABLE_H

#include <vector>

namespace vlm {

class Observable;

/// What an observable tells its observers. Derived events (PropertyEvent)
/// say more; an observer tells them apart with dynamic_cast.
class Event {
 public:
  enum EventType {
    MODIFICATION = 0,  ///< the sender changed (see the derived event for how)
    DELETION = 1       ///< the sender is being destroyed; only its address is left
  };

  Event(const Observable& sender, EventType type);
  virtual ~Event();

  /// The sender. During a DELETION event only its identity may be used.
  Observable* sender() const { return _sender; }
  EventType type() const { return _type; }

 private:
  Observable* _sender;
  EventType _type;
};

/// An object that tells the observers registered on it about its changes, and
/// that can itself observe others through treatEvent().
///
/// Registration links both ways, so destroying either side unlinks it: an
/// observable being destroyed sends DELETION to its observers first, and an
/// observer being destroyed leaves every observable it watched. An observer
/// may add or remove observers while it is told of an event; one removed
/// during a delivery is not told of that event any more. An observer may also
/// destroy the sender while it is told: the sender's observers are told of its
/// DELETION, and the delivery that was under way stops there, so the
/// remaining observers are not told of that event (nor of any the sender was
/// still delivering).
class Observable {
 public:
  Observable() = default;
  /// A copy has no observers and observes nothing; an assignment keeps the
  /// observers and the observed of both sides where they were.
  Observable(const Observable&) {}
  // Copies nothing, so assigning an object to itself is harmless too.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  Observable& operator=(const Observable&) { return *this; }
  virtual ~Observable();

  /// Called with events sent to this object as an observer, oldest first. By
  /// default hands each to treatEvent().
  virtual void treatEvents(const std::vector<Event>& events);
  /// Called with each event of an observable this object observes. Does
  /// nothing by default.
  virtual void treatEvent(const Event& event);

  /// Registers observer (once; null is ignored). It is told of every event
  /// sent from now on, in the order of registration.
  void addObserver(Observable* observer);
  /// Unregisters observer; does nothing when it is not registered.
  void removeObserver(Observable* observer);
  unsigned int countObservers() const { return static_cast<unsigned int>(observers.size()); }
  bool hasObservers() const { return !observers.empty(); }

 protected:
  /// Delivers event to the observers' treatEvent(). False when an observer
  /// destroyed this object meanwhile: the caller must then touch nothing of it.
  bool sendEvent(const Event& event);

 private:
  /// A delivery under way: whether its sender still exists, and the delivery
  /// of the same sender that was under way when it began (an observer may
  /// make the sender send again).
  struct Delivery {
    bool senderAlive;
    Delivery* outer;
  };

  std::vector<Observable*> observers;  // told of this object's events
  std::vector<Observable*> observed;   // whose events this object is told of
  Delivery* deliveries = nullptr;      // this object's, the innermost first
};

}  // namespace vlm

#endif  // VELMORA_OBSERVABLE_H
