#include "velmora/Observable.h"

#include <algorithm>

namespace vlm {

namespace {
bool removeFrom(std::vector<Observable*>& list, Observable* o) {
  auto it = std::find(list.begin(), list.end(), o);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

Event::Event(const Observable& sender, EventType type)
    : _sender(const_cast<Observable*>(&sender)), _type(type) {}

Event::~Event() = default;

Observable::~Observable() {
  if (!observers.empty()) sendEvent(Event(*this, Event::DELETION));
  // Deliveries of this object still under way (an observer is destroying it
  // while it is told) stop when that observer returns.
  for (Delivery* d = deliveries; d != nullptr; d = d->outer) d->senderAlive = false;
  for (Observable* o : observers) removeFrom(o->observed, this);
  for (Observable* o : observed) removeFrom(o->observers, this);
}

void Observable::treatEvents(const std::vector<Event>& events) {
  for (const Event& e : events) treatEvent(e);
}

void Observable::treatEvent(const Event&) {}

void Observable::addObserver(Observable* observer) {
  if (observer == nullptr) return;
  if (std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
  observers.push_back(observer);
  observer->observed.push_back(this);
}

void Observable::removeObserver(Observable* observer) {
  if (removeFrom(observers, observer)) removeFrom(observer->observed, this);
}

bool Observable::sendEvent(const Event& event) {
  // An observer may change the registrations (or destroy another observer)
  // while it is told, so walk a snapshot and skip whoever left meanwhile. It
  // may destroy this object too: after each observer, the delivery goes on
  // only while this object exists, and touches nothing of it otherwise.
  const std::vector<Observable*> snapshot = observers;
  Delivery delivery{true, deliveries};
  deliveries = &delivery;
  try {
    for (Observable* o : snapshot) {
      if (std::find(observers.begin(), observers.end(), o) != observers.end()) o->treatEvent(event);
      if (!delivery.senderAlive) return false;
    }
  } catch (...) {
    if (delivery.senderAlive) deliveries = delivery.outer;
    throw;
  }
  deliveries = delivery.outer;
  return true;
}

}  // namespace vlm
