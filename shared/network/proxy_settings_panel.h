#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale::shared {

class ProxySettingsForm;

// The proxy form (key proxy-settings-panel): mode, host and port, "测试连接" with its result line,
// "保存" and the restart hint. It reads the stored configuration back once when created and is inert
// until that succeeds; results arriving after it is gone are dropped.
class ProxySettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProxySettingsPanel(QWidget* parent = nullptr);

    ProxySettingsForm* form() const { return m_form; }

private:
    void refresh();

    ProxySettingsForm* m_form;
    QButtonGroup* m_modes = nullptr;
    QWidget* m_modeBox = nullptr;
    QLineEdit* m_host = nullptr;
    QLabel* m_hostError = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_portError = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace norvale::shared
