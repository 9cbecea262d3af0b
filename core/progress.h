#pragma once
// How long work reports progress and learns that the user cancelled it.
// The front ends implement it: the CLI as a progress line, the GUI as a window.

#include <string>

namespace lumivale {

class CProgress {
public:
    virtual ~CProgress() = default;
    // A heading for the work under way (a title's caption, "Writing image").
    virtual void SetCaption(const std::string& /*text*/) {}
    // done out of total units (pictures, sectors, bytes); total 0 when unknown.
    // `detail` is a short text shown beside the figure (fps, time left).
    virtual void Update(double /*done*/, double /*total*/, const std::string& /*detail*/ = {}) {}
    // Polled between steps; true once the user asked to stop.
    virtual bool IsCancelled() const { return false; }
};

}  // namespace lumivale
