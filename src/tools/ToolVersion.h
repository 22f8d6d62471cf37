#pragma once

namespace tambrel::tools {

// The version both tools print for --version ("tambrel-clean 0.1.0"): the
// project's own, which the build passes in.
inline constexpr char kToolVersion[] = TAMBREL_VERSION;

}  // namespace tambrel::tools
