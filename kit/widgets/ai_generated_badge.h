#pragma once

#include <QWidget>

namespace norvale::kit {

// Marks AI-written content: a sparkle and "AI 生成 · 仅供参考" in the secondary text colour. Its
// accessible name is "本内容由人工智能生成，仅供参考".
class AiGeneratedBadge : public QWidget {
    Q_OBJECT
public:
    explicit AiGeneratedBadge(const QString& key = QString(), QWidget* parent = nullptr);
};

} // namespace norvale::kit
