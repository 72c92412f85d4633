#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace norvale::platform {

// The clipboard could not take the text.
class ClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system clipboard for plain text (copied answers, share links). The Qt backend writes through
// QClipboard; tests install FakeTextClipboard.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // Puts `text` on the clipboard as plain text; throws ClipboardError when it cannot.
    virtual void setText(const QString& text) = 0;
};

// The process-wide instance; tests replace it. Not owned; nullptr restores the Qt backend.
TextClipboard& textClipboard();
TextClipboard* setTextClipboard(TextClipboard* replacement);

// The Qt backend: the application's clipboard. Fails when there is no GUI application, or when the
// clipboard does not hold the text afterwards.
class QtTextClipboard final : public TextClipboard {
public:
    void setText(const QString& text) override;
};

// A clipboard that keeps what it was given, for tests; it can be told to refuse.
class FakeTextClipboard final : public TextClipboard {
public:
    void setText(const QString& text) override;

    // Every text taken, in order.
    QStringList texts;
    // When set, every later setText throws ClipboardError with this message and keeps nothing.
    std::optional<QString> failure;
};

// Installs a FakeTextClipboard for the lifetime of the object (tests).
class ScopedFakeTextClipboard {
public:
    ScopedFakeTextClipboard() : m_previous(setTextClipboard(&m_clipboard)) {}
    ~ScopedFakeTextClipboard() { setTextClipboard(m_previous); }
    ScopedFakeTextClipboard(const ScopedFakeTextClipboard&) = delete;
    ScopedFakeTextClipboard& operator=(const ScopedFakeTextClipboard&) = delete;

    FakeTextClipboard* operator->() { return &m_clipboard; }
    FakeTextClipboard& get() { return m_clipboard; }

private:
    FakeTextClipboard m_clipboard;
    TextClipboard* m_previous;
};

} // namespace norvale::platform
