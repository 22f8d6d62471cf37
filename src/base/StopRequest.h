#pragma once

namespace tambrel {

// A process-wide request that the work under way stop at its next safe
// point. A signal handler or a console-control thread makes it; the clean and
// the long loops of the packet engine read it, and a stopped clean puts the
// user's file back before it returns. Both calls are lock-free and safe inside
// a signal handler.

// Records `reason` (a signal number, or any other positive code). The first
// request is kept; later ones change nothing.
void RequestStop(int reason) noexcept;

// The reason of the pending request; 0 when there is none.
int StopRequested() noexcept;

// The reason work gives when it ends early on a stop request.
inline constexpr char kStoppedOnRequest[] = "stopped on request";

// Forgets the pending request, so that later work runs again (tests, and a
// program that has answered the request and goes on).
void ClearStopRequest() noexcept;

}  // namespace tambrel
