/*
 * Shows the section navigation beside a scrolling column and swaps that column's content as the
 * route changes. The host turns each route match into a view and passes it to setView(), which
 * builds the new content and either cross-fades to it or replaces it at once. Incoming and
 * outgoing content share one grid cell, and finishFade() brings the page back to a single content
 * before another swap starts. Separately, the page watches the settings load and reports a
 * failure, whether it happened before the page opened or while it is showing.
 */
#include "settings/settings_page.h"

#include "core/config/settings_controller.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "settings/settings_navigation.h"
#include "settings/settings_section_bodies.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace norvale::settings {

namespace {

// Whether the router has let the page holding `widget` go (it is deleted on a later turn).
bool isRetired(const QWidget* widget)
{
    // The walk starts at the widget itself and goes up through its parents, so it works however
    // deep the page sits inside the routed one. A null widget gives false.
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (platform::isRetiredPage(up)) {
            return true;
        }
    }
    return false;
}

} // namespace

SettingsPage::SettingsPage(SettingsSectionView view, QWidget* parent)
    : QWidget(parent), m_view(std::move(view))
{
    setObjectName(QStringLiteral("page-settings"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Read from m_view, because the parameter has already been moved from.
    m_navigation = new SettingsNavigation(m_view.location, this);
    row->addWidget(m_navigation);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settings-content-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(m_scroll);
    m_stage = new QWidget(m_scroll);
    m_stage->setObjectName(QStringLiteral("settings-content-stage"));
    m_stack = new QGridLayout(m_stage);
    m_stack->setContentsMargins(32, 24, 32, 32);
    // The empty second row takes the spare height, which keeps short content at the top.
    m_stack->setRowStretch(1, 1);
    m_scroll->setWidget(m_stage);
    row->addWidget(m_scroll, 1);

    m_content = buildContent(m_view);
    m_stack->addWidget(m_content, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    // The content's width follows the viewport, so the resize events that matter are the
    // viewport's, not this page's.
    m_scroll->viewport()->installEventFilter(this);

    // Reading the controller creates it, which starts the one settings load.
    auto& controller = platform::providers().notifier(core::settingsControllerProvider);
    // Recorded before the watch starts, so a failure that is already there does not count as a new
    // one in onLoadState(); the queued call below reports it instead.
    m_previousLoadFailed = controller.state().loadFailed;
    if (m_previousLoadFailed) {
        // After the first frame, if the page is still there.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Qt drops the queued call if the page is destroyed first, but a retired page
                // still exists until its deletion and has to be ruled out here.
                if (isRetired(this)) {
                    return;
                }
                // Read again, because the failure may have been cleared between queueing and
                // running.
                const core::SettingsLoadState state =
                    platform::providers().read(core::settingsControllerProvider);
                if (state.loadFailed) {
                    showLoadFailedNotice();
                }
            },
            Qt::QueuedConnection);
    }
    m_loadWatch =
        platform::providers().watch(core::settingsControllerProvider,
                                    [this](const core::SettingsLoadState& state) { onLoadState(state); });
}

SettingsPage::~SettingsPage() = default;

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        fitContentWidth();
    }
    // The resize is observed, not consumed, so the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

// With side margins of 32 each, a viewport 1000 wide leaves 936, capped to 760, while one 600 wide
// gives 536. Both contents are resized during a fade so that they stay aligned. A width of zero or
// less, as in a tiny viewport, leaves them as they are.
void SettingsPage::fitContentWidth()
{
    const QMargins margins = m_stack->contentsMargins();
    const int width =
        std::min(kSettingsContentMaxWidth, m_scroll->viewport()->width() - margins.left() - margins.right());
    for (QWidget* content : {m_content.data(), m_outgoing.data()}) {
        if (content != nullptr && width > 0) {
            content->setFixedWidth(width);
        }
    }
}

void SettingsPage::onLoadState(const core::SettingsLoadState& state)
{
    // Only the step from not failed to failed shows the notice; further updates that still carry
    // the flag stay silent.
    const bool rose = state.loadFailed && !m_previousLoadFailed;
    m_previousLoadFailed = state.loadFailed;
    if (rose) {
        showLoadFailedNotice();
    }
}

void SettingsPage::showLoadFailedNotice()
{
    kit::showAppError(this, QStringLiteral("设置加载失败，显示为默认值"));
    // Resetting the flag lets the next failed load count as a new rise.
    m_previousLoadFailed = false;
    platform::providers().notifier(core::settingsControllerProvider).clearLoadFailed();
}

