// The two flight-loop callbacks that drive all periodic work.
#pragma once

namespace xpov {

float HalfSecondCallback(float sinceLastCall, float sinceLastLoop, int counter, void* ref);
float EveryFrameCallback(float sinceLastCall, float sinceLastLoop, int counter, void* ref);

}  // namespace xpov
