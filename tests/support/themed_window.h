#pragma once

#include <QWidget>

#include <memory>

namespace norvale::test {

// A shown and active top-level window of `width` x `height` in the application theme, to host the
// page or widget under test.
std::unique_ptr<QWidget> themedWindow(int width = 1024, int height = 640);

} // namespace norvale::test
