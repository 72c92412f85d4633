#pragma once

// The import page's own widgets and the small pieces its views are built of: the drop area and
// the cards that follow a drag, the steps of the progress view, and the label and icon helpers.

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "library/import/import_page.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace norvale::kit {
class ElidedLabel;
} // namespace norvale::kit

namespace norvale::library {

inline const QString kImportTag = QStringLiteral("importing");
inline constexpr int kImportTitleMaxLength = 100;
inline constexpr int kImportAgendaMaxLength = 500;
inline constexpr int kImportHoverMs = 200;
inline constexpr int kImportContentWidth = 1040;

// `from` moved towards `to` by `t` (0..1), every channel alpha included.
QColor mixColors(const QColor& from, const QColor& to, qreal t);

// A plain-text label in the theme's font at `size` and `weight`, keyed when `key` is given.
QLabel* importLabel(const QString& text, int size, QFont::Weight weight, const QColor& color, QWidget* parent,
                    const QString& key = QString());

// An icon in a rounded square of a light tint of the primary colour.
QWidget* importTintedIcon(const QIcon& icon, int box, int size, QWidget* parent);

// A one-line label that ends in an ellipsis when it does not fit; its tooltip is the whole text.
kit::ElidedLabel* importElidedLabel(int size, QFont::Weight weight, const QColor& color, QWidget* parent,
                                    const QString& key);

// A plain card: white, rounded, with a thin outline.
class ImportPlainCard : public QFrame {
public:
    explicit ImportPlainCard(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kit::appColorsOf(this).border, 1));
        painter.setBrush(theme.scheme.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A drop target for local files: tells when files come over it, leave it and are dropped.
class ImportDropArea : public QWidget {
public:
    ImportDropArea(QWidget* parent, std::function<void(bool)> onHover,
                   std::function<void(QStringList)> onDrop)
        : QWidget(parent), m_onHover(std::move(onHover)), m_onDrop(std::move(onDrop))
    {
        setAcceptDrops(true);
    }

    static QStringList localFiles(const QMimeData* data)
    {
        QStringList paths;
        if (data == nullptr) {
            return paths;
        }
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        return paths;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (localFiles(event->mimeData()).isEmpty()) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        m_onHover(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        event->accept();
        m_onHover(false);
    }
    void dropEvent(QDropEvent* event) override
    {
        const QStringList paths = localFiles(event->mimeData());
        event->acceptProposedAction();
        m_onDrop(paths);
    }

private:
    std::function<void(bool)> m_onHover;
    std::function<void(QStringList)> m_onDrop;
};

// A card whose fill and border follow the drag over it, animated over 200 ms. The picker card sits in
// a pressable that takes a click anywhere on it.
class ImportDropCard : public QFrame {
public:
    enum class Look { picker, form };

    ImportDropCard(Look look, QWidget* parent) : QFrame(parent), m_look(look)
    {
        m_animation.setDuration(kImportHoverMs);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_level = value.toReal();
            update();
        });
    }

    void setHovering(bool hovering)
    {
        if (hovering == m_hovering) {
            return;
        }
        m_hovering = hovering;
        m_animation.stop();
        m_animation.setStartValue(m_level);
        m_animation.setEndValue(hovering ? 1.0 : 0.0);
        m_animation.start();
    }
    bool isHovering() const { return m_hovering; }
    // 0 idle, 1 hovered; between while the change runs.
    qreal level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const kit::AppColors& colors = kit::appColorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal width;
        QColor border;
        QColor fill = theme.scheme.surface;
        if (m_look == Look::picker) {
            width = 1.0 + m_level;
            border = mixColors(colors.border, theme.scheme.primary, m_level);
            fill = mixColors(theme.scheme.surface,
                             mixColors(theme.scheme.surface, theme.scheme.primary, 0.06), m_level);
        } else {
            width = 0.5 + m_level;
            border = mixColors(theme.scheme.outlineVariant, theme.scheme.primary, m_level);
        }
        painter.setPen(QPen(border, width));
        painter.setBrush(fill);
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16, 16);
    }

