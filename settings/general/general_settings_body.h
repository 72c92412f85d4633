#pragma once

#include "core/config/settings_controller.h"
#include "core/config/settings_view_state.h"
#include "platform/async/stream.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace norvale::kit {
class TermsEditor;
} // namespace norvale::kit

namespace norvale::settings {

class SettingsSwitchRow;

// The general section: recognition language, common terms, minutes style, automatic pausing, the
// close button's behaviour and the way to the proxy settings. Every change goes into the settings
// view state at once and is stored with saveSettingsWithNotice; until the settings have loaded the
// choices are dimmed and inert, the switch and sliders disabled and the terms card empty.
class GeneralSettingsBody : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsBody(QWidget* parent = nullptr);

    // One radio group of choices, dimmed and inert until loaded.
    struct ChoiceGroup {
        QWidget* box = nullptr;
        QGraphicsOpacityEffect* dim = nullptr;
        QButtonGroup* buttons = nullptr;
    };

private:
    ChoiceGroup makeChoices(const QString& key, const QList<std::pair<QString, QString>>& choices,
                            const std::function<void(int)>& onChoose);
    QSlider* makeSlider(const QString& key, int minimum, int steps, const std::function<void(int)>& onValue);
    void refresh();
    void refreshTerms(const core::SettingsLoadState& load);
    void onTermsChanged(QStringList terms);

    ChoiceGroup m_language;
    ChoiceGroup m_noteStyle;
    ChoiceGroup m_closeBehavior;
    QVBoxLayout* m_termsBox = nullptr;
    QWidget* m_termsContent = nullptr;
    QPointer<kit::TermsEditor> m_termsEditor;
    SettingsSwitchRow* m_autoPause = nullptr;
    QWidget* m_autoPauseMinutesRow = nullptr;
    QLabel* m_autoPauseMinutesValue = nullptr;
    QSlider* m_autoPauseMinutes = nullptr;
    QLabel* m_pauseTimeoutValue = nullptr;
    QSlider* m_pauseTimeout = nullptr;
    QLabel* m_proxySubtitle = nullptr;
    bool m_refreshing = false;
    platform::Subscription m_viewWatch;
    platform::Subscription m_loadWatch;
};

// The steps of one terms save, as the editor's change callback runs them (also for "重试").
QCoro::Task<void> saveTermsWithNotice(QPointer<QWidget> context, QStringList terms);

} // namespace norvale::settings
