#include "Gate.h"

namespace chop
{

std::array<bool, 16> gatePreset (GatePreset preset)
{
    static constexpr const char* grids[] = {
        "x...x...x..x..x.",
        "x.x.x.x.x.x.x.x.",
        "xxxxxxxxxxxxxxxx",
        "..x...x...x...x.",
        "x...x...xxxxxxxx",
    };

    std::array<bool, 16> steps {};
    const int index = static_cast<int> (preset);
    if (index < 0 || index > 4)
        return steps;

    for (size_t s = 0; s < steps.size(); ++s)
        steps[s] = grids[index][s] == 'x';
    return steps;
}

} // namespace chop
