#pragma once

// The page of a legal document (/terms, /privacy): a top bar with "返回" and the title, and the
// document's Markdown asset; a blank or unreadable asset shows the load error view instead.

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace norvale::shell {

// The folder the asset paths start from (data beside the program) unless a test set another.
QString appAssetRoot();
void setAppAssetRoot(const QString& dir);

class LegalDocumentPage : public QWidget {
    Q_OBJECT
public:
    LegalDocumentPage(QString title, QString assetPath, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& assetPath() const { return m_assetPath; }

    // Back where the page came from when it was pushed, else to /auth.
    static void goBack();

private:
    void loadNow();
    void showBody(QWidget* body);
    void showDocument(const QString& text);
    void showLoadError();

    QString m_title;
    QString m_assetPath;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace norvale::shell
