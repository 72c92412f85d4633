/*
 * Takes typed or pasted text apart into terms, checks them one by one and shows the accepted ones
 * as chips. Input reaches commitTerms by Enter, the add button or a queued call from onEdited.
 * Commits and removals change m_terms first, then rebuild the chips and the status line, and tell
 * the owner last. m_given remembers the list the owner last handed over, so that setTerms can tell
 * whether the user has diverged from it. The height of the chip area follows its content through
 * resizeChipsArea, which the event filter also calls when widths or layouts change.
 */
#include "kit/widgets/terms_editor.h"

#include "core/utils/code_points.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/flow_layout.h"
#include "kit/widgets/form_field_decoration.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace norvale::kit {

namespace {

// The tallest the chip area grows, in logical pixels; beyond it the chips scroll.
constexpr int kChipsMaxHeight = 132;

const QRegularExpression& separators()
{
    // Compiled once, on first use. A CRLF counts as two separators with an empty piece between
    // them, which splitTerms drops.
    static const QRegularExpression pattern(QStringLiteral("[,，、；;\\r\\n\\x{2028}\\x{2029}]"));
    return pattern;
}

// Keeps the first of equal terms and the order of the rest: A, B, A gives A, B. The comparison is
// exact, so case matters.
QStringList withoutRepeats(const QStringList& terms)
{
    QStringList unique;
    for (const QString& term : terms) {
        if (!unique.contains(term)) {
            unique << term;
        }
    }
    return unique;
}

} // namespace