private:
    Look m_look;
    bool m_hovering = false;
    qreal m_level = 0;
    QVariantAnimation m_animation;
};

// The icon of one step: a check mark on a filled badge, a spinner on a primary badge, or an empty
// ring.
class StageIcon : public QWidget {
public:
    explicit StageIcon(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(24, 24);
        m_spin.setDuration(1000);
        m_spin.setStartValue(0);
        m_spin.setEndValue(360);
        m_spin.setLoopCount(-1);
        QObject::connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toInt();
            update();
        });
    }
    void setState(StageState state)
    {
        m_state = state;
        setProperty("stageState", static_cast<int>(state));
        if (state == StageState::inProgress && isVisible()) {
            m_spin.start();
        } else if (state != StageState::inProgress) {
            m_spin.stop();
        }
        update();
    }

protected:
    void showEvent(QShowEvent*) override
    {
        if (m_state == StageState::inProgress) {
            m_spin.start();
        }
    }
    void hideEvent(QHideEvent*) override { m_spin.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        switch (m_state) {
        case StageState::done: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.scheme.primary);
            painter.drawEllipse(box);
            kit::paintAppIcon(painter, box.adjusted(4, 4, -4, -4), kit::AppIcon::check, Qt::white);
            break;
        }
        case StageState::inProgress:
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.scheme.primary);
            painter.drawEllipse(box);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(6.5, 6.5, 11, 11), -m_angle * 16, 270 * 16);
            break;
        case StageState::pending:
            painter.setPen(QPen(theme.scheme.outlineVariant, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
            break;
        }
    }

private:
    StageState m_state = StageState::pending;
    int m_angle = 0;
    QVariantAnimation m_spin;
};

// One step of the progress view: icon, title with its line, status at the right, optional bar.
class ImportStageRow : public QWidget {
public:
    ImportStageRow(const QString& key, QWidget* parent) : QWidget(parent)
    {
        setObjectName(key);
        const kit::AppColors& colors = kit::appColorsOf(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        m_icon = new StageIcon(this);
        m_icon->setObjectName(key + QStringLiteral("-icon"));
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title =
            importLabel(QString(), 13, QFont::Medium, colors.text, this, key + QStringLiteral("-title"));
        m_line = importLabel(QString(), 12, QFont::Normal, colors.secondaryText, this,
                             key + QStringLiteral("-line"));
        m_line->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_line);
        row->addLayout(texts, 1);
        m_status = importLabel(QString(), 12, QFont::Normal, colors.secondaryText, this,
                               key + QStringLiteral("-status"));
        row->addWidget(m_status, 0, Qt::AlignTop);
        column->addLayout(row);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(key + QStringLiteral("-bar"));
        m_bar->setRange(0, 1000);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        m_bar->setStyleSheet(
            QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                           "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                .arg(kit::cssColor(kit::appThemeOf(parent).scheme.surfaceContainerHighest),
                     kit::cssColor(kit::appThemeOf(parent).scheme.primary)));
        auto* barRow = new QHBoxLayout;
        barRow->setContentsMargins(36, 0, 0, 0);
        barRow->addWidget(m_bar);
        column->addLayout(barRow);
    }

    void display(const ImportStage& stage)
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const kit::AppColors& colors = kit::appColorsOf(this);
        m_icon->setState(stage.state);
        m_title->setText(stage.title);
        m_line->setText(stage.line.value_or(QString()));
        m_line->setVisible(stage.line.has_value());
        m_status->setText(stage.status);
        m_status->setFont(theme.font(12, stage.emphasised ? QFont::DemiBold : QFont::Normal));
        QPalette palette = m_status->palette();
        palette.setColor(QPalette::WindowText,
                         stage.emphasised ? theme.scheme.primary : colors.secondaryText);
        m_status->setPalette(palette);
        m_bar->setVisible(stage.progress.has_value());
        m_bar->setValue(static_cast<int>(std::lround(stage.progress.value_or(0) * 1000)));
    }

private:
    StageIcon* m_icon;
    QLabel* m_title;
    QLabel* m_line;
    QLabel* m_status;
    QProgressBar* m_bar;
};

} // namespace norvale::library
