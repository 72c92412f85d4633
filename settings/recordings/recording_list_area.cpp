#include "settings/recordings/recording_list_area.h"

#include "kit/app_theme.h"

namespace norvale::settings {

QScrollArea* createRecordingListArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent)
{
    (void)onRefresh; // pull-to-refresh: taken by the kit's area once it lands
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(area);
    return area;
}

} // namespace norvale::settings
