/*
 * Turns the pan/zoom and transition name tables into choice lists that end with "None" (-1), and
 * finds a choice's id from its name in any letter case.
 */
#include "slideshow/effect_names.h"

#include <algorithm>
#include <cctype>

#include "slideshow/image_fx.h"
#include "slideshow/transitions.h"

namespace lumivale {

namespace {

// The named entries come first in both tables; the first unnamed one ends them.
template <class Entry>
std::vector<EffectChoice> Choices(const Entry* table) {
    std::vector<EffectChoice> choices;
    for (; table->name; ++table) choices.push_back({table->id, table->name});
    choices.push_back({-1, "None"});
    return choices;
}

}  // namespace

std::vector<EffectChoice> PanZoomChoices() { return Choices(kPanZoomNames); }

std::vector<EffectChoice> TransitionChoices() { return Choices(kTransitions); }

int32_t EffectIdIgnoringCase(const std::string& name, const std::vector<EffectChoice>& choices) {
    const auto same = [&](const std::string& other) {
        // The four-iterator std::equal is false when the lengths differ, so "zoom" does not match
        // "ZoomIn".
        return std::equal(name.begin(), name.end(), other.begin(), other.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    // The first match wins; "none" finds the appended entry and returns -1, just as an unknown
    // name does.
    for (const EffectChoice& c : choices)
        if (same(c.name)) return c.id;
    return -1;
}

}  // namespace lumivale
