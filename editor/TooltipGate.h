#pragma once

#include <functional>

// The process-wide test of whether hover help may show, filled by the editor. An empty slot counts
// as on. Message thread.
std::function<bool()>& tooltipGate();
bool tooltipsAllowed();
