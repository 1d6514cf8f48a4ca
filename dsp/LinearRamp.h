#pragma once

#include <algorithm>
#include <cmath>

// A 0..1-style crossfade ramp that moves in whole samples. The chain advances it once per sub-block and
// then reads per-sample values relative to where that sub-block began, so a crossfade applied sample by
// sample lands exactly on the value the next sub-block starts from.
class LinearRamp
{
public:
    LinearRamp() = default;

    // Length in samples for a crossfade of `seconds` at `rate` (never shorter than one sample).
    static int lengthFor (double rate, double seconds) noexcept
    {
        const auto n = std::floor (rate * seconds);
        return n >= 1.0 && n < 1.0e9 ? (int)n : 1;
    }

    // Puts the ramp at rest on `value` with a new length (prepare time).
    void reset (int newLength, double value) noexcept
    {
        length = std::max (1, newLength);
        jumpTo (value);
    }

    // Ends any fade: the ramp sits on `value` from now on.
    void jumpTo (double value) noexcept
    {
        start = target = value;
        position = length;
        blockStart = position;
        blockLength = 0;
    }

    // Starts a fade from the value in effect towards x; a target equal to the current one changes nothing.
    void setTarget (double x) noexcept
    {
        if (x == target)
            return;
        start = isRunning() ? valueAt (position) : target;
        target = x;
        position = 0;
    }

    // Moves the ramp by one sub-block of n samples and remembers where the sub-block began.
    void advance (int n) noexcept
    {
        blockStart = position;
        blockLength = std::max (0, n);
        position = std::min (length, position + blockLength);
    }

    double valueAt (int pos) const noexcept
    {
        if (pos >= length)
            return target;
        return start + (target - start) * (double)std::max (0, pos) / (double)length;
    }

    // Value at a fractional position (a stage running at a multiple of the ramp's rate).
    double valueAtFractional (double pos) const noexcept
    {
        if (pos >= (double)length)
            return target;
        return start + (target - start) * std::max (0.0, pos) / (double)length;
    }

    // Value for sample k (0-based) of the sub-block last passed to advance.
    double valueInBlock (int k) const noexcept { return valueAt (blockStart + k + 1); }

    // The sub-block last passed to advance began or ended inside the fade.
    bool ranInBlock() const noexcept { return blockStart < length; }

    double blockStartValue() const noexcept { return valueAt (blockStart); }
    double currentValue() const noexcept { return valueAt (position); }
    double getTarget() const noexcept { return target; }
    int getLength() const noexcept { return length; }
    int getPosition() const noexcept { return position; }
    int getBlockStartPosition() const noexcept { return blockStart; }
    int getBlockLength() const noexcept { return blockLength; }
    bool isRunning() const noexcept { return position < length; }

private:
    double start = 0.0, target = 0.0;
    int length = 1, position = 1;
    int blockStart = 1, blockLength = 0;
};
