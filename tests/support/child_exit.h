#pragma once
// The exit code that tells, on every host, that the function a test's child was to run returned
// instead of ending the process.

namespace rztest {

inline constexpr int ChildReturned = 100;

}  // namespace rztest