// Repeats are kept here; validateTerm turns them down later. " AI，，KPI;" splits into " AI", "",
// "KPI" and "", which leaves "AI" and "KPI".
QStringList splitTerms(const QString& input)
{
    QStringList parts;
    for (const QString& piece : input.split(separators())) {
        const QString part = piece.trimmed();
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    return parts;
}

// The order of the checks decides which message the user sees: with a full list even a repeated or
// overlong term gets the message about the limit. The term is taken as it stands, so callers trim
// it first, as splitTerms does.
std::optional<QString> validateTerm(const QString& term, const QStringList& terms)
{
    if (term.isEmpty()) {
        return QStringLiteral("术语不能为空");
    }
    // With 59 terms one more still fits; with 60 nothing does.
    if (terms.size() >= kMaxTerms) {
        return QStringLiteral("最多添加 %1 个术语").arg(kMaxTerms);
    }
    if (core::weightedTermLength(term) > core::kMaxTermWeight) {
        return QStringLiteral("「%1」太长：术语限 5 个汉字或 10 个字母以内").arg(term);
    }
    // An exact match: "AI" and "ai" count as two terms.
    if (terms.contains(term)) {
        return QStringLiteral("「%1」已添加，已自动去重").arg(term);
    }
    return std::nullopt;
}

// The list is copied into m_terms before it is moved into m_given. Members are initialised in the
// order the class declares them, so m_terms must stay declared ahead of m_given, or it would be
// built from an emptied list.
TermsEditor::TermsEditor(QStringList terms, std::function<void(QStringList)> onChanged,
                         const QString& inputKey, QWidget* parent)
    : QWidget(parent), m_terms(withoutRepeats(terms)), m_given(std::move(terms)),
      m_onChanged(std::move(onChanged)), m_heightAnimation(new QVariantAnimation(this))
{
    const AppTheme& theme = appThemeOf(parent);
    const AppColors& colors = appColorsOf(parent);
    const AppColorScheme& scheme = theme.scheme;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Input row.
    m_input = new QLineEdit(this);
    m_input->setObjectName(inputKey);
    m_input->setFont(theme.font(15));
    InputDecoration decoration;
    decoration.hint = QStringLiteral("输入后按回车添加，如：张总、AI、KPI");
    decoration.hintColor = colors.secondaryText;
    decoration.fillColor = colors.subtleSurface;
    decoration.contentPadding = QMargins(16, 14, 16, 14);
    decoration.enabledBorder = FieldBorder{1, scheme.outlineVariant, 12};
    decoration.focusedBorder = FieldBorder{2, scheme.primary, 12};
    // A one-line field whose hint shows whole: where the row is narrow (the onboarding card) the hint
    // is drawn smaller.
    decoration.hintShrinks = true;
    auto* field = new DecoratedField(m_input, decoration, this);
    m_addButton = createAppButton(AppButtonStyle::tonal, QStringLiteral("添加"), this);
    m_addButton->setObjectName(QStringLiteral("terms-add"));
    auto* inputRow = new QHBoxLayout();
    inputRow->setSpacing(8);
    inputRow->addWidget(field, 1);
    inputRow->addWidget(m_addButton, 0, Qt::AlignVCenter);
    column->addLayout(inputRow);

    column->addSpacing(6);
    column->addWidget(createPlainLabel(QStringLiteral("可添加人名、缩写、项目名或行业术语"), theme.font(12),
                                       colors.secondaryText, this));

    // Chips.
    m_chipsBox = new QWidget(this);
    // The gap above the chips belongs to this box and not to the outer column, so hiding the box
    // when there are no terms takes the gap away too.
    auto* chipsBoxLayout = new QVBoxLayout(m_chipsBox);
    chipsBoxLayout->setContentsMargins(0, 10, 0, 0);
    m_chipsArea = new QScrollArea(m_chipsBox);
    m_chipsArea->setObjectName(QStringLiteral("terms-chips"));
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setWidgetResizable(true);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chipsArea->viewport()->setAutoFillBackground(false);
    applySlimScrollBar(m_chipsArea);
    // Tab goes through the chips' delete buttons (the area scrolls to the one focused), not the
    // area itself.
    m_chipsArea->setFocusPolicy(Qt::NoFocus);
    m_chipsContent = new QWidget(m_chipsArea);
    m_chipsLayout = new FlowLayout(m_chipsContent, 6);
    m_chipsArea->setWidget(m_chipsContent);
    // Taking the widget turns its background filling on; the chips lie on the card's own surface.
    m_chipsContent->setAutoFillBackground(false);
    // A new viewport width can wrap the chips into more or fewer rows, so its resizes are watched
    // as well.
    m_chipsArea->viewport()->installEventFilter(this);
    // New chips report their real size only once polished and laid out: the area follows.
    m_chipsContent->installEventFilter(this);
    chipsBoxLayout->addWidget(m_chipsArea);
    column->addWidget(m_chipsBox);

    m_counter = createPlainLabel(QString(), theme.font(12), colors.secondaryText, this);
    m_counter->setObjectName(QStringLiteral("terms-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addSpacing(8);
    column->addWidget(m_counter);

    m_errorLabel = createPlainLabel(QString(), theme.font(13), scheme.error, this);
    m_errorLabel->setObjectName(QStringLiteral("terms-error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_errorLabel);

    m_heightAnimation->setDuration(180);
    m_heightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_chipsArea->setFixedHeight(value.toInt()); });

    connect(m_addButton, &QPushButton::clicked, this, &TermsEditor::commitTerms);
    connect(m_input, &QLineEdit::returnPressed, this, &TermsEditor::commitTerms);
    // textEdited reports the user's edits but not setText. This matters because commitTerms puts
    // rejected parts back joined with a separator: with textChanged, that would queue another
    // commit of the same parts, again and again.
    connect(m_input, &QLineEdit::textEdited, this, &TermsEditor::onEdited);

    // The editor is not visible yet, so this first build sets the height at once, without
    // animation.
    rebuildChips();
    refreshStatus();
}

// Does not call m_onChanged, since the list comes from the owner. Say the owner gave [A] and the
// user added B: when the owner then passes [A, B] back, the own list differs from the old m_given
// and stays as it is, but m_given becomes [A, B]. The two match again, so the next different list
// is taken over.
void TermsEditor::setTerms(const QStringList& terms)
{
    // Must be worked out before m_given is overwritten below.
    const bool untouched = m_terms == m_given;
    const bool changed = terms != m_given;
    m_given = terms;
    if (changed && untouched) {
        m_terms = terms;
        rebuildChips();
        refreshStatus();
    }
}

void TermsEditor::onEdited(const QString& text)
{
    // One queued commit is enough for several edits, because commitTerms reads the input when it
    // runs and not when it was queued.
    if (m_commitQueued || !text.contains(separators())) {
        return;
    }
    // After the edit has settled (a paste arrives as one edit), like a press of Enter.
    m_commitQueued = true;
    // Queued with the editor as its context, so the call is dropped if the editor is destroyed
    // first. The flag is cleared before the commit so that later edits can queue a new one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_commitQueued = false;
            commitTerms();
        },
        Qt::QueuedConnection);
}

// Each part is checked against the list as it has grown so far. With an empty list, "AI、AI" adds
// the first and refuses the second as a repeat, which leaves "AI" in the input with the message
// about it.
void TermsEditor::commitTerms()
{
    const QStringList parts = splitTerms(m_input->text());
    // Nothing but blanks and separators: the input, the list and any message shown stay as they
    // are.
    if (parts.isEmpty()) {
        return;
    }
    QStringList rejected;
    std::optional<QString> lastError;
    bool appended = false;
    for (const QString& part : parts) {
        if (std::optional<QString> error = validateTerm(part, m_terms)) {
            rejected << part;
            lastError = std::move(error);
        } else {
            m_terms << part;
            appended = true;
        }
    }
    // Also clears an older message when this commit had no rejections.
    m_error = lastError;
    if (rejected.isEmpty()) {
        m_input->clear();
    } else if (const QString kept = rejected.join(QStringLiteral("、")); m_input->text() != kept) {
        m_input->setText(kept);
    }
    if (appended) {
        rebuildChips();
    }
    refreshStatus();
    // Called once per commit, however many terms were added, and after the editor's own state is
    // complete, so the owner may call setTerms from inside the callback.
    if (appended && m_onChanged) {
        m_onChanged(QStringList(m_terms));
    }
}

void TermsEditor::removeTerm(const QString& term)
{
    const qsizetype at = m_terms.indexOf(term);
    if (at < 0) {
        return;
    }
    // Asked before the rebuild, which hides the old chips and so takes the focus away from them.
    const bool focusInChips = m_chipsContent->isAncestorOf(QApplication::focusWidget());
    m_terms.removeAt(at);
    m_error.reset();
    rebuildChips();
    refreshStatus();
    if (focusInChips) {
        // A chip deleted by the keyboard hands the focus to the chip now in its place (or the
        // last), else to the input, not on to whatever follows the editor.
        QWidget* next = m_input;
        if (!m_terms.isEmpty()) {
            // Of three terms, deleting the one at 0 focuses the new one at 0; deleting the one at
            // 2 gives min(2, 1) = 1, the new last. The index fits the layout because rebuildChips
            // adds one chip per term, in list order.
            const int index = static_cast<int>(std::min(at, m_terms.size() - 1));
            next = m_chipsLayout->itemAt(index)->widget()->findChild<QToolButton*>();
        }
        next->setFocus(Qt::TabFocusReason);
    }
    if (m_onChanged) {
        m_onChanged(QStringList(m_terms));
    }
}

// Builds the chips anew from m_terms instead of patching them, so positions in the layout and in
// the list agree afterwards.
void TermsEditor::rebuildChips()
{
    // The old chips go later: one of them may be running the click that brought us here.
    while (QLayoutItem* item = m_chipsLayout->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            // The old chip lives on until the event loop deletes it; without its name, a lookup by
            // name finds the new chip of the same term.
            chip->setObjectName(QString());
            chip->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from the chip widget and has to be
        // deleted here.
        delete item;
    }
    const AppTheme& theme = appThemeOf(this);
    const AppColors& colors = appColorsOf(this);
    QWidget* previous = m_addButton; // the chips follow the add button in the Tab order
    for (const QString& term : m_terms) {
        auto* chip = new QFrame(m_chipsContent);
        chip->setObjectName(QStringLiteral("terms-chip-") + term);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setProperty("term", term);
        // The style sheet below selects on this property. QLabel derives from QFrame, so a plain
        // QFrame selector would draw the border around the chip's label too.
        chip->setProperty("termChip", true);
        chip->setStyleSheet(QStringLiteral("QFrame[termChip=\"true\"] { background-color: %1; border: 1px "
                                           "solid %2; border-radius: 8px; }")
                                .arg(cssColor(colors.subtleSurface), cssColor(theme.scheme.outlineVariant)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 4, 6, 4);
        row->setSpacing(4);
        auto* label = createPlainLabel(term, theme.font(13), theme.scheme.onSurface, chip);
        row->addWidget(label);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("terms-chip-delete"));
        remove->setIcon(appIcon(AppIcon::close, colors.secondaryText, 14));
        remove->setIconSize(QSize(14, 14));
        remove->setToolTip(QStringLiteral("删除"));
        remove->setAccessibleName(QStringLiteral("删除 ") + term);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setAutoRaise(true);
        remove->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; border: none; padding: 1px; }"
                           "QToolButton:hover { background-color: %1; border-radius: 4px; }")
                .arg(cssColor(withOpacity(theme.scheme.onSurface, 0.08))));
        // The term is captured by value and looked up again on the click, so the button does not
        // depend on a position in the list.
        connect(remove, &QToolButton::clicked, this, [this, term] { removeTerm(term); });
        row->addWidget(remove);
        QWidget::setTabOrder(previous, remove);
        previous = remove;
        m_chipsLayout->addWidget(chip);
    }
    m_chipsBox->setVisible(!m_terms.isEmpty());
    resizeChipsArea(isVisible());
}

