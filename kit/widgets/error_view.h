#pragma once

#include <QWidget>

#include <functional>

namespace norvale::kit {

// The placeholder of a page whose loading failed, centred: an error icon, the message, and the
// buttons "重试" (key `app-error-retry`) and "反馈问题" (key `app-error-feedback`).
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(const QString& message, std::function<void()> onRetry, std::function<void()> onFeedback,
              QWidget* parent = nullptr);
};

} // namespace norvale::kit
