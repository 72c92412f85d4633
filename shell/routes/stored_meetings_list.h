#pragma once

// The stored meetings by title, shown on the meetings location until its page is built: a planned
// meeting opens the pre-meeting form on its draft.

#include "platform/state/provider_container.h"

#include <QListWidget>

namespace norvale::shell {

class StoredMeetingsList : public QListWidget {
    Q_OBJECT
public:
    explicit StoredMeetingsList(QWidget* parent = nullptr);

private:
    platform::Subscription m_watch;
};

} // namespace norvale::shell
