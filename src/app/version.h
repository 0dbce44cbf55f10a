// The program's version, as the build gives it.
#pragma once

namespace ondrel {

inline constexpr const char* kVersion = ONDREL_VERSION;

}  // namespace ondrel
