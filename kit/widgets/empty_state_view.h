#pragma once

#include "kit/app_icons.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace norvale::kit {

struct EmptyStateContent {
    std::optional<AppIcon> icon = {};
    QString title = {};
    std::optional<QString> subtitle = {};
    std::optional<QString> actionLabel = {};
    std::function<void()> onAction = {};
};

// The placeholder of an empty list, centred. Without an icon it shows only the title, small and
// grey. With an icon: the icon, the title, the subtitle when given and a filled button (key
// `empty-state-action`) only when both the action label and the callback are given.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(EmptyStateContent content, const QString& key = QString(),
                            QWidget* parent = nullptr);
};

} // namespace norvale::kit
