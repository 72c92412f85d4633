#pragma once

// The labelling rows of a speakers panel, one per speaker, kept and changed in place when the list
// changes: the field being typed in keeps its focus, caret and text whatever a reload brings.

#include "shared/speakers/speakers_controller.h"

#include <QList>
#include <QMap>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace norvale::shared {

class SpeakerLabelEditor;

class SpeakerRows {
public:
    using MakeRow = std::function<SpeakerLabelEditor*(const SpeakerEntry&)>;

    // `fields` are the panel's name fields by speaker; a row that goes gives its field back to
    // `fieldOwner` first. `makeRow` makes a speaker's row, a child of the layout's widget.
    SpeakerRows(const QMap<qint32, QLineEdit*>& fields, QWidget* fieldOwner, MakeRow makeRow);

    // The layout the rows stand in, set once the panel has built it.
    void attach(QVBoxLayout* layout) { m_layout = layout; }
    QVBoxLayout* layout() const { return m_layout; }

    // `speakers` in order in the layout's first places: a speaker's row stays while its entry is
    // unchanged, and is made again when the entry changed.
    void show(const QList<SpeakerEntry>& speakers);
    // Every row goes.
    void clear();

private:
    void drop(qint32 speakerId);

    const QMap<qint32, QLineEdit*>& m_fields;
    QWidget* m_fieldOwner;
    MakeRow m_makeRow;
    QVBoxLayout* m_layout = nullptr;
    QMap<qint32, SpeakerLabelEditor*> m_rows;
};

} // namespace norvale::shared
