#pragma once

// The configuration keys the app writes (text values under text keys) and the values the core keeps
// for itself in the same database (the common terms, the two switches, the sensitive consent, the
// proxy), stored in their wire form.

#include "qs_core/storage.h"

#include <optional>
#include <string>

namespace norvale::qs_core {

// Names of the core's own values.
namespace core_value {
inline constexpr const char* workBackground = "work_background";
inline constexpr const char* cloudFeatures = "cloud_features_enabled";
inline constexpr const char* stats = "stats_enabled";
inline constexpr const char* sensitiveConsent = "sensitive_consent_version";
inline constexpr const char* sensitiveConsentAt = "sensitive_consent_at";
inline constexpr const char* proxy = "proxy";
} // namespace core_value

class ConfigStore {
public:
    explicit ConfigStore(Storage& storage) : m_storage(storage) {}

    std::optional<std::string> get(const std::string& key);
    void set(const std::string& key, const std::string& value);

    std::optional<Blob> value(const std::string& name);
    void setValue(const std::string& name, const Blob& value);

    std::optional<bool> flag(const std::string& name);
    void setFlag(const std::string& name, bool on);
    std::optional<std::string> textValue(const std::string& name);
    void setTextValue(const std::string& name, const std::string& text);

private:
    Storage& m_storage;
};

} // namespace norvale::qs_core
