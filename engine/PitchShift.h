#pragma once

// Internal to the engine: what the keep-time pitch shifter is built on.

namespace chop::detail
{

/** Engine version of the stretcher that pitchKeepTime builds (3 for the finer engine). */
int keepTimeEngineVersion();

} // namespace chop::detail