// Fits the area to the wrapped chips, up to kChipsMaxHeight: chips 90 high give 90, chips 200 high
// give 132 and a scroll bar.
void TermsEditor::resizeChipsArea(bool animate)
{
    // The chips wrap within the viewport; the width of the whole area stands in while the viewport
    // has none.
    const int width =
        m_chipsArea->viewport()->width() > 0 ? m_chipsArea->viewport()->width() : m_chipsArea->width();
    const int target = std::min(m_chipsLayout->heightForWidth(std::max(width, 1)), kChipsMaxHeight);
    const int current = m_chipsArea->height();
    // Each animation step resizes the viewport, which comes back here through eventFilter with
    // animate false. Without this return, the first step would stop the animation and jump to the
    // end.
    if (m_heightAnimation->state() == QAbstractAnimation::Running &&
        m_heightAnimation->endValue().toInt() == target) {
        return;
    }
    m_heightAnimation->stop();
    if (!animate || current == target) {
        m_chipsArea->setFixedHeight(target);
        return;
    }
    // Starts from the present height, so a target that changes midway continues from there without
    // a jump.
    m_heightAnimation->setStartValue(current);
    m_heightAnimation->setEndValue(target);
    m_heightAnimation->start();
}

void TermsEditor::refreshStatus()
{
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_terms.size()).arg(kMaxTerms));
    m_errorLabel->setText(m_error.value_or(QString()));
    // Hidden without an error, so that the empty label takes no room in the column.
    m_errorLabel->setVisible(m_error.has_value());
}

// Only watches: the events go on to their receivers. A resize is followed at once, so the area
// keeps up with the window, while a layout change of the chips is animated when the editor is
// visible.
bool TermsEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chipsArea->viewport() && event->type() == QEvent::Resize) {
        resizeChipsArea(false);
    } else if (watched == m_chipsContent && event->type() == QEvent::LayoutRequest) {
        resizeChipsArea(isVisible());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace norvale::kit
