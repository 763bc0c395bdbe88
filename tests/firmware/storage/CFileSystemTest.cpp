// The file system of each medium: recognition and removal in its chart,
// readiness, the lock, the scan, the space figures and the file functions.

#include <gtest/gtest.h>

#include "FileSystemFixture.hpp"

namespace fstest {
namespace {}  // namespace
}  // namespace fstest
