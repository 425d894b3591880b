#pragma once

#include <QString>
#include <gst/gst.h>
#include <memory>

namespace tap {

// Codes a playback graph passes to its filter components.
enum FilterListNotice : int {
    kBeforeAdd = 0,    // its platform filter is about to enter the engine graph
    kAfterAdd = 1,     // ... has entered it
    kBeforeRemove = 2, // ... is about to leave it
    kAfterRemove = 3,  // ... has left it
};

// What a component leaves inside a graph that is given up while its streaming threads may
// still run: its old platform filter, cut from the component, with whatever that filter
// calls. Freed once the old graph has stopped, on whichever thread stopped it; never, when
// it never stops.
class ILeftFilter {
public:
    virtual ~ILeftFilter() = default;
};

// A component whose platform filter lives inside a playback graph (UI thread).
class IDSFilterComponent {
public:
    virtual ~IDSFilterComponent() = default;
    virtual GstElement* PlatformFilter() = 0;
    virtual QString ComponentName() const = 0;
    virtual void FilterListNotify(int code) = 0;
    // The graph goes away before the component: forget it without calling back.
    virtual void GraphDestroyed() = 0;
    // The graph is given up without being stopped first (it is stopped elsewhere, maybe
    // never): from now on nothing its filter does reaches the component, and
    // PlatformFilter() is a fresh filter, with the same settings, for the next graph.
    virtual std::unique_ptr<ILeftFilter> LeaveFilter() = 0;
};

// The filter list of a playback graph (UI thread).
class IDSFilterList {
public:
    virtual ~IDSFilterList() = default;
    virtual void InsertFilter(IDSFilterComponent* filter) = 0;
    virtual void RemoveFilter(IDSFilterComponent* filter) = 0;
};

} // namespace tap
