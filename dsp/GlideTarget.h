#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// juce::SmoothedValue's rule for "the same target", made symmetric in sign: equal within the resolution
// of the larger magnitude. A repeated target must not restart a glide.
template <typename Value> bool isSameGlideTarget (Value a, Value b) noexcept
{
    if (a == b)
        return true;
    const auto diff = std::abs (a - b);
    const auto scale = std::max (std::abs (a), std::abs (b));
    return diff <=
           std::max (std::numeric_limits<Value>::min(), std::numeric_limits<Value>::epsilon() * scale);
}
