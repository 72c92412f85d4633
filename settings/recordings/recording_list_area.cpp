/*
 * Configures a pull-to-refresh area as a frameless, vertically scrolling list and hands it back as
 * a plain QScrollArea, so callers do not depend on the concrete type.
 */
#include "settings/recordings/recording_list_area.h"

#include "kit/app_theme.h"
#include "kit/widgets/pull_to_refresh_area.h"

namespace norvale::settings {

QScrollArea* createRecordingListArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent)
{
    auto* area = new kit::PullToRefreshArea(std::move(onRefresh), parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(area);
    return area;
}

} // namespace norvale::settings
