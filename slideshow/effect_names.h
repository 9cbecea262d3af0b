#pragma once
// The pan/zoom motions and transitions a user chooses by name: the named
// entries of each table in the order windows and the command line list them
// ("Auto" first), then "None" (no effect, id -1).

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

struct EffectChoice {
    int32_t id;
    std::string name;
};

std::vector<EffectChoice> PanZoomChoices();
std::vector<EffectChoice> TransitionChoices();

// The id of a name of `choices` in any case ("zoomin" for "ZoomIn"); -1 when
// no choice has that name.
int32_t EffectIdIgnoringCase(const std::string& name, const std::vector<EffectChoice>& choices);

}  // namespace lumivale
