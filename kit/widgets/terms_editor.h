#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace norvale::kit {

class FlowLayout;

// The most common terms a user keeps.
inline constexpr int kMaxTerms = 60;

// The parts of an input between the separators "," "，" "、" "；" ";" and line breaks, each trimmed,
// empty parts dropped.
QStringList splitTerms(const QString& input);

// Why `term` cannot join `terms`, or none when it can: empty, the list is full, too long (weighted
// length over 10) or already there.
std::optional<QString> validateTerm(const QString& term, const QStringList& terms);

// The editor of the user's common terms: an input with an "添加" button, the terms as deletable chips,
// a counter "<n> / 60" and one error line. Enter, the button, or an edit that leaves a separator in
// the input commit it: every part is checked in turn and appended when valid; the rejected parts
// stay in the input (joined with "、") and the last rejection's message is shown. Every change of
// the list is reported through `onChanged` with a copy; the editor never stores the terms itself.
class TermsEditor : public QWidget {
    Q_OBJECT
public:
    TermsEditor(QStringList terms, std::function<void(QStringList)> onChanged, const QString& inputKey,
                QWidget* parent = nullptr);

    // The editor's own list.
    QStringList terms() const { return m_terms; }
    // The parent's list changed: taken over as given when the own list still equals the list the
    // parent gave before (that is, the user changed nothing in between).
    void setTerms(const QStringList& terms);

    std::optional<QString> errorText() const { return m_error; }
    QLineEdit* input() const { return m_input; }

    // Commits what the input holds.
    void commitTerms();
    // Deletes one term, as its chip's close button does.
    void removeTerm(const QString& term);

private:
    void onEdited(const QString& text);
    void rebuildChips();
    void refreshStatus();
    void resizeChipsArea(bool animate);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QStringList m_terms;
    QStringList m_given;
    std::function<void(QStringList)> m_onChanged;
    std::optional<QString> m_error;
    bool m_commitQueued = false;

    QLineEdit* m_input;
    QPushButton* m_addButton;
    QWidget* m_chipsBox;
    QScrollArea* m_chipsArea;
    QWidget* m_chipsContent;
    FlowLayout* m_chipsLayout;
    QLabel* m_counter;
    QLabel* m_errorLabel;
    QVariantAnimation* m_heightAnimation;
};

} // namespace norvale::kit
