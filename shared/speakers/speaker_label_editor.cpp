/*
 * Draws one speaker as a row and stores or removes the speaker's name. A row comes in two forms: a
 * named speaker with a delete button, or an unnamed one with an input field and a save button. The
 * input fields come from outside in a map by speaker id and are placed into the rows, so a typed
 * text can outlive a single row; dropStaleLabelFields removes those whose speaker is no longer
 * shown. The rows only call the given callbacks, while storeSpeakerLabel does the storing and
 * reports errors.
 */
#include "shared/speakers/speaker_label_editor.h"

#include "core/errors/error_messages.h"
#include "core/services/speaker_service.h"
#include "core/utils/code_points.h"
#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/widgets/color_dot.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::shared {

namespace {

// The tooltip doubles as the accessible name, since the button has no text. An empty action is
// allowed and makes a click do nothing.
QToolButton* iconButton(kit::AppIcon icon, const QColor& color, const QString& tooltip, const QString& key,
                        std::function<void()> action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(kit::appIcon(icon, color, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

} // namespace

QColor speakerColor(int speakerId)
{
    static const QColor colors[] = {QColor(0x2E, 0x7D, 0x4F), QColor(0x1F, 0x66, 0xC2),
                                    QColor(0xB4, 0x5F, 0x0E), QColor(0x65, 0x58, 0xC0),
                                    QColor(0x9C, 0x4D, 0xAC)};
    // In C++ the remainder of a negative number is negative, so 5 is added and the remainder taken
    // again. Id 7 gives 2; id -1 gives -1, then 4, and stays inside the table.
    const int index = ((speakerId % 5) + 5) % 5;
    return colors[index];
}

// Deletes the fields whose speaker id is missing from the shown list and removes their map entries
// together, so no dangling pointer stays in the map. Fields of speakers still shown are kept with
// their text.
void dropStaleLabelFields(QMap<qint32, QLineEdit*>& fields, const QList<SpeakerEntry>& shown, QWidget* owner)
{
    for (auto it = fields.begin(); it != fields.end();) {
        const qint32 id = it.key();
        if (std::none_of(shown.begin(), shown.end(),
                         [&](const SpeakerEntry& e) { return e.speakerId == id; })) {
            QLineEdit* field = it.value();
            // A field still placed in a row is hidden and moved to the owner first, so it has left
            // the row before it is deleted.
            if (field->parent() != owner) {
                field->hide();
                field->setParent(owner);
            }
            delete field;
            // erase returns the next entry; advancing the erased iterator would be invalid.
            it = fields.erase(it);
        } else {
            ++it;
        }
    }
}

SpeakerLabelEditor::SpeakerLabelEditor(const SpeakerEntry& speaker, QLineEdit* field,
                                       std::function<void()> onSave, std::function<void()> onDelete,
                                       QWidget* parent)
    : QWidget(parent), m_speaker(speaker)
{
    const QString id = QString::number(speaker.speakerId);
    setObjectName(QStringLiteral("speaker-label-") + id);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    // Takes a whole code point, so a character made of two UTF-16 units is not cut in half. Ids
    // count from 0 and are shown from 1: speaker 0 gets "1".
    const QString letter = speaker.isLabelled() ? core::leftCodePoints(*speaker.label, 1)
                                                : QString::number(speaker.speakerId + 1);
    auto* avatar = new kit::ColorDot(32, speakerColor(speaker.speakerId), this);
    avatar->setFont(theme.font(13, QFont::DemiBold));
    avatar->setText(letter);
    avatar->setObjectName(QStringLiteral("speaker-label-%1-avatar").arg(id));
    avatar->setAccessibleName(letter);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    if (speaker.isLabelled()) {
        // Isolated, a right-to-left name keeps its own order and still starts next to the avatar. A
        // name longer than the row is cut with an ellipsis, whole in its tooltip, so the row stays as
        // wide as its panel and its button in reach.
        auto* label = new kit::ElidedLabel(core::isolateBidi(*speaker.label), this);
        label->setFont(theme.font(13, QFont::Medium));
        label->setColor(colors.primaryText);
        label->setMinimumEllipses(1);
        label->setToolTip(*speaker.label);
        label->setAccessibleName(*speaker.label);
        label->setObjectName(QStringLiteral("speaker-label-%1-name").arg(id));
        row->addWidget(label, 1);
        row->addWidget(iconButton(kit::AppIcon::close, colors.secondaryText, QStringLiteral("删除姓名"),
                                  QStringLiteral("speaker-label-%1-delete").arg(id), std::move(onDelete),
                                  this));
        // A named speaker's row ends here; the passed field and onSave are left untouched.
        return;
    }
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(kit::createPlainLabel(QStringLiteral("发言人 %1").arg(speaker.speakerId + 1),
                                            theme.font(12), colors.secondaryText, this));
    if (field) {
        // The field becomes a Qt child of this row and would be deleted with it. Whoever wants to
        // keep it must give it another parent before the row is destroyed.
        field->setParent(this);
        field->setObjectName(QStringLiteral("speaker-label-%1-input").arg(id));
        field->setAccessibleName(QStringLiteral("发言人 %1 的姓名").arg(speaker.speakerId + 1));
        field->setFont(theme.font(13));
        field->disconnect(this);
        // The lambda takes a copy of onSave, because the original is moved into the save button
        // further down; this connection has to come first.
        QObject::connect(field, &QLineEdit::returnPressed, this, [onSave] {
            if (onSave) {
                onSave();
            }
        });
        // setParent hides a widget, so the field must be shown again explicitly.
        field->show();
        column->addWidget(new kit::DecoratedField(
            field, kit::compactFieldDecoration(this, QStringLiteral("输入姓名")), this));
    }
    row->addLayout(column, 1);
    QWidget* save = iconButton(kit::AppIcon::check, theme.scheme.primary, QStringLiteral("保存"),
                               QStringLiteral("speaker-label-%1-save").arg(id), std::move(onSave), this);
    // Replaces the plain "保存" set by iconButton, so the save buttons of several rows can be told
    // apart by their accessible names.
    save->setAccessibleName(QStringLiteral("保存发言人 %1 的姓名").arg(speaker.speakerId + 1));
    row->addWidget(save);
}

// Passes the label to the speaker service, none included, and waits for its result. True means it
// was stored and the context still exists.
QCoro::Task<bool> storeSpeakerLabel(QPointer<QWidget> context, QString meetingId, qint32 speakerId,
                                    std::optional<QString> label)
{
    auto service = platform::providers().read(core::speakerServiceProvider);
    QCoro::Task<core::Result<void>> labelling = service->label(meetingId, speakerId, label);
    const core::Result<void> result = co_await std::move(labelling);
    // False here says nothing about the storing, which may have succeeded; there is just no widget
    // left to update or to show an error on.
    if (!context) {
        co_return false;
    }
    if (result.isErr()) {
        kit::showAppError(context, core::errorMessageFor(result.error()));
        co_return false;
    }
    co_return true;
}

} // namespace norvale::shared
