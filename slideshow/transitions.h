#pragma once
// The slide transitions as one table of {id, name, render}: the named ones in
// the order projects and windows list them ("Auto" first, which draws
// nothing itself), then the two that have no name, then {-1}.

#include <cstdint>

#include "slideshow/transition_canvas.h"

namespace lumivale {

// Draws the transition `id` at progress p (0..1) into canvas.out.
using TransitionRender = void (*)(const CTransitionCanvas& canvas, double p, int32_t id);

struct TransitionEntry {
    int32_t id;
    const char* name;          // nullptr for the two unnamed swings
    TransitionRender render;   // nullptr for "Auto"
};

extern const TransitionEntry kTransitions[];

// The entry of `id`, or nullptr.
const TransitionEntry* FindTransition(int32_t id);

}  // namespace lumivale
