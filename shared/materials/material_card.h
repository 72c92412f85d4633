#pragma once

// The materials card of a form: pick files, drop them, or paste a screenshot; each file is converted
// by the native core and handed to the form (onAdded); the card stores nothing itself. One batch
// converts at a time; while it does, the card takes no new files.

#include "core/records/capture_records.h"
#include "shared/meeting_form/form_section_card.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace norvale::shared {

struct PickedMaterialFile {
    QString path;
    QString name;
    bool operator==(const PickedMaterialFile&) const = default;
};

struct MaterialCardHooks {
    std::function<void(const core::PreMeetingMaterialInput&)> onAdded;
    std::function<void(int index)> onRemoved;
    std::function<void(int added, int failed)> onCompleted; // optional
    std::function<void(bool converting)> onConvertingChanged;
};

class MaterialCard : public FormSectionCard {
    Q_OBJECT
public:
    MaterialCard(QString keyPrefix, MaterialCardHooks hooks, bool acceptDrops, QWidget* parent = nullptr);

    // The form's materials, shown in order.
    void setMaterials(const QList<core::PreMeetingMaterialInput>& materials);
    void setDisabled(bool disabled);

    bool isConverting() const { return m_converting; }
    bool isDragging() const { return m_dragging; }

    // A screenshot from the clipboard; `showEmptyHint` tells when there is none.
    void pasteScreenshot(bool showEmptyHint = false);
    void pickFiles();
    // Files dropped or otherwise handed over, in order; ignored while converting or disabled.
    void dropFiles(const QStringList& paths);

    // Sets converting and tells the form.
    void setConverting(bool converting);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend struct MaterialCardFlows;
    void rebuild();
    void setDragging(bool dragging);
    bool takesFiles() const { return !m_converting && !m_disabled; }

    QString m_keyPrefix;
    MaterialCardHooks m_hooks;
    QList<core::PreMeetingMaterialInput> m_materials;
    bool m_disabled = false;
    bool m_converting = false;
    bool m_dragging = false;
    QPointer<QWidget> m_dropZone; // while the card has no materials
    QList<QToolButton*> m_removes;
    // The row whose remove button held the focus when it was removed: the rows made next give the
    // focus to the remove button that takes its place.
    std::optional<int> m_refocusRow;
    QPushButton* m_paste;
    QPushButton* m_pick;
    QWidget* m_content;
};

} // namespace norvale::shared
