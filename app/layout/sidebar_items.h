#pragma once

// The pieces of the application sidebar: its brand, the split start/import button, the navigation
// entries and the account row.

#include "kit/app_icons.h"
#include "kit/widgets/pressable.h"
#include "shell/storage/app_storage.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace norvale::kit {
class ElidedLabel;
} // namespace norvale::kit

namespace norvale::app {

// One of the navigation entries.
struct SidebarEntry {
    kit::AppIcon icon;
    QString label;
    QString location;
    QString key;
};

// 首页, 会议记录, 问答, 待办, 设置, in this order.
const QList<SidebarEntry>& sidebarEntries();

// Whether `entry` is selected on `location` (a matched location): its own location, and for
// 会议记录 every location beginning with /meeting, /postmeeting or /pre-meeting, for 设置 every one
// beginning with /settings/.
bool isSidebarEntrySelected(const SidebarEntry& entry, const QString& location);

// The account row's label and whether someone is signed in: "未登录" without a current user id;
// otherwise the masked phone of the first account with that id, or "已登录" when none has it.
struct SidebarAccount {
    QString label;
    bool signedIn = false;
    bool operator==(const SidebarAccount&) const = default;
};
SidebarAccount sidebarAccountFor(const shell::AccountsFile& file);

// The product mark at 28 and "Norvale".
class SidebarBrand : public QWidget {
    Q_OBJECT
public:
    explicit SidebarBrand(QWidget* parent = nullptr);
};

// One half of the split button: white content on the bar's primary colour, a white highlight at
// 15 % while hovered, the outer corners rounded.
class SidebarActionButton : public kit::Pressable {
    Q_OBJECT
public:
    SidebarActionButton(kit::AppIcon icon, std::optional<QString> label, std::optional<QString> tooltip,
                        bool trailing, std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AppIcon m_icon;
    bool m_trailing;
};

// The rounded primary bar holding "开始会议" and the import button, split by a thin white line.
class SidebarSplitButton : public QWidget {
    Q_OBJECT
public:
    SidebarSplitButton(std::function<void()> onStart, std::function<void()> onImport,
                       QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A navigation entry, 36 high: selected on the primary colour with a white icon and a semi-bold
// white label; otherwise the icon in the text colour at 70 % and a regular label, highlighted on hover.
class SidebarNavItem : public kit::Pressable {
    Q_OBJECT
public:
    SidebarNavItem(kit::AppIcon icon, const QString& label, bool selected, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AppIcon m_icon;
};

// The content of the account status row: the person icon in a primary circle, the label, a chevron.
class SidebarAccountRow : public QWidget {
    Q_OBJECT
public:
    explicit SidebarAccountRow(QWidget* parent = nullptr);

    void setAccount(const SidebarAccount& account);
    const SidebarAccount& account() const { return m_account; }

private:
    SidebarAccount m_account;
    kit::AppIconView* m_icon = nullptr;
    kit::ElidedLabel* m_label = nullptr;
};

} // namespace norvale::app
