// Event template of the runtime: insertion-order listeners, an enabled flag that starts
// true, and a per-event mutex held only while the listener list is copied for a notify.
#pragma once

#include <Poco/FIFOEvent.h>

template <class Args>
class ofEvent : public Poco::FIFOEvent<Args> {};