// The result is a child of the stage but not yet in the grid; the caller places it and, after
// construction, also sizes and shows it.
QWidget* SettingsPage::buildContent(const SettingsSectionView& view)
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* content = new QWidget(m_stage);
    content->setObjectName(QStringLiteral("page-settings-") + settingsSegmentOf(view.location));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = kit::createPlainLabel(settingsSectionTitleFor(view.location),
                                          theme.font(22, QFont::DemiBold), theme.scheme.onSurface, content);
    title->setObjectName(QStringLiteral("settings-section-heading"));
    column->addWidget(title);
    column->addSpacing(20);
    QWidget* body = buildSettingsSectionBody(view, content);
    column->addWidget(body);
    return content;
}

void SettingsPage::setView(SettingsSectionView view)
{
    if (view == m_view) {
        return;
    }
    // Compared before m_view is overwritten, since the old location is lost after that.
    const bool moved = view.location != m_view.location;
    m_view = std::move(view);
    m_navigation->setLocation(m_view.location);
    QWidget* incoming = buildContent(m_view);
    if (moved) {
        m_scroll->verticalScrollBar()->setValue(0);
        crossFadeTo(incoming);
        return;
    }
    // The same section with other arguments: swapped at once.
    finishFade();
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater(); // maybe inside one of its own clicks
    }
    m_content = incoming;
    m_stack->addWidget(incoming, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    fitContentWidth();
    incoming->show();
}

void SettingsPage::crossFadeTo(QWidget* incoming)
{
    // Ends a fade still in progress, so at most two contents are in the cell. Going from A to B
    // and then quickly to C drops A at once and fades from B to C.
    finishFade();
    m_outgoing = m_content;
    m_content = incoming;
    m_stack->addWidget(incoming, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    fitContentWidth();
    incoming->show();
    auto* inEffect = new QGraphicsOpacityEffect(incoming);
    inEffect->setOpacity(0);
    incoming->setGraphicsEffect(inEffect);
    QGraphicsOpacityEffect* outEffect = nullptr;
    if (m_outgoing) {
        // It still overlaps the incoming section while fading, so it must not take clicks.
        m_outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        outEffect = new QGraphicsOpacityEffect(m_outgoing);
        m_outgoing->setGraphicsEffect(outEffect);
    }
    auto* fade = new QVariantAnimation(this);
    fade->setObjectName(QStringLiteral("settings-cross-fade"));
    fade->setDuration(kSettingsFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Each effect belongs to its widget and dies with it, or when the widget's effect is replaced,
    // so the animation holds guarded pointers.
    const QPointer<QGraphicsOpacityEffect> inGuard(inEffect);
    const QPointer<QGraphicsOpacityEffect> outGuard(outEffect);
    connect(fade, &QVariantAnimation::valueChanged, this, [inGuard, outGuard](const QVariant& value) {
        const qreal level = value.toReal();
        if (inGuard) {
            inGuard->setOpacity(level);
        }
        if (outGuard) {
            // The two opacities add up to 1: at level 0.25 the incoming content has 0.25 and the
            // outgoing 0.75.
            outGuard->setOpacity(1.0 - level);
        }
    });
    connect(fade, &QVariantAnimation::finished, this, &SettingsPage::finishFade);
    m_fade = fade;
    fade->start();
}

// Runs at the natural end of a fade and also before any new swap. Each part checks for null, so
// calling it with no fade running is harmless.
void SettingsPage::finishFade()
{
    if (m_fade) {
        QVariantAnimation* fade = m_fade;
        // Cleared and disconnected before stopping, so the animation cannot call back into this
        // page. Deletion is deferred because this may be running inside its own finished signal.
        m_fade = nullptr;
        fade->disconnect(this);
        fade->stop();
        fade->deleteLater();
    }
    if (m_outgoing) {
        m_stack->removeWidget(m_outgoing);
        m_outgoing->hide();
        m_outgoing->deleteLater();
        m_outgoing = nullptr;
    }
    if (m_content) {
        // Removing the effect deletes it and returns the content to full opacity, even when the
        // fade was cut short.
        m_content->setGraphicsEffect(nullptr);
    }
}

SettingsSectionHost::SettingsSectionHost(SettingsSectionView view, QWidget* parent)
    : QWidget(parent), m_page(new SettingsPage(std::move(view), this))
{
    setObjectName(QStringLiteral("settings-section-host"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_page);
}

// The same page object is kept across section routes, which is what makes a cross-fade between
// them possible.
void SettingsSectionHost::routeUpdated(const platform::RouteMatch& match)
{
    m_page->setView(SettingsSectionView::fromMatch(match));
}

} // namespace norvale::settings
